// The stored form of a temperature curve (exams.MESDATA0..MESDATA4).
//
// In memory (CurrentExam.MesData) a curve holds its codes 0..255 as the characters U+0000..U+00FF.
// In the database column (VARCHAR(720) CHARACTER SET UTF8) no NUL character is written, so that a reader
// of the column that treats texts as zero-terminated never cuts a curve short at code 0: code 0 is stored
// as U+0100 (two bytes in UTF-8) and every other code as its own character. Reading maps U+0100 back to 0;
// a text stored by an earlier installation (codes 1..255 as they are) reads unchanged.
//
// The measurement writes this form and the examination loading reads it, so both live here.
#pragma once
#include <QChar>
#include <QString>

namespace measure {
/// Code of one character of a curve, in memory or as stored (U+0100 is code 0).
int CurveCodeOf(QChar c);

/// A curve text as it goes into the database column, and back.
QString CurveTextToDb(const QString& curve);
QString CurveTextFromDb(const QString& stored);
} // namespace measure
