// Shared helpers of the main program's state.
#include "app/UnitGlobalVar.h"
#include "platform/FormatSettings.h"

#include <QtTest>

class TestState : public QObject {
    Q_OBJECT
private slots:
    // Going by these rows, every character that is not a digit becomes the current separator one
    // for one, so the length never changes: "-1" with ',' gives ",1", "12 5" gives "12,5", and an
    // empty string stays empty.
    void replaceDecSeparStr_data() {
        QTest::addColumn<QChar>("sep");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("comma") << QChar(',') << "36.60" << "36,60";
        QTest::newRow("point") << QChar('.') << "36.60" << "36.60";
        QTest::newRow("blank between digits") << QChar(',') << "12 5" << "12,5";
        QTest::newRow("minus replaced") << QChar(',') << "-1" << ",1";
        QTest::newRow("non-Latin letter") << QChar(',') << QString::fromUtf8("3Ж4") << "3,4";
        QTest::newRow("empty") << QChar(',') << "" << "";
    }
    void replaceDecSeparStr() {
        QFETCH(QChar, sep);
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The separator is read from the shared format settings, so each row sets it before the
        // call, and nothing puts it back afterwards, so later tests in this run see ',' from the
        // last row.
        platform::formatSettings().DecimalSeparator = sep;
        QCOMPARE(ReplaceDecSeparStr(in), out);
    }
    void dayNumbers() {
        // Day numbers count whole days from 1899-12-30 as day 0, so 2024-01-01 is day 45292; the
        // time of day is a fraction of 24 hours, so 12:00 gives 0.5 and 6:00 gives 0.25.
        QCOMPARE(DateToDayNumber(QDate(1899, 12, 30)), 0.0);
        QCOMPARE(DateToDayNumber(QDate(2024, 1, 1)), 45292.0);
        QCOMPARE(TimeToDayFraction(QTime(12, 0)), 0.5);
        QCOMPARE(TimeToDayFraction(QTime(6, 0)), 0.25);
    }
};

QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
