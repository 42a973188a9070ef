#include "platform/KeyValueLines.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {
// Word-at-a-time hash of a key; only this index sees it.
quint64 hashKey(std::string_view s) {
    quint64 h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    if (n != 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    }
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Whether a whole line of @p text starts at @p at and holds @p key.
bool keyLineAt(std::string_view text, size_t at, std::string_view key) {
    const size_t end = at + key.size();
    if (end > text.size() || (end < text.size() && !isBreak(text[end])))
        return false;
    return key.empty() || (text[at] == key[0] && std::memcmp(text.data() + at, key.data(), key.size()) == 0);
}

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

struct LineStats {
    qsizetype lines = 0;
    bool crlfOnly = true;
    bool ascii = true;
};

// Counts lines without looking at each: CR and LF bytes, and CR LF pairs that make one break.
LineStats lineStats(std::string_view text) {
    const char* const data = text.data();
    const size_t size = text.size();
    quint64 crs = 0, lfs = 0, pairs = 0;
    unsigned high = 0;
    size_t i = 0;
    if (size > 0 && data[0] == '\n')
        ++lfs;
    i = 1;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        __m128i crAcc = zero, lfAcc = zero, pairAcc = zero;
        for (int round = 0; round < 255 && i + 16 <= size; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
            high |= unsigned(_mm_movemask_epi8(v));
            const __m128i isLf = _mm_cmpeq_epi8(v, lf);
            crAcc = _mm_sub_epi8(crAcc, _mm_cmpeq_epi8(v, cr));
            lfAcc = _mm_sub_epi8(lfAcc, isLf);
            pairAcc = _mm_sub_epi8(pairAcc, _mm_and_si128(isLf, _mm_cmpeq_epi8(before, cr)));
        }
        auto sum = [&](__m128i acc) {
            const __m128i s = _mm_sad_epu8(acc, zero);
            return quint64(_mm_cvtsi128_si64(s)) + quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
        };
        crs += sum(crAcc);
        lfs += sum(lfAcc);
        pairs += sum(pairAcc);
    }
#endif
    if (size > 0) {
        high |= unsigned(static_cast<unsigned char>(data[0])) & 0x80u;
        crs += data[0] == '\r' ? 1 : 0;
    }
    for (; i < size; ++i) {
        high |= unsigned(static_cast<unsigned char>(data[i])) & 0x80u;
        crs += data[i] == '\r' ? 1 : 0;
        lfs += data[i] == '\n' ? 1 : 0;
        pairs += data[i] == '\n' && data[i - 1] == '\r' ? 1 : 0;
    }
    LineStats st;
    st.lines = qsizetype(crs + lfs - pairs) + (size > 0 && !isBreak(data[size - 1]) ? 1 : 0);
    st.crlfOnly = crs == pairs && lfs == pairs;
    st.ascii = high == 0;
    return st;
}
} // namespace

KeyValueTable::KeyValueTable(QByteArray content) {
    if (content.startsWith(QByteArrayView(kBom.data(), qsizetype(kBom.size())))) {
        m_bom = true;
        content.remove(0, qsizetype(kBom.size()));
    }
    // The index keeps offsets in 32 bits; a file beyond that reads as empty and refuses writes, so it
    // is never replaced by the few lines set.
    if (quint64(content.size()) >= 0xFFFFFFFFull) {
        content.clear();
        m_tooLong = true;
    }
    LineStats st = lineStats(view(content));
    if (!st.ascii && !content.isValidUtf8()) {
        // Bytes that are no UTF-8 read as U+FFFD; storing them that way keeps reads and rewrites in step.
        content = validUtf8(std::move(content));
        st = lineStats(view(content));
    }
    m_content = std::move(content);
    m_lineCount = st.lines;
    m_crlfOnly = st.crlfOnly;
    m_lastOpen = !m_content.isEmpty() && !isBreak(m_content.back());
}

void KeyValueTable::buildIndex() const {
    const std::string_view text = view(m_content);
    const size_t size = size_t((m_lineCount + 1) / 2) * 3 / 2 + 64; // at most two thirds full
    m_slots.assign(size, 0);
    qsizetype line = 0;
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (line++ % 2 != 0)
            return true;
        const std::string_view key = text.substr(b, e - b);
        for (size_t s = size_t((hashKey(key) >> 32) * size >> 32);; s = s + 1 == size ? 0 : s + 1) {
            quint32& slot = m_slots[s];
            if (slot == 0) {
                slot = quint32(b + 1);
                break;
            }
            // Only the first key line of a key counts.
            if (keyLineAt(text, slot - 1, key))
                break;
        }
        return true;
    });
    m_indexed = true;
}

std::optional<qsizetype> KeyValueTable::findBaseKey(std::string_view key) const {
    const std::string_view text = view(m_content);
    // A few lookups in a short file walk the lines; from then on, or in a long file at once, an index
    // pays for itself.
    if (!m_indexed && (++m_scans > kScansBeforeIndex || m_content.size() > kScanSizeLimit))
        buildIndex();
    if (!m_indexed) {
        std::optional<qsizetype> found;
        qsizetype line = 0;
        walkLines(text, [&](size_t b, size_t e, size_t) {
            if (line++ % 2 == 0 && e - b == key.size() && keyLineAt(text, b, key))
                found = qsizetype(b);
            return !found;
        });
        return found;
    }
    const size_t size = m_slots.size();
    for (size_t s = size_t((hashKey(key) >> 32) * size >> 32);; s = s + 1 == size ? 0 : s + 1) {
        const quint32 slot = m_slots[s];
        if (slot == 0)
            return std::nullopt;
        if (keyLineAt(text, slot - 1, key))
            return qsizetype(slot - 1);
    }
}

