#include "platform/KeyValueLines.h"

#include "platform/WholeFileSave.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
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
// Hash of a key for this index only. Keys are mostly a few bytes long: those are read as two
// overlapping words instead of byte by byte.
inline __attribute__((always_inline)) quint64 hashKey(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    auto load32 = [](const char* q) {
        quint32 w;
        std::memcpy(&w, q, 4);
        return quint64(w);
    };
    auto load64 = [](const char* q) {
        quint64 w;
        std::memcpy(&w, q, 8);
        return w;
    };
    auto mix = [](quint64 a, quint64 b) {
        const __uint128_t m = __uint128_t(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
        return quint64(m) ^ quint64(m >> 64);
    };
    quint64 a = 0, b = 0;
    if (n >= 8) {
        quint64 h = n;
        size_t i = 0;
        for (; i + 8 < n; i += 8)
            h = mix(h ^ load64(p + i), 0x8EBC6AF09C88C6E3ull);
        a = h;
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = quint64(quint8(p[0])) << 16 | quint64(quint8(p[n >> 1])) << 8 | quint8(p[n - 1]);
    }
    return mix(a ^ n, b ^ 0x589965CC75374CC3ull);
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// Equality of two runs of @p n bytes; short runs, as keys are, without a call.
inline __attribute__((always_inline)) bool sameBytes(const char* a, const char* b, size_t n) {
    auto eq = [&](size_t at, auto word) {
        decltype(word) x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x == y;
    };
    if (n >= 8 && n <= 16)
        return eq(0, quint64()) && eq(n - 8, quint64());
    if (n >= 4 && n < 8)
        return eq(0, quint32()) && eq(n - 4, quint32());
    if (n < 4)
        return n == 0 || (a[0] == b[0] && a[n >> 1] == b[n >> 1] && a[n - 1] == b[n - 1]);
    return std::memcmp(a, b, n) == 0;
}

// Whether a whole line of @p text starts at @p at and holds @p key.
inline __attribute__((always_inline)) bool keyLineAt(std::string_view text, size_t at, std::string_view key) {
    const size_t end = at + key.size();
    if (end > text.size() || (end < text.size() && !isBreak(text[end])))
        return false;
    return sameBytes(text.data() + at, key.data(), key.size());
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
};

// Counts lines without looking at each: CR and LF bytes, and CR LF pairs that make one break.
LineStats lineStats(std::string_view text) {
    const char* const data = text.data();
    const size_t size = text.size();
    quint64 crs = 0, lfs = 0, pairs = 0;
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
    if (size > 0)
        crs += data[0] == '\r' ? 1 : 0;
    for (; i < size; ++i) {
        crs += data[i] == '\r' ? 1 : 0;
        lfs += data[i] == '\n' ? 1 : 0;
        pairs += data[i] == '\n' && data[i - 1] == '\r' ? 1 : 0;
    }
    LineStats st;
    st.lines = qsizetype(crs + lfs - pairs) + (size > 0 && !isBreak(data[size - 1]) ? 1 : 0);
    st.crlfOnly = crs == pairs && lfs == pairs;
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
    const LineStats st = lineStats(bytesView(content));
    m_content = std::move(content);
    m_lineCount = st.lines;
    m_crlfOnly = st.crlfOnly;
    m_lastOpen = !m_content.isEmpty() && !isBreak(m_content.back());
}

namespace {
// An index slot: where the key line starts + 1 (0 for a free slot) and, above, the key's hash
// bits that chose no slot, so most probes that miss never touch the text.
constexpr quint64 slotOf(quint64 hash, size_t at) { return (hash & ~quint64(0xFFFFFFFF)) | quint64(at + 1); }
constexpr size_t slotStart(quint64 slot) { return size_t(quint32(slot)) - 1; }
constexpr bool sameTag(quint64 slot, quint64 hash) { return ((slot ^ hash) >> 32) == 0; }
} // namespace

void KeyValueTable::buildIndex() const {
    const std::string_view text = bytesView(m_content);
    size_t size = 64; // a power of two, at most half full
    while (size < size_t(m_lineCount + 1))
        size *= 2;
    const size_t mask = size - 1;
    std::vector<quint64>& entries = m_index->entries;
    entries.assign(size, 0);
    quint64* const table = entries.data();
    qsizetype line = 0;
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (line++ % 2 != 0)
            return true;
        const std::string_view key = text.substr(b, e - b);
        const quint64 h = hashKey(key);
        for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
            const quint64 slot = table[s];
            if (slot == 0) {
                table[s] = slotOf(h, b);
                break;
            }
            // Only the first key line of a key counts.
            if (sameTag(slot, h) && keyLineAt(text, slotStart(slot), key))
                break;
        }
        return true;
    });
    m_index->built = true;
}

