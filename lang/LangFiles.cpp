/*
 * Reads the per-language JSON resources into TLangFile records and keeps them. ParseLangFile
 * accepts only an object whose "row" matches the requested row. readSection then copies each
 * section into its map, taking only canonical decimal keys within that section's range and only
 * string values, and it names every rejected entry in problems. LangFile reads each row's resource
 * at most once into a static cache and logs that row's problems on that first read. LangFileRows
 * looks at the resources directly and does not use the cache.
 */
#include "lang/LangFiles.h"

#include "lang/LangMess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtDebug>

#include <array>
#include <optional>

namespace {

// Keys are the plain decimal numbers ("7", never "07" or " 7").
std::optional<int> keyNumber(const QString& key) {
    bool ok = false;
    const int n = key.toInt(&ok);
    // The round trip rejects any non-canonical spelling: "07" converts to 7, but
    // QString::number(7) is "7", so the key is refused. Two spellings of one number therefore
    // never fill the same slot.
    if (!ok || QString::number(n) != key)
        return std::nullopt;
    return n;
}

// A missing section adds nothing and is not a problem. A section that is present but not an object
// is reported and skipped whole. Otherwise each entry is checked on its own, so one bad entry does
// not stop the rest.
void readSection(const QJsonObject& root, const char* name, int first, int last, QMap<int, QString>& out,
                 QStringList& problems) {
    const QString section = QLatin1String(name);
    const QJsonValue value = root.value(section);
    if (value.isUndefined())
        return;
    if (!value.isObject()) {
        problems << QStringLiteral("\"%1\" is not an object").arg(section);
        return;
    }
    const QJsonObject obj = value.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::optional<int> n = keyNumber(it.key());
        // A non-numeric key and an out-of-range number share one message. For example, key "182"
        // in "mess" (0..181) is reported and skipped.
        if (!n || *n < first || *n > last) {
            problems << QStringLiteral("\"%1\": key \"%2\" is outside %3..%4").arg(section, it.key()).arg(first).arg(last);
            continue;
        }
        if (!it.value().isString()) {
            problems << QStringLiteral("\"%1\": value of \"%2\" is not a text").arg(section, it.key());
            continue;
        }
        // Keys of one QJsonObject are distinct and canonical keys map one-to-one to numbers, so
        // each number is inserted at most once per section.
        out.insert(*n, it.value().toString());
    }
}

} // namespace

TLangFile ParseLangFile(const QByteArray& json, int row) {
    TLangFile file;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A syntax error and a well-formed document that is not an object (an array, say) are both
    // refused. present stays false and no section is read.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        file.problems << QStringLiteral("not a JSON object: %1").arg(error.errorString());
        return file;
    }
    const QJsonObject root = doc.object();
    const QJsonValue rowValue = root.value(QLatin1String("row"));
    // "row" must be a JSON number equal to @p row: 3 and 3.0 both pass for row 3. The string "3"
    // or a missing key fails, as does a file whose content names another row.
    if (!rowValue.isDouble() || rowValue.toDouble() != row) {
        file.problems << QStringLiteral("\"row\" is not %1").arg(row);
        return file;
    }
    // present is set before the sections are read, so a file with skipped entries still counts as
    // present. Only the two checks above refuse a whole file.
    file.present = true;
    // The upper bound is kLangUsedSlots - 1 = 181, so slots 182..200 can never be filled from a
    // file.
    readSection(root, "mess", 0, kLangUsedSlots - 1, file.mess, file.problems);
    readSection(root, "names", 1, 140, file.names, file.problems);
    readSection(root, "heads", 1, 25, file.heads, file.problems);
    return file;
}

QString LangFilePath(int row) { return QStringLiteral(":/lang/lang_%1.json").arg(row); }

const TLangFile& LangFile(int row) {
    static const TLangFile none;
    // An empty optional means "not read yet", so each row is read, and its problems logged, only
    // once.
    static std::array<std::optional<TLangFile>, kLangRows> cache;
    if (row < 0 || row >= kLangRows)
        return none;
    std::optional<TLangFile>& slot = cache[static_cast<size_t>(row)];
    if (!slot) {
        QFile f(LangFilePath(row));
        if (f.open(QIODevice::ReadOnly)) {
            slot = ParseLangFile(f.readAll(), row);
            for (const QString& p : slot->problems)
                qWarning().noquote() << LangFilePath(row) << p;
        } else {
            // A resource that cannot be opened is cached as an empty record as well, so later
            // calls do not try it again.
            slot = TLangFile{};
        }
    }
    // The reference points into static storage and stays valid for the rest of the run.
    return *slot;
}

QList<int> LangFileRows() {
    QList<int> rows;
    // Existence is checked on every call, so a file that ParseLangFile rejects is still listed.
    for (int row = 0; row < kLangRows; ++row)
        if (QFile::exists(LangFilePath(row)))
            rows << row;
    return rows;
}
