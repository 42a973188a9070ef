// The method credit (slot 31) and the window caption (slot 102) of every shipped language file name
// the method's authors as the English row does, written in the row's own script.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

struct Names {
    QString first;  // the author of slot 31, with initials
    QString second; // the co-author slot 102 names as well
    QChar::Script script; // of the surnames
};

const Names kLatin{QStringLiteral("A. N. Vellmor"), QStringLiteral("T. I. Quastrin"), QChar::Script_Latin};
const Names kRussian{QStringLiteral("А. Н. Веллмор"), QStringLiteral("Т. И. Квастрин"), QChar::Script_Cyrillic};

const QMap<int, Names>& namesByRow() {
    static const QMap<int, Names> rows{
        {1, kRussian},
        {2, {QStringLiteral("А. Н. Веллмор"), QStringLiteral("Т. І. Квастрін"), QChar::Script_Cyrillic}},
        {3, kLatin},  {4, kLatin},  {5, kLatin},  {6, kLatin},  {7, kLatin},  {8, kLatin},
        {9, kLatin},  {10, kLatin}, {11, kLatin}, {12, kLatin},
        {15, kRussian},
        {16, {QStringLiteral("A·N·韦尔莫尔"), QStringLiteral("T·I·夸斯特林"), QChar::Script_Han}},
        {17, kLatin}, {18, kLatin}, {19, kLatin}, {20, kLatin}, {21, kLatin}, {22, kLatin},
        {23, {QStringLiteral("A・N・ヴェルモア"), QStringLiteral("T・I・クワストリン"), QChar::Script_Katakana}},
        {24, {QStringLiteral("Α. Ν. Βέλμορ"), QStringLiteral("Τ. Ι. Κουάστριν"), QChar::Script_Greek}},
    };
    return rows;
}

QJsonObject mess(int row) {
    QFile f(QStringLiteral(VORNA_SOURCE_DIR "/lang/data/lang_%1.json").arg(row));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("mess")).toObject();
}

// The surname: what follows the last initial.
QString surname(const QString& name) {
    const qsizetype at = std::max(name.lastIndexOf(u' '), std::max(name.lastIndexOf(u'·'), name.lastIndexOf(u'・')));
    return name.mid(at + 1);
}

// Letters of every script but the row's own (a Latin initial in CJK rows is the usual way).
bool writtenIn(const QString& name, QChar::Script script) {
    for (QChar c : surname(name))
        if (c.script() != script && c.script() != QChar::Script_Common && c.script() != QChar::Script_Inherited)
            return false;
    return true;
}

} // namespace

class TestLangDataAuthors : public QObject {
    Q_OBJECT
private slots:
    void everyShippedRowIsCovered();
    void authorsNamed_data();
    void authorsNamed();
};

void TestLangDataAuthors::everyShippedRowIsCovered() {
    const QStringList files =
        QDir(QStringLiteral(VORNA_SOURCE_DIR "/lang/data")).entryList({QStringLiteral("lang_*.json")}, QDir::Files);
    QCOMPARE(files.size(), namesByRow().size());
    for (const QString& f : files)
        QVERIFY2(namesByRow().contains(f.mid(5, f.size() - 10).toInt()), qPrintable(f));
}

void TestLangDataAuthors::authorsNamed_data() {
    QTest::addColumn<int>("row");
    for (int row : namesByRow().keys())
        QTest::addRow("row %d", row) << row;
}

void TestLangDataAuthors::authorsNamed() {
    QFETCH(int, row);
    const Names& n = namesByRow()[row];
    QVERIFY(writtenIn(n.first, n.script));
    QVERIFY(writtenIn(n.second, n.script));
    const QJsonObject m = mess(row);
    QVERIFY(!m.isEmpty());
    const QString credit = m.value(QStringLiteral("31")).toString();
    const QString caption = m.value(QStringLiteral("102")).toString();
    QVERIFY2(credit.contains(n.first), qPrintable(credit));
    QVERIFY2(!credit.contains(surname(n.second)), qPrintable(credit)); // the credit names its one author
    QVERIFY(credit.endsWith(QStringLiteral(" ©")));
    QVERIFY2(caption.contains(n.first) && caption.contains(n.second), qPrintable(caption));
    // A row in another script carries no Latin spelling of the names beside its own.
    if (n.script != QChar::Script_Latin)
        for (const QString& latin : {surname(kLatin.first), surname(kLatin.second)})
            QVERIFY(!credit.contains(latin) && !caption.contains(latin));
}

QTEST_GUILESS_MAIN(TestLangDataAuthors)
#include "tst_langdata_authors.moc"
