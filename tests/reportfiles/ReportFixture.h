// A small examination and result grid for the report tests: English texts, point decimals, one heading
// and indicators below, within and above their norms plus one without a print mark.
#pragma once
#include "lang/LangFill.h"
#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "reports/ReportText.h"

#include <QProcess>
#include <QStandardPaths>

namespace reportfixture {

// This sets process-wide language and number format state; the tests then compare against English
// message texts and "." decimals, so it must run before any report is built.
inline void useEnglish() {
    FillLangRow(kLangEnglish);
    CurLang = kLangEnglish;
    platform::formatSettings() = platform::pointFormatSettings();
}

/// An indicator row; @p status "below", "above" or "" (within), @p colour fills column 9.
inline TResultRow indicator(const QString& printNo, const QString& number, const QString& name, const QString& norm,
                            const QString& value, const QString& status, bool colour, bool marked = true) {
    // Column layout: 0 print number, 1 number, 2 name, 3 norm, 5, 6 and 7 the value for below,
    // within and above, 8 the status mark, 9 the colour flag, 10 the print mark; column 4 is left
    // for tests that fill one value column.
    TResultRow r;
    // An unmarked row gets neither a print number nor the "X" in column 10, and the report tests
    // expect such rows to be left out of the output.
    r[0] = marked ? printNo : QString();
    r[1] = number;
    r[2] = name;
    r[3] = norm;
    if (status == QLatin1String("below")) {
        r[5] = value;
        r[8] = QString::fromLatin1(kBelowMark);
    } else if (status == QLatin1String("above")) {
        r[7] = value;
        r[8] = QString::fromLatin1(kAboveMark);
    } else {
        r[6] = value;
    }
    r[9] = colour ? QStringLiteral("c") : QString();
    r[10] = marked ? QStringLiteral("X") : QString();
    return r;
}

// A heading row fills only the name and the two flag columns.
inline TResultRow heading(const QString& text, bool colour, bool marked = true) {
    TResultRow r;
    r[2] = text;
    r[9] = colour ? QStringLiteral("c") : QString();
    r[10] = marked ? QStringLiteral("X") : QString();
    return r;
}

/// Rows: 0 summary heading, 1 heading, 2 within, 3 below, 4 above, 5 unmarked, 6 no norm.
inline QList<TResultRow> sampleGrid(bool colour) {
    // The sample values are 135 within, 3.1 below and 9.9 above their norms, plus the unmarked row
    // and the "-----" norm row.
    return {heading(QStringLiteral("Summary zero"), colour),
            heading(QStringLiteral("Blood cells"), colour),
            indicator("1", "1", QStringLiteral("Haemoglobin, g/l"), QStringLiteral("120 - 160"), QStringLiteral("135"),
                      {}, colour),
            indicator("2", "2", QStringLiteral("Erythrocytes, 10^12/l"), QStringLiteral("4 - 5.5"),
                      QStringLiteral("3.1"), QStringLiteral("below"), colour),
            indicator("3", "3", QStringLiteral("Leukocytes, 10^9/l"), QStringLiteral("4 - 9"), QStringLiteral("9.9"),
                      QStringLiteral("above"), colour),
            indicator("", "4", QStringLiteral("Unmarked indicator"), QStringLiteral("1 - 2"), QStringLiteral("1.5"), {},
                      colour, false),
            indicator("4", "5", QStringLiteral("Without norm"), QStringLiteral("-----"), QStringLiteral("7.25"), {},
                      colour)};
}

inline TReportInput sampleInput(bool colour = false) {
    TReportInput in;
    in.grid = sampleGrid(colour);
    TCurrentExam& e = in.exam;
    // 1 means male; the patient cell tests show that any other value is written as female.
    e.Sex = 1;
    e.Age = 42;
    e.Weight = 70;
    e.Pulse = 72;
    e.Breath = 16;
    e.AtD = 745;
    e.LSA = 36.6;
    e.PSA = 36.7;
    e.LPV = 35.9;
    e.PPV = 36.0;
    e.ABD = 35.5;
    e.Stab = QStringLiteral("11111");
    e.PatientName = QStringLiteral("Ann Lee");
    e.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    e.Date = QDate(2024, 3, 5);
    e.Time = QTime(10, 30);
    // One entry per curve; "xy}" becomes the comment "~0~120,121,125" holding the character codes,
    // and each empty entry gives a comment with no list.
    e.MesData = {QString::fromLatin1("xy}"), QString(), QString(), QString(), QString()};
    in.fontName = QStringLiteral("Tahoma");
    in.logoLines[0].text = QStringLiteral("Clinic One");
    in.logoLines[1].text = QStringLiteral("Main Street 1");
    in.logoLines[1].font.setBold(true);
    // Every logo line gets an 8-point font; only the second is bold.
    for (TReportLogoLine& l : in.logoLines)
        l.font.setPointSize(8);
    in.conclusion = {QStringLiteral("First line of the conclusion."), QStringLiteral("Second line.")};
    in.loginName = QStringLiteral("D1234");
    return in;
}

/// Runs @p program with @p args; its standard output, or a null array when it failed to run or exited non-zero.
inline QByteArray runTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    // This waits up to 10 s for the program to start and 120 s for it to finish; on timeout it
    // kills the process and waits, so QProcess is not destroyed while the program is still
    // running.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // When the caller asks for the exit code, a non-zero exit is handed back instead of counting
    // as failure; only a crash then gives a null array.
    if (exitCode)
        *exitCode = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit || (!exitCode && p.exitCode() != 0))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    // A run that succeeds with no output returns an empty but non-null array, so callers can tell
    // it apart from failure.
    return out.isNull() ? QByteArray("") : out;
}

// Looks the name up on the executable search path.
inline bool haveTool(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

} // namespace reportfixture
