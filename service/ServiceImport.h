// Import of the patient cards and examinations that the calculation service keeps for the account,
// into an empty local database. Every card and every examination is committed on its own; every text
// is fitted to its column first, cut between whole characters as a typed text is.
#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class TServiceClient;

/// What the operator is told when an import stops: the patients and examinations it stored (texts of
/// the current language) and, isolated, why it stopped.
QString ImportStoppedText(int cards, int exams, const QString& reason);
/// Why cards @p ids were left out: their ids would leave no keys for new patients. A few ids are
/// named, the rest counted.
QString RefusedCardsText(const QStringList& ids);

/// One examination as the service sends it.
struct ExamRec {
    int Voz = 0;   // age
    int Ves = 0;   // weight, kg
    int PS = 0;    // pulse
    int ChD = 0;   // breathing rate
    int SiSgs = 0; // unit system of the service's calculation
    int Skin = 0;  // 0 light, 1 dark
    double LSA = 0, PSA = 0, LPV = 0, PPV = 0, AB = 0;
    double ATD = 0;
    QDate Date;
    QTime Time;
    QDateTime fDate;
    QString Stab;
};
using PExamRec = ExamRec*;

/// Parses a reply body that must be a JSON object. Throws BadReplyError.
QJsonObject ParseReplyObject(const QByteArray& body);

class TServerImport {
public:
    /// @p advance moves the busy window's progress on by one step.
    TServerImport(TServiceClient& client, const QString& token, std::function<void()> advance);

    /// Fetches the cards and their examinations and stores what is new. Any failure (network, an
    /// error status, a reply that is not as described, the database) is thrown and ends the import
    /// there; what was committed before stays.
    void Run();
    /// Stores the examinations of one "/gex" reply for patient @p sUserId with sex @p sSex.
    void ListExams(const QByteArray& sJson, const QString& sUserId, const QString& sSex);
    /// Fetches one examination; true after a 200 reply whose members were all read.
    bool GetExamData(const QString& sExId, const QString& sId, const QString& sLn, PExamRec pExam);

    /// Cards and examinations this import has stored so far: how far it came when it stopped.
    int StoredCards() const { return m_storedCards; }
    int StoredExams() const { return m_storedExams; }
    /// Ids of the cards left out, in the order listed: the patients' key generator would have no room
    /// left after them. The other cards are imported all the same.
    QStringList RefusedCards() const { return m_refusedCards; }

private:
    TServiceClient& m_client;
    QString m_token;
    std::function<void()> m_advance;
    int m_storedCards = 0;
    int m_storedExams = 0;
    QStringList m_refusedCards;
    QSet<QString> m_storedExamIds;
};
