// Shared set-up of the patients tests: English texts of the slots the patients part shows, and
// rows written straight into a real database file.
#pragma once
#include "app/Database.h"
#include "app/Patients.h"
#include "app/SchemaUpkeep.h"
#include "lang/LangMess.h"

#include "platform/FileAttributes.h"
#include "tests/support/TestFolder.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QVariant>

// Examination rows are written with designated initialisers that name only what a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace patientstest {

/// English texts of the slots the patients part uses; CurLang becomes 10.
inline void FillEnglishTexts() {
    const std::pair<int, const char*> texts[] = {
        {0, "Delete patient "}, {1, "Database of patients"}, {2, "female"}, {3, "male"}, {4, "New examination"},
        {5, "New patient"}, {6, "Change patient\u2019s data"}, {8, "Delete group: "}, {9, "Database of groups"},
        {10, "Age: "}, {11, "Weight: "}, {12, "Pulse: "}, {13, "Resp.rate: "}, {14, "LCA: "}, {15, "RCA: "},
        {16, "LAC: "}, {17, "RAC: "}, {18, "ABD: "}, {19, "Stabilizing: "},
        {24, "The measurement was not carried out correctly. After clicking OK it will be deleted. Please repeat the "
             "test."},
        {25, "Delete an examination of patient "}, {26, " was done on "}, {27, "Database of examinations"},
        {28, "Gender: "}, {29, "Atm.pres: "}, {32, "Searching..."}, {39, "Patients"}, {84, "Groups"},
        {85, "Name of a group:"}, {86, "Add"}, {87, "Change"}, {88, "Delete"}, {89, "Exit"}, {90, "Name:"},
        {91, "Group:"}, {92, "      Use additional identificator (ID):"}, {93, "Yes"}, {94, "Cancel"},
        {98, "Error! Merging of patients with different genders is not allowed"},
        {99, "Merging of patients' examinations"}, {100, "Choose the name for merging records:"},
        {107, "About software..."}, {112, "Serial number of the device: "}, {181, "Skin color:"}};
    for (const auto& [slot, text] : texts)
        LangMess[10][slot] = QString::fromUtf8(text);
    CurLang = 10;
}

/// Brings a fresh copy of the shipped database to the schema of a started program.
inline void CompleteSchema() {
    CreateDopTable();
    AddSisgsColumn();
    TestAddAllParamToDB();
    UpdateExamsTable();
    AddExamDatesTable();
}

/// Replaces the database of @p folder with a copy of the shipped file whose schema upkeep already ran
/// (made once per test program, so each case starts from a started program's database quickly).
inline void UseCompletedDatabase(testsupport::TestFolder& folder) {
    static QTemporaryDir dir;
    static QString completed;
    if (completed.isEmpty()) {
        completed = dir.filePath(QStringLiteral("completed.fdb"));
        QFile::copy(testsupport::pristineDatabase(), completed);
        platform::setReadOnly(completed, false);
        Db().open(completed);
        CompleteSchema();
        Db().close();
    }
    const QString target = folder.databaseFile();
    platform::setReadOnly(target, false);
    QFile::remove(target);
    QFile::copy(completed, target);
    platform::setReadOnly(target, false);
}

inline int AddGroup(const QString& name) {
    patients::AddGroup(name);
    return patients::GroupIdByName(name);
}

inline int AddUser(const QString& name, int sex, int groopId = 0, const QString& extId = QString()) {
    return patients::AddPatient(name, extId, groopId, sex);
}

/// One examination row; the defaults describe a valid measurement.
struct Exam {
    int id = 0; // 0: assigned by the database
    int userId = 0;
    QVariant sex = 1, age = 40, weight = 70, pulse = 70, breath = 18;
    QVariant atd = 400.0, lsa = 33.0, psa = 33.0, lpv = 33.0, ppv = 33.0, abd = 33.0;
    QString stab = QStringLiteral("11111");
    QDate date = QDate(2024, 3, 5);
    QTime time = QTime(10, 15, 30);
    int www = 0, sisgs = 0, lb = 0;
    QString diagn;
};

inline int AddExam(const Exam& e) {
    DbParams p{{"par_user_id", e.userId}, {"par_sex", e.sex}, {"par_age", e.age}, {"par_weight", e.weight},
               {"par_pulse", e.pulse}, {"par_breath", e.breath}, {"par_atd", e.atd}, {"par_lsa", e.lsa},
               {"par_psa", e.psa}, {"par_lpv", e.lpv}, {"par_ppv", e.ppv}, {"par_abd", e.abd},
               {"par_stab", e.stab}, {"par_date", e.date}, {"par_time", e.time}, {"par_www", e.www},
               {"par_sisgs", e.sisgs}, {"par_lb", e.lb}, {"par_diagn", e.diagn}};
    QString columns = QStringLiteral("user_id,exam_sex,exam_age,exam_weight,exam_pulse,exam_breath,exam_atd,exam_lsa,"
                                     "exam_psa,exam_lpv,exam_ppv,exam_abd,exam_stab,exam_date,exam_time,exam_www,"
                                     "SISGS,lb,exam_diagn");
    QString values = QStringLiteral(":par_user_id,:par_sex,:par_age,:par_weight,:par_pulse,:par_breath,:par_atd,"
                                    ":par_lsa,:par_psa,:par_lpv,:par_ppv,:par_abd,:par_stab,:par_date,:par_time,"
                                    ":par_www,:par_sisgs,:par_lb,:par_diagn");
    if (e.id > 0) {
        columns += QStringLiteral(",exam_id");
        values += QStringLiteral(",:par_exam_id");
        p << qMakePair(QStringLiteral("par_exam_id"), QVariant(e.id));
    }
    Db().exec(QStringLiteral("INSERT INTO exams(%1) VALUES(%2)").arg(columns, values), p);
    return e.id > 0 ? e.id : Db().scalar(QStringLiteral("SELECT MAX(exam_id) FROM exams")).toInt();
}

inline int Count(const QString& sql, const DbParams& p = {}) { return Db().scalar(sql, p).toInt(); }

} // namespace patientstest
