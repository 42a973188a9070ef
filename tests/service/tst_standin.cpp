// The stand-in calculation service of the demonstration answers like a real examination: values of the
// patient's norms with a few outside, the same answer for the same readings, a conclusion naming them.
#include "catalogue/Norms.h"
#include "service/ServiceText.h"
#include "tools/calc-service/CalcStandIn.h"

#include <QJsonArray>
#include <QtTest>
#include <cmath>

class TestStandIn : public QObject {
    Q_OBJECT
private slots:
    void plausibleResults_data();
    void plausibleResults();
};

namespace {
// Builds one examination request; most fields are strings, the readings from "atd" to "abd" are
// numbers, and only "lsa" varies between calls. The name is sent URI-encoded and has to come back
// decoded in the conclusion.
QJsonObject examination(int sex, int age, int sgs, int lang, double lsa) {
    return QJsonObject{{"sex", QString::number(sex)}, {"age", QString::number(age)}, {"weight", "64"},
                       {"pulse", "70"},  {"breath", "16"}, {"skin", "1"}, {"ln", QString::number(lang)},
                       {"si", QString::number(sgs)}, {"www", "0"}, {"pc", "140"}, {"atd", 752.3}, {"lsa", lsa},
                       {"psa", 33.9}, {"lpv", 32.4}, {"ppv", 32.6}, {"abd", 34.1}, {"lb", 0}, {"stab", "43545"},
                       {"date", 46086}, {"time", 0.4}, {"progid", "7"}, {"name", "Anna%20Petrova"}};
}

QList<double> valuesOf(const QJsonObject& reply) {
    QList<double> v;
    for (const QJsonValue item : reply.value("exam").toArray())
        v << item.toObject().value("val").toString().replace(',', '.').toDouble();
    return v;
}
} // namespace

void TestStandIn::plausibleResults_data() {
    QTest::addColumn<int>("sex");
    QTest::addColumn<int>("age");
    QTest::addColumn<int>("sgs");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("who");
    // Ages up to 16 are children; the rows cover both sexes, both values of the sgs flag and
    // several languages.
    QTest::newRow("woman, SI") << 0 << 46 << 0 << 10 << "a woman aged 46";
    QTest::newRow("woman, SGS") << 0 << 46 << 1 << 10 << "a woman aged 46";
    QTest::newRow("man, SGS") << 1 << 45 << 1 << 1 << "a man aged 45";
    QTest::newRow("boy of 6, SI") << 1 << 6 << 0 << 10 << "a child aged 6";
    QTest::newRow("girl of 16, SGS") << 0 << 16 << 1 << 10 << "a child aged 16";
    QTest::newRow("man of 80, language 16") << 1 << 80 << 0 << 16 << "a man aged 80";
    QTest::newRow("woman, language 20") << 0 << 30 << 1 << 20 << "a woman aged 30";
}

void TestStandIn::plausibleResults() {
    QFETCH(int, sex);
    QFETCH(int, age);
    QFETCH(int, sgs);
    QFETCH(int, lang);
    QFETCH(QString, who);
    // The norms are looked up for the same language, sgs flag, sex and age that are sent.
    const TNormTable norms = DefaultNorms(lang, sgs, sex, age);
    // The low bound is in column col and the high one in col + 1: a child uses 5 and 6, a woman
    // (sex 0) 3 and 4, a man 1 and 2.
    const int col = age <= 16 ? 5 : sex == 0 ? 3 : 1;
    // Three different "lsa" readings give three different examinations for each row.
    for (double lsa : {33.17, 31.02, 35.5}) {
        const QJsonObject reply = calcstandin::CalcStandIn::calculate(examination(sex, age, sgs, lang, lsa));
        QCOMPARE(reply.value("error").toString(), QString());
        const QJsonArray exam = reply.value("exam").toArray();
        // The 140 items must come in order, with ids 1 to 140.
        QCOMPARE(exam.size(), 140);
        const QList<double> v = valuesOf(reply);
        const QString conclusion = DecodeServiceText(reply.value("pods").toString());
        int outside = 0;
        for (int n = 1; n <= 140; ++n) {
            QCOMPARE(exam[n - 1].toObject().value("id").toString(), QString::number(n));
            const double value = v[n - 1];
            QVERIFY2(qAbs(value) < 10000, qPrintable(QString::number(n))); // fits the stored NUMERIC(6,2)
            // Norm rows are indexed by the item number, starting at 1.
            const double low = norms[n][col], high = norms[n][col + 1];
            // No norm, or one that no value of two decimals can meet.
            if ((low == 0 && high == 0) || std::ceil(low * 100) > std::floor(high * 100))
                continue;
            if (value < low || value > high) {
                ++outside;
                QCOMPARE(exam[n - 1].toObject().value("c").toString(), QString("1")); // worth printing
            }
        }
        // Between 3 and 6 of the checked values lie outside their norm.
        QVERIFY2(outside >= 3 && outside <= 6, qPrintable(QString::number(outside)));
        QVERIFY(v[135 - 1] < 0); // the atherogenic index is negative when all is well
        // The heading names the SGS or SI form according to the sgs flag.
        QVERIFY2(conclusion.startsWith("Preliminary conclusion for Anna Petrova (" + QString(sgs ? "SGS" : "SI") + "):\n"),
                 qPrintable(conclusion));
        QVERIFY2(conclusion.contains("within the norms for " + who + "."), qPrintable(conclusion));
        QVERIFY(conclusion.contains("Above the norm: ") || conclusion.contains("Below the norm: "));
        // The readings decide: the same examination gets the same answer, another one another answer.
        QCOMPARE(calcstandin::CalcStandIn::calculate(examination(sex, age, sgs, lang, lsa)), reply);
        // A change of 0.01 in one reading must change the values.
        QVERIFY(valuesOf(calcstandin::CalcStandIn::calculate(examination(sex, age, sgs, lang, lsa + 0.01))) != v);
    }
}

QTEST_GUILESS_MAIN(TestStandIn)
#include "tst_standin.moc"
