// Field limits counted as the database counts a UTF8 column, and cuts that never split a character
// or what a reader sees as one character.
#include "platform/TextLimit.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// Single user-perceived characters, each a whole cluster however it is surrounded by the others.
const QStringList kClusters{
    QStringLiteral("a"),
    QString::fromUtf8("\xF0\x9F\x98\x80"),                 // emoji, supplementary plane
    QString::fromUtf8("\xF0\xA0\x80\x80"),                 // rare CJK, supplementary plane
    QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), // flag: two regional indicators
    QString::fromUtf8("e\xCC\x81"),                        // e + combining acute
    QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), // family
    QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),                 // thumbs up, skin tone
    QString::fromUtf8("\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"),             // Devanagari KA virama SSA
    QString::fromUtf8("\xE0\xA4\x95\xE0\xA4\xBF"),                         // KA + vowel sign I
    QString::fromUtf8("\xF0\x91\x80\x93\xF0\x91\x81\x86\xF0\x91\x80\xB1"), // Brahmi KA virama SSA
    QStringLiteral("\r\n"),
    QString::fromUtf8("\xED\x95\x9C"),                                             // Hangul syllable
    QString::fromUtf8("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"),                     // Hangul L V T jamo
    QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"), // rainbow flag
};
} // namespace

class TestTextLimit : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void cuts_data();
    void cuts();
    void mixedClustersCutAtTheLastWholeOne();
};

// The rows pin charCount as a count of code points: a supplementary-plane character counts one, a
// flag counts its two indicators, a base letter with its mark counts two, and each unpaired
// surrogate counts one.
void TestTextLimit::counts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("latin") << "Ann" << 3;
    QTest::newRow("130 emoji") << kClusters[1].repeated(130) << 130;
    QTest::newRow("20 rare CJK") << kClusters[2].repeated(20) << 20;
    QTest::newRow("flag is two") << kClusters[3] << 2;
    QTest::newRow("mark is one more") << kClusters[4] << 2;
    // A high surrogate with no partner still counts one, so broken UTF-16 never shrinks the count
    // below the number of units a reader could see.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << 1;
    // The lone low surrogate counts one and the following pair counts one, giving 2 rather than 3
    // units.
    QTest::newRow("lone low surrogate then pair") << QString(QChar(0xDE00)) + kClusters[1] << 2;
}

void TestTextLimit::counts() {
    QFETCH(QString, text);
    QFETCH(int, chars);
    QCOMPARE(platform::charCount(text), chars);
}

