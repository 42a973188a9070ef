#include "platform/KeyValueLines.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace platform {
namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view view(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

// The text of one line; unlike QString::fromUtf8 a leading U+FEFF is kept, it is part of the line.
QString decodeLine(std::string_view line) {
    if (line.substr(0, kBom.size()) == kBom)
        return QChar(0xFEFF) + QString::fromUtf8(line.data() + kBom.size(), qsizetype(line.size() - kBom.size()));
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

QByteArray validUtf8(QByteArray bytes) {
    // Bytes that are no UTF-8 read as U+FFFD; storing them that way keeps reads and rewrites in step.
    if (!bytes.isValidUtf8())
        bytes = decodeLine(view(bytes)).toUtf8();
    return bytes;
}

QString withoutLineBreaks(const QString& text) {
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}
} // namespace

KeyValueTable::KeyValueTable(QByteArray content) {
    if (content.startsWith(QByteArrayView(kBom.data(), qsizetype(kBom.size())))) {
        m_bom = true;
        content.remove(0, qsizetype(kBom.size()));
    }
    m_content = validUtf8(std::move(content));
    const char* p = m_content.constData();
    const char* const end = p + m_content.size();
    const char* start = p;
    m_lines.reserve(size_t(m_content.count('\n') + m_content.count('\r') / 2 + 1));
    for (; p != end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        m_lines.emplace_back(start, size_t(p - start));
        if (*p == '\r' && p + 1 != end && p[1] == '\n')
            ++p;
        start = p + 1;
    }
    if (start != end)
        m_lines.emplace_back(start, size_t(end - start)); // last line without a line break
}

size_t KeyValueTable::slotOf(std::string_view key) const {
    // Linear probing; the slot that holds @p key, or the free slot where it belongs.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = std::hash<std::string_view>{}(key) & mask;; i = (i + 1) & mask) {
        const quint32 s = m_slots[i];
        if (s == 0 || m_lines[s - 1] == key)
            return i;
    }
}

void KeyValueTable::indexKeyLine(size_t line) const {
    if ((m_keys + 1) * 2 > m_slots.size()) {
        std::vector<quint32> old(std::max<size_t>(64, m_slots.size() * 2), 0);
        old.swap(m_slots);
        for (const quint32 s : old)
            if (s != 0)
                m_slots[slotOf(m_lines[s - 1])] = s;
    }
    quint32& slot = m_slots[slotOf(m_lines[line])];
    if (slot == 0) { // only the first key line of a key counts
        slot = quint32(line + 1);
        ++m_keys;
    }
}

void KeyValueTable::buildIndex() const {
    size_t size = 64;
    while (size < m_lines.size() + 2)
        size *= 2;
    m_slots.assign(size, 0);
    m_keys = 0;
    for (size_t i = 0; i < m_lines.size(); i += 2)
        indexKeyLine(i);
    m_indexed = true;
}

qsizetype KeyValueTable::findKey(std::string_view key) const {
    // A few lookups scan the key lines; from then on an index pays for itself.
    if (!m_indexed && ++m_scans > kScansBeforeIndex)
        buildIndex();
    if (!m_indexed) {
        for (size_t i = 0; i < m_lines.size(); i += 2)
            if (m_lines[i] == key)
                return qsizetype(i);
        return -1;
    }
    const quint32 s = m_slots[slotOf(key)];
    return s == 0 ? -1 : qsizetype(s) - 1;
}

std::optional<std::string_view> KeyValueTable::valueBytes(std::string_view key) const {
    const qsizetype k = findKey(key);
    if (k < 0 || size_t(k) + 1 >= m_lines.size())
        return std::nullopt;
    return m_lines[size_t(k) + 1];
}

std::optional<QString> KeyValueTable::value(const QString& key) const {
    const auto v = valueBytes(view(key.toUtf8()));
    if (!v)
        return std::nullopt;
    return decodeLine(*v);
}

bool KeyValueTable::setValue(const QString& key, const QString& value) {
    if (storableLine(key) != key)
        return false;
    if (m_lines.size() % 2 != 0)
        m_lines.emplace_back(); // the last key line gets its (empty) value line
    m_written.push_back(validUtf8(withoutLineBreaks(value).toUtf8()));
    const std::string_view v = view(m_written.back());
    const QByteArray keyBytes = key.toUtf8();
    const qsizetype k = findKey(view(keyBytes));
    if (k >= 0) {
        m_lines[size_t(k) + 1] = v;
    } else {
        m_written.push_back(keyBytes);
        const std::string_view kv = view(m_written.back());
        m_lines.push_back(kv);
        m_lines.push_back(v);
        if (m_indexed)
            indexKeyLine(m_lines.size() - 2);
    }
    return true;
}

QStringList KeyValueTable::lines() const {
    QStringList out;
    out.reserve(qsizetype(m_lines.size()));
    for (const std::string_view l : m_lines)
        out << decodeLine(l);
    return out;
}

QByteArray KeyValueTable::bytes() const {
    qsizetype total = qsizetype(kBom.size());
    for (const std::string_view l : m_lines)
        total += qsizetype(l.size()) + 2;
    QByteArray out;
    out.reserve(total);
    if (m_bom || (!m_lines.empty() && m_lines.front().substr(0, kBom.size()) == kBom))
        out.append(kBom.data(), qsizetype(kBom.size()));
    for (const std::string_view l : m_lines) {
        out.append(l.data(), qsizetype(l.size()));
        out.append("\r\n", 2);
    }
    return out;
}

QString storableLine(const QString& text) { return decodeLine(view(withoutLineBreaks(text).toUtf8())); }

std::optional<KeyValueFile> readKeyValueFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const KeyValueTable table(f.readAll());
    return KeyValueFile{table.lines(), table.hasBom()};
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

int findKeyLine(const QStringList& lines, const QString& key) {
    for (qsizetype i = 0; i < lines.size(); i += 2)
        if (lines.at(i) == key)
            return int(i);
    return -1;
}

std::optional<QString> lookupValue(const QStringList& lines, const QString& key) {
    const int k = findKeyLine(lines, key);
    if (k < 0 || k + 1 >= lines.size())
        return std::nullopt;
    return lines.at(k + 1);
}
} // namespace platform
