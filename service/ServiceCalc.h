// The calculation request of one examination and the storing of its reply, and the reset of stored
// results. Database work only; questions to the operator come in through callbacks.
#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

/// The operator's login name and password of the calculation service; kept in memory only.
extern QString sLogin;
extern QString sPass;

/// A JSON object written member by member in the order given, compact, with only the double quote
/// escaped inside strings (the service reads this exact form).
class TCalcJson {
public:
    void addString(const QString& name, const QString& value);
    void addNumber(const QString& name, double value);
    bool isEmpty() const { return m_members.isEmpty(); }
    QByteArray text() const;

private:
    QList<QPair<QString, QString>> m_members; // name, written value
};

/// A number as the request writes it: "." and the shortest general form.
QString CalcNumberText(double value);

/// The request object of examination @p exam_id for unit system @p sisgs (empty when exam_id <= 0).
/// Throws DbError.
TCalcJson GetStrForWWWCalc(int exam_id, int sisgs);

/// Stores a successful calculation reply. @p askOverwrite is asked only when a conclusion is stored
/// already; false keeps it. The conclusion is stored cut to kConclusionMaxChars. Returns 0 when stored, -1 when exam_id < 1 or the reply is not one the
/// service sends (nothing is written then). Throws DbError when the database refuses the update.
int UpdateExamAfterWWWCalc(int exam_id, int SiOrSGS, const QJsonObject& reply,
                           const std::function<bool()>& askOverwrite);

/// Returns the examination to "measured only": values and marks 0, texts emptied. Throws DbError.
void ResetExamResults(int exam_id, int sisgs);

/// True when the table `users` has no row. Throws DbError.
bool DataBaseEmpty();