std::optional<qsizetype> KeyValueTable::findBaseKey(std::string_view key) const {
    const std::string_view text = bytesView(m_content);
    // A few lookups in a short file walk the lines; from then on, or in a long file at once, an index
    // pays for itself.
    if (!m_index->built && (++m_scans > kScansBeforeIndex || m_content.size() > kScanSizeLimit))
        buildIndex();
    if (!m_index->built) {
        std::optional<qsizetype> found;
        qsizetype line = 0;
        walkLines(text, [&](size_t b, size_t e, size_t) {
            if (line++ % 2 == 0 && e - b == key.size() && keyLineAt(text, b, key))
                found = qsizetype(b);
            return !found;
        });
        return found;
    }
    const quint64* const table = m_index->entries.data();
    const size_t mask = m_index->entries.size() - 1;
    const quint64 h = hashKey(key);
    for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
        const quint64 slot = table[s];
        if (slot == 0)
            return std::nullopt;
        if (sameTag(slot, h) && keyLineAt(text, slotStart(slot), key))
            return qsizetype(slotStart(slot));
    }
}

std::optional<std::string_view> KeyValueTable::valueAt(qsizetype v) const {
    if (const auto it = m_setLines.find(v); it != m_setLines.end())
        return bytesView(it->second);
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
        return valueAt(valueStart(bytesView(m_content), *k, key.size()));
    return addedValue(key);
}

std::optional<std::string_view> KeyValueTable::addedValue(std::string_view key) const {
    if (m_added.empty())
        return std::nullopt;
    const auto it = m_addedIndex.constFind(QByteArray::fromRawData(key.data(), qsizetype(key.size())));
    if (it == m_addedIndex.constEnd())
        return std::nullopt;
    return bytesView(m_added[*it].second);
}

std::vector<qsizetype> KeyValueTable::firstKeyLines(const std::vector<std::string_view>& keys) const {
    const size_t n = keys.size();
    std::vector<qsizetype> at(n, -1);
    if (m_index->built || n <= size_t(kScansBeforeIndex)) {
        for (size_t i = 0; i < n; ++i)
            at[i] = findBaseKey(keys[i]).value_or(-1);
        return at;
    }
    // The keys asked, each by the first place it is asked at; a key asked twice takes that place's answer.
    size_t size = 64;
    while (size < 2 * n)
        size *= 2;
    const size_t mask = size - 1;
    std::vector<quint64> wanted(size, 0);
    std::vector<size_t> first(n);
    // The slot that holds @p key, or the free slot where it would go.
    auto slotFor = [&](std::string_view key, quint64 h) -> quint64& {
        for (size_t s = size_t(h) & mask;; s = (s + 1) & mask) {
            quint64& slot = wanted[s];
            if (slot == 0)
                return slot;
            const std::string_view k = keys[slotStart(slot)];
            if (sameTag(slot, h) && k.size() == key.size() && sameBytes(k.data(), key.data(), key.size()))
                return slot;
        }
    };
    size_t distinct = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint64 h = hashKey(keys[i]);
        quint64& slot = slotFor(keys[i], h);
        if (slot == 0) {
            slot = slotOf(h, i);
            ++distinct;
        }
        first[i] = slotStart(slot);
    }

    // One walk over the key lines; the first line of each key counts.
    const std::string_view text = bytesView(m_content);
    size_t cursor = 0, found = 0;
    qsizetype line = 0;
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (line++ % 2 != 0)
            return true;
        const std::string_view key = text.substr(b, e - b);
        while (cursor < n && (first[cursor] != cursor || at[cursor] >= 0))
            ++cursor;
        size_t i = cursor;
        if (cursor == n || keys[cursor].size() != key.size() || !sameBytes(keys[cursor].data(), key.data(), key.size())) {
            const quint64 slot = slotFor(key, hashKey(key));
            if (slot == 0 || at[slotStart(slot)] >= 0)
                return true;
            i = slotStart(slot);
        }
        at[i] = qsizetype(b);
        return ++found < distinct;
    });
    for (size_t i = 0; i < n; ++i)
        at[i] = at[first[i]];
    return at;
}

