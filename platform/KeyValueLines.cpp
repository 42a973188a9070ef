#include "platform/KeyValueLines.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {
namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The text of one line; unlike QString::fromUtf8 a leading U+FEFF is kept, it is part of the line.
QString decodeLine(std::string_view line) {
    if (line.substr(0, kBom.size()) == kBom)
        return QChar(0xFEFF) + QString::fromUtf8(line.data() + kBom.size(), qsizetype(line.size() - kBom.size()));
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

// What the program writes is UTF-8; a text UTF-8 cannot carry (a lone surrogate) goes as U+FFFD.
QByteArray validUtf8(QByteArray bytes) {
    if (!bytes.isValidUtf8())
        bytes = decodeLine(bytesView(bytes)).toUtf8();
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

namespace {
bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Calls f(begin, end, next) for each line of @p text: [begin, end) is the line without its break,
// next where the following line starts. Stops early when f returns false.
template <class F>
void walkLines(std::string_view text, F&& f) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t start = 0;
    auto onBreak = [&](size_t p) __attribute__((always_inline)) {
        if (p < start) // the LF of a CR LF
            return true;
        const size_t next = data[p] == '\r' && p + 1 < size && data[p + 1] == '\n' ? p + 2 : p + 1;
        const bool more = f(start, p, next);
        start = next;
        return more;
    };
    size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        for (unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
             m != 0; m &= m - 1)
            if (!onBreak(i + size_t(__builtin_ctz(m))))
                return;
    }
#endif
    for (; i < size; ++i)
        if (isBreak(data[i]) && !onBreak(i))
            return;
    if (start < size)
        f(start, size, size);
}

QByteArray rawBytes(std::string_view s) { return QByteArray::fromRawData(s.data(), qsizetype(s.size())); }

// Where the line after the key line at @p keyStart starts (the content's end when there is none).
qsizetype valueStart(std::string_view text, qsizetype keyStart, size_t keySize) {
    size_t p = size_t(keyStart) + keySize;
    if (p < text.size())
        p += text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
    return qsizetype(p);
}
} // namespace

const char* legacyCodePage(int lang) {
    switch (lang) {
    case 1: case 2: case 15:                         // Russian, Ukrainian, Bulgarian
        return "windows-1251";
    case 3: case 4: case 5: case 8: case 9: case 11: // Slovak, Czech, Hungarian, Slovenian, Romanian, Polish
    case 21: case 22:                                // Serbian (Latin), Croatian
        return "windows-1250";
    case 16:
        return "windows-936";                        // Chinese, GBK
    case 17:
        return "windows-1254";
    case 18:
        return "windows-1258";
    case 23:
        return "windows-31j";                        // Japanese, Shift-JIS
    case 24:
        return "windows-1253";
    default:
        return "windows-1252";                       // Western, and no language at all
    }
}

KeyValueTable::KeyValueTable(QByteArray content) {
    if (content.startsWith(QByteArrayView(kBom.data(), qsizetype(kBom.size())))) {
        m_bom = true;
        content.remove(0, qsizetype(kBom.size()));
    }
    m_content = std::move(content);
    const std::string_view text = bytesView(m_content);
    walkLines(text, [&](size_t b, size_t e, size_t next) {
        if (m_lineCount++ % 2 == 0) {
            qsizetype& at = m_keys[rawBytes(text.substr(b, e - b))];
            if (at == 0) // only the first key line of a key counts
                at = qsizetype(b) + 1;
        }
        if (next != e + (e < text.size() ? 2 : 0) || (e < text.size() && text[e] != '\r'))
            m_crlfOnly = false;
        return true;
    });
    m_lastOpen = !text.empty() && !isBreak(text.back());
}

std::optional<std::string_view> KeyValueTable::valueAt(qsizetype v) const {
    if (const auto it = m_setLines.constFind(v); it != m_setLines.cend())
        return bytesView(*it);
    const std::string_view text = bytesView(m_content);
    if (size_t(v) < text.size()) {
        size_t e = size_t(v);
        while (e < text.size() && !isBreak(text[e]))
            ++e;
        return text.substr(size_t(v), e - size_t(v));
    }
    if (m_padded)
        return std::string_view();
    return std::nullopt;
}

std::optional<std::string_view> KeyValueTable::valueBytes(std::string_view key) const {
    const qsizetype at = m_keys.value(rawBytes(key));
    if (at > 0)
        return valueAt(valueStart(bytesView(m_content), at - 1, key.size()));
    if (at < 0)
        return bytesView(m_added.at(-at - 1).second);
    return std::nullopt;
}

std::vector<std::optional<std::string_view>> KeyValueTable::valuesBytes(const std::vector<std::string_view>& keys) const {
    std::vector<std::optional<std::string_view>> out;
    out.reserve(keys.size());
    for (const std::string_view k : keys)
        out.push_back(valueBytes(k));
    return out;
}

