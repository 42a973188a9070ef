// Report text helpers: word wrap, copying, file names, number and weight texts, status columns.
#include "reports/ReportText.h"

#include "platform/FormatSettings.h"

#include <QStandardPaths>
#include <QtTest>

namespace {
// Every character one unit wide: widths are character counts.
class TCharCount final : public TTextMeasure {
public:
    double TextWidth(const QString& text) const override { return double(text.size()); }
};
} // namespace

class TestReportText : public QObject {
    Q_OBJECT
private slots:
    void wrap_data();
    void wrap();
    void strMinusWord_data();
    void strMinusWord();
    void unicodeCopy_data();
    void unicodeCopy();
    void fileNames();
    void withExtension_data();
    void withExtension();
    void documentsFolder();
    void weightText();
    void statusColumns_data();
    void statusColumns();
    void statusMarkNotANumber();
};

void TestReportText::wrap_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("border");
    QTest::addColumn<QStringList>("wrapped");
    QTest::newRow("fits") << QStringList{"short", ""} << 10 << QStringList{"short", ""};
    QTest::newRow("exactly the border") << QStringList{"abcdefghij"} << 10 << QStringList{"abcdefghij"};
    QTest::newRow("breaks at the last fitting blank")
        << QStringList{"aaaa bbbb cccc"} << 10 << QStringList{"aaaa bbbb", "cccc"};
    QTest::newRow("earlier blanks stay") << QStringList{"a b c d e f g h"} << 10 << QStringList{"a b c d e", "f g h"};
    QTest::newRow("long word between characters")
        << QStringList{"abcdefghijklmnopqrstuvwxy"} << 10 << QStringList{"abcdefghij", "klmnopqrst", "uvwxy"};
    QTest::newRow("last character kept") << QStringList{"abcdefghijk"} << 10 << QStringList{"abcdefghij", "k"};
    QTest::newRow("leading blank kept when it fits") << QStringList{" abc"} << 10 << QStringList{" abc"};
    QTest::newRow("leading blank dropped when cut")
        << QStringList{" abcdefghijkl"} << 10 << QStringList{"abcdefghi", "jkl"};
    QTest::newRow("double blank drops one") << QStringList{"aaaa  bbbbbbb"} << 10 << QStringList{"aaaa ", "bbbbbbb"};
    QTest::newRow("several lines") << QStringList{"aaaa bbbb cccc", "dd"} << 10
                                   << QStringList{"aaaa bbbb", "cccc", "dd"};
    QTest::newRow("no width at all ends") << QStringList{"ab"} << 0 << QStringList{"a", "b"};
}

void TestReportText::wrap() {
    QFETCH(QStringList, lines);
    QFETCH(int, border);
    QFETCH(QStringList, wrapped);
    ReorgStrList(lines, border, TCharCount());
    QCOMPARE(lines, wrapped);
}

void TestReportText::strMinusWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("shorter");
    QTest::newRow("last word") << "abc def ghi" << 3 << "abc def";
    QTest::newRow("ending blank only") << "abc def " << 3 << "abc def";
    QTest::newRow("no blank") << "abcdef" << 3 << "abc";
    QTest::newRow("only blank first") << " abcdef" << 3 << " ab";
    QTest::newRow("keeps one character") << "abc" << 0 << "a";
}

void TestReportText::strMinusWord() {
    QFETCH(QString, text);
    QFETCH(int, border);
    QFETCH(QString, shorter);
    QCOMPARE(StrMinusWord(text, border, TCharCount()), shorter);
}

void TestReportText::unicodeCopy_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copy");
    QTest::newRow("middle") << 2 << 4 << "bcd";
    QTest::newRow("end before start") << 4 << 2 << "";
    QTest::newRow("whole") << 1 << 6 << "abcdef";
    QTest::newRow("one") << 6 << 6 << "f";
}

void TestReportText::unicodeCopy() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copy);
    QCOMPARE(UnicodeCopy(QStringLiteral("abcdef"), from, to), copy);
}

