// Schema upkeep at start: a probing SELECT that fails means the table or column is missing, and it is added.
#pragma once
#include <QByteArray>
#include <QString>
#include <array>

/// Table `dop` (created with its one row from the settings file when missing) and `exams`.`lb`.
/// A failed ALTER of `lb` shows a warning dialog and start-up goes on.
void CreateDopTable();
/// `exams`.`SISGS`. Throws DbError when the ALTER fails.
void AddSisgsColumn();
/// `exams`.`exam_1`..`exam_140` and `exam_c1`..`exam_c140`. Throws DbError when an ALTER fails.
void TestAddAllParamToDB();
/// `exams`.`MESDATA0`..`MESDATA4` and `EXAM_SKIN`. Throws DbError when an ALTER fails.
void UpdateExamsTable();
/// Table `exam_dates` (`exam_id`, `user_id`, `exam_date` of every examination), its date index and the
/// triggers on `exams` that keep it in step, filled from `exams` when they are missing. Throws DbError.
void AddExamDatesTable();

/// The first row of `dop`.
struct DopRow {
    bool present = false;
    std::array<QString, 4> lines;   // f1..f4
    std::array<bool, 4> bold{};     // b0..b3 >= 1
    QByteArray logo;                // f5
};
/// Reads the first row of `dop`. Throws DbError.
DopRow ReadDopRow();