std::optional<std::string_view> KeyValueTable::valueAt(qsizetype v) const {
    if (const auto it = m_setLines.find(v); it != m_setLines.end())
        return view(it->second);
    const std::string_view text = view(m_content);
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

namespace {
// Where the line after the key line at @p keyStart starts (the content's end when there is none).
qsizetype valueStart(std::string_view text, qsizetype keyStart, size_t keySize) {
    size_t p = size_t(keyStart) + keySize;
    if (p < text.size())
        p += text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
    return qsizetype(p);
}
} // namespace

std::optional<std::string_view> KeyValueTable::valueBytes(std::string_view key) const {
    if (const auto k = findBaseKey(key))
        return valueAt(valueStart(view(m_content), *k, key.size()));
    if (m_added.empty())
        return std::nullopt;
    const auto it = m_addedIndex.constFind(QByteArray::fromRawData(key.data(), qsizetype(key.size())));
    if (it == m_addedIndex.constEnd())
        return std::nullopt;
    return view(m_added[*it].second);
}

std::optional<QString> KeyValueTable::value(const QString& key) const {
    const auto v = withUtf8(key, [&](std::string_view k) { return valueBytes(k); });
    if (!v)
        return std::nullopt;
    return decodeLine(*v);
}

bool KeyValueTable::setValue(const QString& key, const QString& value) {
    if (m_tooLong || storableLine(key) != key)
        return false;
    if (m_lineCount % 2 != 0)
        m_padded = true; // the last key line gets its (empty) value line
    QByteArray v = validUtf8(withoutLineBreaks(value).toUtf8());
    QByteArray keyBytes = key.toUtf8();
    if (const auto k = findBaseKey(view(keyBytes))) {
        m_setLines[valueStart(view(m_content), *k, size_t(keyBytes.size()))] = std::move(v);
    } else if (const auto it = m_addedIndex.constFind(keyBytes); it != m_addedIndex.constEnd()) {
        m_added[*it].second = std::move(v);
    } else {
        m_addedIndex.insert(keyBytes, m_added.size());
        m_added.emplace_back(std::move(keyBytes), std::move(v));
    }
    return true;
}

template <class F>
void KeyValueTable::forEachLine(F&& f) const {
    const std::string_view text = view(m_content);
    auto set = m_setLines.begin();
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (set != m_setLines.end() && size_t(set->first) == b) {
            f(view(set->second));
            ++set;
        } else {
            f(text.substr(b, e - b));
        }
        return true;
    });
    if (m_padded)
        f(set != m_setLines.end() ? view(set->second) : std::string_view());
    for (const auto& [key, value] : m_added) {
        f(view(key));
        f(view(value));
    }
}

QStringList KeyValueTable::lines() const {
    QStringList out;
    out.reserve(m_lineCount + 1 + 2 * qsizetype(m_added.size()));
    forEachLine([&](std::string_view l) { out << decodeLine(l); });
    return out;
}

template <class Sink>
void KeyValueTable::writeOut(Sink&& sink) const {
    const std::string_view text = view(m_content);
    std::string_view first;
    if (m_lineCount > 0)
        first = text.substr(0, 3);
    else if (!m_added.empty())
        first = view(m_added.front().first);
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
    auto set = m_setLines.begin();
    for (; set != m_setLines.end() && size_t(set->first) < text.size(); ++set) {
        const size_t b = size_t(set->first);
        sink(text.substr(pos, b - pos));
        line(view(set->second));
        pos = b;
        while (pos < text.size() && !isBreak(text[pos]))
            ++pos;
        pos = std::min(pos + 2, text.size());
    }
    sink(text.substr(pos));
    if (m_lastOpen && pos < text.size())
        sink(std::string_view("\r\n", 2));
    if (m_padded)
        line(set != m_setLines.end() ? view(set->second) : std::string_view());
    for (const auto& [key, value] : m_added) {
        line(view(key));
        line(view(value));
    }
}

QByteArray KeyValueTable::bytes() const {
    qsizetype total = m_content.size() + 8 + (m_crlfOnly ? 0 : 2 * m_lineCount);
    for (const auto& [at, value] : m_setLines)
        total += value.size() + 2;
    for (const auto& [key, value] : m_added)
        total += key.size() + value.size() + 4;
    QByteArray out;
    out.reserve(total);
    writeOut([&](std::string_view l) { out.append(l.data(), qsizetype(l.size())); });
    return out;
}

bool KeyValueTable::replaceFile(const QString& path) const {
    if (!m_crlfOnly)
        return replaceFileAtomically(path, bytes());
    // The unchanged stretches go to the file straight from the bytes read, without a second copy.
    QSaveFile f(path);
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