void TestReportText::fileNames() {
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('_'), QStringLiteral("\"*/:<>?\\|")), QStringLiteral("_________"));
    QCOMPARE(ReplaceIllegalSimb(QLatin1Char('_'), QString::fromUtf8("Žofia 王 O'Neil")),
             QString::fromUtf8("Žofia 王 O'Neil"));
    TCurrentExam e;
    e.PatientName = QStringLiteral("Smith: J/K");
    e.DateTimeText = QStringLiteral("05.03.2024 10:30:00");
    QCOMPARE(ReportFileName(e), QStringLiteral("Smith_ J_K 05.03.2024 10-30-00"));
}

void TestReportText::withExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("saved");
    QTest::newRow("appended") << "/d/report" << ".html" << "/d/report.html";
    QTest::newRow("already") << "/d/report.html" << ".html" << "/d/report.html";
    QTest::newRow("anywhere") << "/d/report.html.old" << ".html" << "/d/report.html.old";
    QTest::newRow("capitals") << "/d/REPORT.HTML" << ".html" << "/d/REPORT.HTML.html";
    QTest::newRow("pdf appended") << "/d/report" << ".pdf" << "/d/report.pdf";
    QTest::newRow("pdf kept") << "/d/r.pdf" << ".pdf" << "/d/r.pdf";
    QTest::newRow("pdf capitals") << "/d/r.PDF" << ".pdf" << "/d/r.PDF.pdf";
}

void TestReportText::withExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, extension);
    QFETCH(QString, saved);
    QCOMPARE(WithExtension(chosen, extension), saved);
}

void TestReportText::documentsFolder() {
    QCOMPARE(GetSpecialFolderPath(kFolderPersonal), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(GetSpecialFolderPath(kFolderPersonal).size() > 0);
    QCOMPARE(GetSpecialFolderPath(77), QString());
}

void TestReportText::weightText() {
    platform::formatSettings() = platform::pointFormatSettings();
    QCOMPARE(ReportWeightText(70, true), QStringLiteral("(lb): 154"));
    QCOMPARE(ReportWeightText(70, false), QStringLiteral("(kg): 70"));
    platform::formatSettings() = platform::commaFormatSettings();
    QCOMPARE(ReportWeightText(70.5, false), QStringLiteral("(kg): 70,5"));
    QCOMPARE(ReportNumberText(36.6 + 36.7 + 35.9 + 36.0 + 35.5), QStringLiteral("180,7"));
    platform::formatSettings() = platform::pointFormatSettings();
}

void TestReportText::statusColumns_data() {
    QTest::addColumn<QString>("col4");
    QTest::addColumn<QString>("col6");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("one column below") << "5.5" << "" << "16711680" << QStringList{"5.5", "", ""};
    QTest::newRow("one column above") << "5.5" << "" << "255" << QStringList{"", "", "5.5"};
    QTest::newRow("one column within") << "5.5" << "" << "" << QStringList{"", "5.5", ""};
    QTest::newRow("three columns kept") << "" << "7" << "" << QStringList{"", "7", ""};
    QTest::newRow("nothing") << "" << "" << "" << QStringList{"", "", ""};
}

void TestReportText::statusColumns() {
    QFETCH(QString, col4);
    QFETCH(QString, col6);
    QFETCH(QString, mark);
    QFETCH(QStringList, values);
    TResultRow r;
    r[1] = QStringLiteral("1");
    r[4] = col4;
    r[6] = col6;
    r[8] = mark;
    const auto v = StatusColumnValues(r);
    QCOMPARE((QStringList{v[0], v[1], v[2]}), values);
}

void TestReportText::statusMarkNotANumber() {
    TResultRow r;
    r[8] = QStringLiteral("blue");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RowStatus(r));
    r[8] = QStringLiteral("12");
    QCOMPARE(RowStatus(r), TResultStatus::Other);
}

QTEST_GUILESS_MAIN(TestReportText)
#include "tst_reporttext.moc"