// cutToChars keeps the longest prefix made of whole clusters whose charCount stays within the
// limit; a cluster that would cross the limit is dropped entirely, never split.
void TestTextLimit::cuts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("cut");
    const QString emoji = kClusters[1], cjk = kClusters[2], flag = kClusters[3];
    QTest::newRow("fits") << "Ann" << 3 << "Ann";
    QTest::newRow("latin") << "Annabel" << 3 << "Ann";
    QTest::newRow("zero") << "Ann" << 0 << "";
    QTest::newRow("130 emoji to 125") << emoji.repeated(130) << 125 << emoji.repeated(125);
    QTest::newRow("130 emoji to 250 keeps them") << emoji.repeated(130) << 250 << emoji.repeated(130);
    QTest::newRow("21 rare CJK to 20") << cjk.repeated(21) << 20 << cjk.repeated(20);
    // "a" counts 1 and the first flag 2, total 3; the second flag would make 5 > 4, and keeping
    // just one of its indicators would split it, so it is dropped.
    QTest::newRow("half a flag dropped") << "a" + flag + flag << 4 << "a" + flag;
    // "x" plus the base "e" would be exactly 2, but the mark belongs to "e", so the cluster e+mark
    // (total 3) is dropped and only "x" is kept.
    QTest::newRow("mark kept with its base") << "x" + kClusters[4] << 2 << "x";
    QTest::newRow("family emoji whole or not") << "a" + kClusters[5] << 5 << "a";
    QTest::newRow("skin tone kept with its hand") << "a" + kClusters[6] << 2 << "a";
    QTest::newRow("Devanagari conjunct") << "a" + kClusters[7] << 3 << "a";
    QTest::newRow("Brahmi conjunct, surrogate pairs after a virama") << "a" + kClusters[9] << 3 << "a";
    QTest::newRow("Brahmi conjunct then emoji") << kClusters[9] + emoji << 3 << kClusters[9];
    QTest::newRow("CR LF") << "a\r\n" << 2 << "a";
    QTest::newRow("flags after a family emoji") << kClusters[5] + flag + flag << 7 << kClusters[5] + flag;
    // The first two UTF-16 units of the Devanagari cluster, which count 2, so a limit of 3 leaves
    // room for exactly one emoji after them; the emoji must start a new cluster.
    const QString kaVirama = kClusters[7].first(2);
    QTest::newRow("emoji after a Devanagari virama") << kaVirama + emoji + emoji << 3 << kaVirama + emoji;
    QTest::newRow("Hangul jamo") << "a" + kClusters[12] << 3 << "a";
    // The first four UTF-16 units of the Brahmi cluster are two surrogate pairs, counting 2; the
    // rows below check that what follows them starts a new cluster.
    const QString brahmiKaVirama = kClusters[9].first(4);
    QTest::newRow("Brahmi virama then emoji") << brahmiKaVirama + emoji << 2 << brahmiKaVirama;
    QTest::newRow("Brahmi virama then Latin") << brahmiKaVirama + "ab" << 3 << brahmiKaVirama + "a";
    // The single cluster counts 301 (one base plus 300 marks) and cannot be split, so a limit of
    // 250 leaves nothing.
    QTest::newRow("one long cluster") << "e" + QString(300, QChar(0x0301)) << 250 << "";
}

void TestTextLimit::cuts() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, cut);
    QCOMPARE(platform::cutToChars(text, limit), cut);
}

// Randomized check: the expected cut is built by adding whole parts while the total still fits,
// then compared with cutToChars for every limit; afterwards the boundaries inside and between
// parts are checked.
void TestTextLimit::mixedClustersCutAtTheLastWholeOne() {
    // Random names made of whole clusters, cut at every limit: the cut is the longest run of whole
    // clusters within the limit, never more and never less.
    QRandomGenerator rng(41);
    for (int round = 0; round < 300; ++round) {
        QStringList parts;
        const int n = 1 + int(rng.bounded(12));
        for (int i = 0; i < n; ++i)
            parts << kClusters[int(rng.bounded(qsizetype(kClusters.size())))];
        const QString text = parts.join(QString());
        // The limit runs up to and including the full count, so the case where the whole text fits
        // is also checked.
        for (int limit = 0; limit <= platform::charCount(text); ++limit) {
            QString expected;
            for (const QString& p : parts) {
                // Stop at the first part that overflows, even if a later, shorter part would fit:
                // the cut is a prefix, so nothing after a dropped cluster can be kept.
                if (platform::charCount(expected + p) > limit)
                    break;
                expected += p;
            }
            // On failure, the text is shown as spaced UTF-8 hex together with the limit.
            QVERIFY2(platform::cutToChars(text, limit) == expected,
                     qPrintable(QString("%1 @%2").arg(QString::fromLatin1(text.toUtf8().toHex(' '))).arg(limit)));
        }
        // Each part's first unit must be a cluster boundary and no unit inside a part may be one;
        // the end of the text itself is not checked here.
        qsizetype pos = 0;
        for (const QString& p : parts) {
            QVERIFY(platform::isClusterBoundary(text, pos));
            for (qsizetype inner = 1; inner < p.size(); ++inner)
                QVERIFY2(!platform::isClusterBoundary(text, pos + inner), qPrintable(p));
            pos += p.size();
        }
    }
}

QTEST_APPLESS_MAIN(TestTextLimit)
#include "tst_textlimit.moc"