std::vector<std::optional<std::string_view>> KeyValueTable::valuesBytes(const std::vector<std::string_view>& keys) const {
    const std::vector<qsizetype> at = firstKeyLines(keys);
    std::vector<std::optional<std::string_view>> out(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        out[i] = at[i] >= 0 ? valueAt(valueStart(bytesView(m_content), at[i], keys[i].size())) : addedValue(keys[i]);
    return out;
}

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

namespace {
// Where an incomplete last UTF-8 sequence starts (a lead byte and fewer continuation bytes than it
// needs, each in its range), or -1.
qsizetype incompleteUtf8Tail(QByteArrayView b) {
    qsizetype lead = b.size();
    while (lead > 0 && b.size() - lead < 3 && (uchar(b[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return -1;
    --lead;
    const uchar c = uchar(b[lead]);
    const int need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    const qsizetype have = b.size() - lead;
    if (have >= need)
        return -1;
    if (have >= 2) {
        // The second byte of the lead bytes that allow only part of the continuation range.
        const uchar second = uchar(b[lead + 1]);
        const uchar lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const uchar hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (second < lo || second > hi)
            return -1;
    }
    return lead;
}
} // namespace

bool readsAsUtf8(QByteArrayView b) {
    if (b.isValidUtf8())
        return true;
    const qsizetype cut = incompleteUtf8Tail(b);
    if (cut < 0)
        return false;
    // A body of plain ASCII tells nothing: "Jos\xE9" is an earlier installation's "José".
    const QByteArrayView body = b.first(cut);
    return body.isValidUtf8() && std::any_of(body.begin(), body.end(), [](char ch) { return uchar(ch) >= 0x80; });
}

int KeyValueTable::fileLang() const {
    const auto l = valueBytes("Lang");
    return l ? QByteArrayView(l->data(), qsizetype(l->size())).trimmed().toInt() : 0;
}

namespace {
QString decodeLegacy(QByteArrayView bytes, const char* codePage) {
    QStringDecoder decoder(codePage);
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}
} // namespace

QString KeyValueTable::lineText(std::string_view line) const {
    const QByteArrayView bytes(line.data(), qsizetype(line.size()));
    if (bytes.isValidUtf8())
        return decodeLine(line);
    if (readsAsUtf8(bytes)) // the cut-off character becomes one U+FFFD
        return decodeLine(line.substr(0, size_t(incompleteUtf8Tail(bytes)))) + QChar(QChar::ReplacementCharacter);
    // A file of an earlier installation, in the code page of its language.
    return decodeLegacy(bytes, legacyCodePage(fileLang()));
}

void KeyValueTable::rewriteLegacyValues(const char* codePage) {
    const std::string_view text = bytesView(m_content);
    qsizetype line = 0;
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (line++ % 2 == 0 || m_setLines.count(qsizetype(b)))
            return true;
        const QByteArrayView bytes(text.data() + b, qsizetype(e - b));
        if (!readsAsUtf8(bytes))
            m_setLines[qsizetype(b)] = validUtf8(decodeLegacy(bytes, codePage).toUtf8());
        return true;
    });
}

std::optional<QString> KeyValueTable::value(const QString& key) const {
    const auto v = withUtf8(key, [&](std::string_view k) { return valueBytes(k); });
    if (!v)
        return std::nullopt;
    return lineText(*v);
}

bool KeyValueTable::canStore(const QString& key) const {
    // What storableLine leaves as it is: no line break, no half of a surrogate pair.
    if (m_tooLong)
        return false;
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
    setValues({{key, value}});
    return true;
}

void KeyValueTable::setValues(const std::vector<std::pair<QString, QString>>& writes) {
    std::vector<QByteArray> keys;
    std::vector<std::string_view> views;
    keys.reserve(writes.size());
    views.reserve(writes.size());
    for (const auto& w : writes)
        views.push_back(bytesView(keys.emplace_back(w.first.toUtf8())));
    const std::vector<qsizetype> at = firstKeyLines(views);
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!canStore(writes[i].first))
            continue;
        if (m_lineCount % 2 != 0)
            m_padded = true; // the last key line gets its (empty) value line
        QByteArray v = validUtf8(withoutLineBreaks(writes[i].second).toUtf8());
        // The values an earlier installation wrote read in the code page of the file's language: when
        // that changes, they are written as UTF-8 first, so that they keep reading as they did.
        const bool lang = keys[i] == "Lang";
        const char* codePageBefore = lang ? legacyCodePage(fileLang()) : nullptr;
        if (at[i] >= 0) {
            m_setLines[valueStart(bytesView(m_content), at[i], size_t(keys[i].size()))] = std::move(v);
        } else if (const auto it = m_addedIndex.constFind(keys[i]); it != m_addedIndex.constEnd()) {
            m_added[*it].second = std::move(v);
        } else {
            m_addedIndex.insert(keys[i], m_added.size());
            m_added.emplace_back(std::move(keys[i]), std::move(v));
        }
        if (lang && qstrcmp(codePageBefore, legacyCodePage(fileLang())) != 0)
            rewriteLegacyValues(codePageBefore);
    }
}

template <class F>
void KeyValueTable::forEachLine(F&& f) const {
    const std::string_view text = bytesView(m_content);
    auto set = m_setLines.begin();
    walkLines(text, [&](size_t b, size_t e, size_t) {
        if (set != m_setLines.end() && size_t(set->first) == b) {
            f(bytesView(set->second));
            ++set;
        } else {
            f(text.substr(b, e - b));
        }
        return true;
    });
    if (m_padded)
        f(set != m_setLines.end() ? bytesView(set->second) : std::string_view());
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
    auto set = m_setLines.begin();
    for (; set != m_setLines.end() && size_t(set->first) < text.size(); ++set) {
        const size_t b = size_t(set->first);
        sink(text.substr(pos, b - pos));
        line(bytesView(set->second));
        pos = b;
        while (pos < text.size() && !isBreak(text[pos]))
            ++pos;
        pos = std::min(pos + 2, text.size());
    }
    sink(text.substr(pos));
    if (m_lastOpen && pos < text.size())
        sink(std::string_view("\r\n", 2));
    if (m_padded)
        line(set != m_setLines.end() ? bytesView(set->second) : std::string_view());
    for (const auto& [key, value] : m_added) {
        line(bytesView(key));
        line(bytesView(value));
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

bool KeyValueTable::replaceFile(const QString& path) const { return saveFileWhole(path, bytes()); }

QString storableLine(const QString& text) { return decodeLine(bytesView(withoutLineBreaks(text).toUtf8())); }

std::optional<KeyValueFile> readKeyValueFile(const QString& path) {
    QByteArray bytes;
    if (readRegularFile(path, bytes) != ReadOutcome::Read)
        return std::nullopt;
    const KeyValueTable table(std::move(bytes));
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
