// Database steps of the patient tree, the examination list, the search, the date filter and the
// patient dialogs. No widgets here: the main window's patients part calls these and shows the result.
// Every typed text reaches the database only as a bound parameter.
#pragma once
#include "app/UnitGlobalVar.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace patients {

struct GroupRow {
    int id = 0;
    QString name;
    int count = 0; // patients whose user_groop_id is this group
};

struct PatientRow {
    int id = 0;
    int sex = 0;
    QString name;
    QString extId;
    int groopId = 0;
};

// ---- Tree --------------------------------------------------------------------------------------

/// A group name as shown: each trailing blank becomes a visible mark, so that names the database
/// compares as equal ("Cardio" and "Cardio ") can be told apart. What is stored stays as typed.
QString GroupDisplayName(const QString& name);
/// Text of a group node: "name (n)" with the name as shown, on one line and isolated from the count,
/// or "(n)" for the node of the patients without a group.
QString GroupNodeText(const QString& name, int count, bool ungrouped);
/// Text of a patient node: the name immediately followed by the extra identifier, on one line.
QString PatientNodeText(const QString& name, const QString& extId);

/// Patient and group totals of the tree's caption and progress bar (one step).
struct TreeTotals {
    int users = 0;
    int groups = 0;
};
TreeTotals CountTreeTotals();
/// Walks the groups ordered by name, each with its patient count, in one step; @p onGroup runs per row.
void ForEachGroupWithCount(const std::function<void(const GroupRow&)>& onGroup);
/// Number of patients without a group (user_groop_id 0).
int CountUngrouped();
/// Patients of one group ordered by name.
QList<PatientRow> GroupPatients(int groopId);
/// True when the users table holds no row.
bool UsersEmpty();
void DeletePatient(int userId);

// ---- Examination list and summary --------------------------------------------------------------

struct ExamListRow {
    int id = 0;
    QDate date;
    QTime time;
    int www = 0;
    int sisgs = 0;
};
/// The patient's examinations in ascending exam_id. Stops quietly at a database error and returns
/// the rows read so far.
QList<ExamListRow> PatientExams(int userId);
/// Image of an examination entry: 22 calculated in SGS, 23 calculated in SI, 17 measured only.
int ExamImageIndex(int www, int sisgs);
/// "date time" in the locale's text forms.
QString ExamEntryText(const QDate& date, const QTime& time);

/// The whole exams row, or nothing when the examination does not exist.
std::optional<QSqlRecord> ReadExam(int examId);
void DeleteExam(int examId);

/// The text form of a column value: empty for NULL, numbers in general form with the locale's
/// decimal separator, dates and times in the locale's forms.
QString FieldText(const QVariant& v);
/// Integer and floating value of a column; NULL and a missing column read as 0.
int FieldInt(const QSqlRecord& rec, const QString& name);
double FieldDouble(const QSqlRecord& rec, const QString& name);

/// Fills @p exam from an exams row. @p withCurves also takes the five stored curves.
/// The unit system and the weight unit are returned beside it.
void LoadExam(const QSqlRecord& rec, const QString& patientName, bool withCurves, TCurrentExam& exam,
              int& siSgs);
/// True when the row's weight was entered in pounds.
bool ExamInPounds(const QSqlRecord& rec);
/// Weight shown in the summary: kilograms as stored, or pounds rounded to the nearest whole number
/// (a half to the even neighbour).
QString SummaryWeightText(const QSqlRecord& rec, bool pounds);
/// Column 1 of the 14 summary rows (row 0 gets the sex code; the caller turns it into a word).
QStringList SummaryValues(const QSqlRecord& rec, bool pounds);

/// An examination whose temperatures or AtD cannot come from a real measurement.
bool ExamIsInvalid(const TCurrentExam& exam);

/// Lines of a stored text (CR LF, LF or CR); an empty text gives no line.
QStringList TextLines(const QString& text);

// ---- Search -------------------------------------------------------------------------------------

/// The four case variants of a typed text: first character upper, all upper, first lower, all lower.
QStringList CaseVariants(const QString& text, const QLocale& locale = QLocale());
/// A LIKE pattern that finds @p text anywhere; a typed "%" or "_" keeps its LIKE meaning (any text, any
/// one character).
QString ContainsPattern(const QString& text);
/// Groups whose names contain any variant, ordered by name, each with its patient count.
QList<GroupRow> FindGroups(const QStringList& variants);
/// Patients whose names contain any variant, ordered by name as the database orders the column.
QList<PatientRow> FindPatients(const QStringList& variants);

// ---- Date filter --------------------------------------------------------------------------------

struct ExamDateFilter {
    bool period = false; // false: one day (from)
    QDate from;
    QDate till;
};
struct FilterResult {
    int examCount = 0;          // examinations meeting the filter, those of deleted patients included
    QList<PatientRow> patients; // once each, in the order of their first matching examination
};
/// The date filter in one step; examinations whose patient row is missing list no patient.
FilterResult FilterPatients(const ExamDateFilter& f);

// ---- Patient dialogs -----------------------------------------------------------------------------

/// Group names ordered by name.
QStringList GroupNames();
/// Groups (id and name) ordered by name.
QList<GroupRow> GroupsByName();
/// Group id of a name, creating the group first when the name is not empty and not yet stored;
/// 0 for an empty name.
int GroupIdForPatient(const QString& groopName);
/// Inserts a patient and returns the largest user_id afterwards (0 with no row).
int AddPatient(const QString& name, const QString& extId, int groopId, int sex);
/// Inserts an imported card under its own id, without a group, unless a patient has that id; false
/// when one has. Examinations still filed under the id belong to a deleted patient: they are
/// detached first, so that the card never lists them as its own.
bool AddImportedPatient(int userId, const QString& name, int sex);
struct PatientRecord {
    QString name;
    QString extId;
    int sex = 0;
    int groopId = 0;
};
std::optional<PatientRecord> ReadPatient(int userId);
/// Name, identifier and group of a patient; every examination of the patient takes @p sex. A name or an
/// identifier given as nothing stays as stored.
void UpdatePatient(int userId, const std::optional<QString>& name, const std::optional<QString>& extId, int groopId,
                   int sex);
/// Only the examinations of the patient take @p sex; the patient's row stays as it is.
void UpdateExamSex(int userId, int sex);
/// Moves the examinations of every id to @p targetId and deletes every other users row, one step each.
void MergePatients(int targetId, const QList<int>& ids);
/// Group of a patient, -1 when the patient does not exist.
int PatientGroupId(int userId);

/// Id of the group named exactly @p name, 0 when none.
int GroupIdByName(const QString& name);
void AddGroup(const QString& name);
void RenameGroup(int groopId, const QString& name);
void DeleteGroup(int groopId);

} // namespace patients