QString KeyValueTable::lineText(std::string_view line) const {
    if (QByteArrayView(line.data(), qsizetype(line.size())).isValidUtf8())
        return decodeLine(line);
    // A file of an earlier installation, in the code page of its language.
    int lang = 0;
    if (const auto l = valueBytes("Lang"))
        lang = QByteArrayView(l->data(), qsizetype(l->size())).trimmed().toInt();
    QStringDecoder decoder(legacyCodePage(lang));
    if (!decoder.isValid())
        return QString::fromLatin1(line.data(), qsizetype(line.size()));
    return decoder.decode(QByteArrayView(line.data(), qsizetype(line.size())));
}

std::optional<QString> KeyValueTable::value(const QString& key) const {
    const auto v = withUtf8(key, [&](std::string_view k) { return valueBytes(k); });
    if (!v)
        return std::nullopt;
    return lineText(*v);
}

bool KeyValueTable::canStore(const QString& key) {
    // What storableLine leaves as it is: no line break, no half of a surrogate pair.
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = key[i].unicode();
        if (c == u'\r' || c == u'\n')
            return false;
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 == n || !QChar::isLowSurrogate(key[i + 1].unicode()))
                return false;
            ++i;
        }
    }
    return true;
}

bool KeyValueTable::setValue(const QString& key, const QString& value) {
    if (!canStore(key))
        return false;
    setOne(key.toUtf8(), validUtf8(withoutLineBreaks(value).toUtf8()));
    return true;
}

void KeyValueTable::setValues(const std::vector<std::pair<QString, QString>>& writes) {
    for (const auto& [key, value] : writes)
        setValue(key, value);
}

void KeyValueTable::setOne(const QByteArray& key, QByteArray value) {
    if (m_lineCount % 2 != 0)
        m_padded = true; // the last key line gets its (empty) value line
    qsizetype& at = m_keys[key];
    if (at > 0) {
        m_setLines[valueStart(bytesView(m_content), at - 1, size_t(key.size()))] = std::move(value);
    } else if (at < 0) {
        m_added[-at - 1].second = std::move(value);
    } else {
        m_added.emplace_back(key, std::move(value));
        at = -m_added.size();
    }
}

template <class F>
void KeyValueTable::forEachLine(F&& f) const {
    const std::string_view text = bytesView(m_content);
    auto set = m_setLines.cbegin();
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (set != m_setLines.cend() && size_t(set.key()) == b) {
            f(bytesView(*set));
            ++set;
        } else {
            f(text.substr(b, e - b));
        }
        return true;
    });
    if (m_padded)
        f(set != m_setLines.cend() ? bytesView(*set) : std::string_view());
    for (const auto& [key, value] : m_added) {
        f(bytesView(key));
        f(bytesView(value));
    }
}

QStringList KeyValueTable::lines() const {
    QStringList out;
    out.reserve(m_lineCount + 1 + 2 * qsizetype(m_added.size()));
    forEachLine([&](std::string_view l) { out << lineText(l); });
    return out;
}

template <class Sink>
void KeyValueTable::writeOut(Sink&& sink) const {
    const std::string_view text = bytesView(m_content);
    std::string_view first;
    if (m_lineCount > 0)
        first = text.substr(0, 3);
    else if (!m_added.empty())
        first = bytesView(m_added.front().first);
    if (m_bom || first.substr(0, kBom.size()) == kBom)
        sink(kBom);
    auto line = [&](std::string_view l) {
        sink(l);
        sink(std::string_view("\r\n", 2));
    };
    if (!m_crlfOnly) {
        forEachLine(line);
        return;
    }
    // Every line already ends with CR LF: the lines not set since go out as the bytes they were.
    size_t pos = 0;
    auto set = m_setLines.cbegin();
    for (; set != m_setLines.cend() && size_t(set.key()) < text.size(); ++set) {
        const size_t b = size_t(set.key());
        sink(text.substr(pos, b - pos));
        line(bytesView(*set));
        pos = b;
        while (pos < text.size() && !isBreak(text[pos]))
            ++pos;
        pos = std::min(pos + 2, text.size());
    }
    sink(text.substr(pos));
    if (m_lastOpen && pos < text.size())
        sink(std::string_view("\r\n", 2));
    if (m_padded)
        line(set != m_setLines.cend() ? bytesView(*set) : std::string_view());
    for (const auto& [key, value] : m_added) {
        line(bytesView(key));
        line(bytesView(value));
    }
}

QByteArray KeyValueTable::bytes() const {
    qsizetype total = m_content.size() + 8 + (m_crlfOnly ? 0 : 2 * m_lineCount);
    for (const QByteArray& value : m_setLines)
        total += value.size() + 2;
    for (const auto& [key, value] : m_added)
        total += key.size() + value.size() + 4;
    QByteArray out;
    out.reserve(total);
    writeOut([&](std::string_view l) { out.append(l.data(), qsizetype(l.size())); });
    return out;
}

bool KeyValueTable::replaceFile(const QString& path) const {
    QSaveFile f(path);
    // A folder that takes no new file leaves the file itself to be written in place.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    bool ok = true;
    writeOut([&](std::string_view l) {
        if (ok && !l.empty())
            ok = f.write(l.data(), qint64(l.size())) == qint64(l.size());
    });
    if (!ok) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString storableLine(const QString& text) { return decodeLine(bytesView(withoutLineBreaks(text).toUtf8())); }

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
