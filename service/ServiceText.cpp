/*
 * Converts text between the forms the calculation service sends and the forms the program keeps.
 * It covers percent-encoding of header values, decoding of percent-encoded replies, removal of
 * control characters, cuts to a shown length, date and time parsing, and the readers that pull
 * members out of a JSON reply. Decoding first collects bytes and turns them into text once, then
 * cleans the result. The cut variants decode or clean only a growing start of a long text until it
 * yields enough characters. The member readers raise BadReplyError when a member is missing or of
 * the wrong kind.
 */
#include "service/ServiceText.h"

#include "lang/LangMess.h"
#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

namespace {
// Gives 0 to 15 for a hex digit of either case, so 'C' gives 12; any other character gives -1,
// which callers read as "no code here".
int hexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Value of @p count hex digits at @p pos, or -1 when the text is shorter or holds another character.
int hexAt(const QString& text, qsizetype pos, int count) {
    // This check comes before any read, so a code cut short at the end ("%4") gives -1 instead of
    // reading past the text.
    if (pos + count > text.size())
        return -1;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const int h = hexValue(text.at(pos + i));
        if (h < 0)
            return -1;
        // Digits accumulate most significant first: "4A" gives 4*16 + 10 = 74.
        v = v * 16 + h;
    }
    return v;
}

// Appends the one to four UTF-8 bytes of a code point, so "%u" codes join the same byte stream as
// "%XX" bytes.
void appendCodePoint(QByteArray& out, char32_t cp) { out += QString::fromUcs4(&cp, 1).toUtf8(); }

// Digit groups of a text: every run of ASCII digits, in order.
QStringList digitGroups(const QString& text) {
    QStringList groups;
    QString cur;
    // For example, "05.03.26" gives "05", "03", "26", and a text without digits gives an empty
    // list.
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            cur += c;
        } else if (!cur.isEmpty()) {
            groups << cur;
            cur.clear();
        }
    }
    // The last run has no separator after it, so it is added here.
    if (!cur.isEmpty())
        groups << cur;
    return groups;
}
} // namespace

// Works on code points from toUcs4, so a character outside the basic plane is encoded as its four
// UTF-8 bytes, not as two halves. A blank gives "%20", "é" gives "%C3%A9", and a letter is copied.
QString EncodeUriParam(const QString& text) {
    static const QString specials = QStringLiteral("*<>#%\"{}|\\^[]`");
    QString out;
    const QList<uint> points = text.toUcs4();
    for (uint cp : points) {
        const bool encode = cp <= 32 || cp > 128 || (cp < 128 && specials.contains(QChar(char16_t(cp))));
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        if (!encode) {
            out += ch;
            continue;
        }
        // Each byte becomes "%" and two hex digits, zero-padded and uppercased, so byte 10 gives
        // "%0A".
        for (unsigned char b : ch.toUtf8())
            out += QStringLiteral("%%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace {
// Gathers bytes rather than characters, so a character sent as several byte codes, such as
// "%C3%A9", becomes one "é" when the array is read as UTF-8 at the end. Plain characters join the
// same stream as their own UTF-8 bytes.
QString decodeBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 1 < text.size() && (text.at(i + 1) == QLatin1Char('u') || text.at(i + 1) == QLatin1Char('U'))) {
                const int unit = hexAt(text, i + 2, 4);
                if (unit >= 0) {
                    // This leaves i on the code's last hex digit, and the loop's ++i moves past
                    // it. For "%uD83D%uDE00" at i = 0, i becomes 5 and the second "%u" is found at
                    // 6. Its digits are read at 8 to 11, i ends at 11, and the pair gives U+1F600.
                    i += 5;
                    char32_t cp = char32_t(unit);
                    // A surrogate pair arrives as two units; join them into one character.
                    if (QChar::isHighSurrogate(cp) && text.mid(i + 1, 2).compare(QLatin1String("%u"), Qt::CaseInsensitive) == 0) {
                        const int low = hexAt(text, i + 3, 4);
                        if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
                            cp = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
                            i += 6;
                        }
                    }
                    // A high unit without its low partner, or a low unit alone, cannot be written
                    // as UTF-8, so it becomes U+FFFD.
                    if (QChar::isSurrogate(cp))
                        cp = QChar::ReplacementCharacter;
                    appendCodePoint(bytes, cp);
                    continue;
                }
            } else {
                // Two hex digits make one raw byte. It may be part of a multi-byte character that
                // later codes complete.
                const int b = hexAt(text, i + 1, 2);
                if (b >= 0) {
                    bytes += char(b);
                    i += 2;
                    continue;
                }
            }
            // A "%" that starts no valid code is kept as a byte, and the characters after it are
            // read as plain text, so "%2" at the end stays "%2".
            bytes += '%';
            continue;
        }
        if (c.unicode() < 128)
            bytes += char(c.unicode());
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            bytes += text.sliced(i++, 2).toUtf8(); // a character outside the basic plane, whole
        else
            bytes += QString(c).toUtf8(); // already a character of the JSON text
    }
    // The bytes are read as UTF-8 only here. A control such as "%00" survives this step and is
    // dropped by the CleanServiceText that both callers apply.
    return QString::fromUtf8(bytes);
}
} // namespace

namespace {
// Tests for the Cc category, which includes tab, CR and LF; callers that keep those exempt them
// explicitly.
bool isControl(QChar c) { return c.category() == QChar::Other_Control; }
} // namespace

QString CleanServiceText(const QString& text, bool keepLineBreaks) {
    // line is filled only in one-line mode, and from refers to whichever text is filtered. For
    // "a\r\nb\x01", keeping breaks gives "a\r\nb"; otherwise it gives "a b".
    const QString line = keepLineBreaks ? QString() : platform::oneLine(text);
    const QString& from = keepLineBreaks ? text : line;
    QString out;
    out.reserve(from.size());
    for (QChar c : from) {
        if (isControl(c) && c != QLatin1Char('\t') &&
            !(keepLineBreaks && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))))
            continue;
        out += c;
    }
    return out;
}

// Example with maxChars 64: the first try cleans 67 UTF-16 units, the fewest that can hold 67
// characters. If they clean to more than 66 characters, that start is cut. Otherwise 134, 268 and
// so on are tried.
QString CleanServiceLineCut(const QString& text, qsizetype maxChars) {
    // A cleaned prefix is the beginning of the cleaned whole up to its last character (a CR alone and a
    // CR LF both become one blank, a pair may be split): it is enough once it holds the character after
    // the cut and one more.
    for (qsizetype n = maxChars + 3;; n *= 2) {
        // Once the doubled length reaches the whole text, the whole is cleaned, so the loop always
        // ends.
        if (n >= text.size())
            return CutServiceText(CleanServiceText(text, false), maxChars);
        const QString part = CleanServiceText(text.left(n), false);
        if (platform::charCount(part) > maxChars + 2)
            return CutServiceText(part, maxChars);
    }
}

QString CutServiceText(const QString& text, qsizetype maxChars) {
    // With maxChars 3, "abcdef" gives "abc…" and "abc" is returned unchanged, so a result never
    // exceeds maxChars + 1 characters.
    if (platform::charCount(text) <= maxChars)
        return text;
    return platform::cutToChars(text, maxChars) + QChar(0x2026);
}

// Decodes before cleaning, so controls produced by codes are filtered too: "%0D%0A" stays a line
// break and "%01" is dropped.
QString DecodeServiceText(const QString& text) { return CleanServiceText(decodeBytes(text), true); }

namespace {
// The decoded text, or the decoding of a start of it long enough that a cut at maxChars characters is
// the same as a cut of the whole decoded text. A code is at most 12 characters long ("%uD83D%uDE00"); a start cut
// inside one spoils at most the last few characters it decodes to.
QString decodedStart(const QString& text, qsizetype maxChars) {
    constexpr qsizetype kCodeLength = 12;
    constexpr qsizetype kMargin = 4;
    // With maxChars 64, the first try decodes up to 12 * 69 = 828 units. If no more than 68
    // characters come out, 1656, 3312 and so on are tried until the whole text is reached.
    for (qsizetype n = kCodeLength * (maxChars + kMargin + 1);; n *= 2) {
        if (n >= text.size())
            return DecodeServiceText(text);
        qsizetype end = n;
        // A "%" within the last 12 units may start a code that runs past end, so the start is
        // ended before it. With end 828 and the last "%" at 820 (> 816), only 820 units are
        // decoded; when no "%" is found, end stays.
        const qsizetype percent = text.lastIndexOf(QLatin1Char('%'), end - 1);
        if (percent > end - kCodeLength)
            end = percent;
        QString part = DecodeServiceText(text.left(end));
        // The start is returned uncut, and each caller below cuts it in its own way.
        if (platform::charCount(part) > maxChars + kMargin)
            return part;
    }
}
} // namespace

QString DecodeServiceTextCut(const QString& text, qsizetype maxChars) {
    // Adds "…" only when the decoded text exceeds maxChars characters.
    return CutServiceText(decodedStart(text, maxChars), maxChars);
}

QString DecodeServiceTextTo(const QString& text, qsizetype maxChars) {
    return platform::cutToChars(decodedStart(text, maxChars), maxChars);
}

// Uses the same decoding as DecodeServiceText but cleans as one line, so a "%0A" in a name becomes
// a blank.
QString DecodeServiceName(const QString& text) { return CleanServiceText(decodeBytes(text), false); }

// For example, "12.5" with ',' gives "12,5", and "-3 kg" with '0' gives "-3000".
QString ReplaceNotCifraToSimb(const QString& usStr, QChar simb) {
    QString out;
    out.reserve(usStr.size());
    for (QChar c : usStr) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            out += c;
        else
            out += simb;
    }
    return out;
}

QString ReplaceSimbToStr(QChar simb, const QString& str, const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == simb)
            out += str;
        else
            out += c;
    }
    return out;
}

QString ReplaceDecSeparStrDate(const QString& usStr) {
    QString s = usStr;
    const QChar sep = platform::formatSettings().DateSeparator;
    // Each non-digit becomes the locale's date separator, and the slash tests below match only
    // when that separator is "/".
    for (QChar& c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = sep;
    // Positions counted from 1; a position past the end holds no "/".
    auto slashAt = [&s](int pos) { return pos <= s.size() && s.at(pos - 1) == QLatin1Char('/'); };
    // Trace of "5/3/26": the first loop takes "5/" (a = "05", s = "3/26"), then the second takes
    // "3/" (b = "03", s = "26") and c becomes "2026", giving "03/05/2026". "15/03/26" goes through
    // the three-character branches and gives "03/15/2026".
    QString a, b, c;
    for (int i = 1; i <= 3; ++i) {
        if (slashAt(2) && s.size() >= 6) {
            a = QLatin1Char('0') + s.left(1);
            s.remove(0, 2);
        }
        if (slashAt(3) && s.size() >= 6) {
            a = s.left(2);
            s.remove(0, 3);
        }
    }
    for (int i = 1; i <= 3; ++i) {
        if (slashAt(2) && s.size() >= 4) {
            b = QLatin1Char('0') + s.left(1);
            s.remove(0, 2);
        }
        if (slashAt(3) && s.size() >= 4) {
            b = s.left(2);
            s.remove(0, 3);
        }
        // Only a remainder of exactly two characters is taken as the year, with "20" put before
        // it.
        if (s.size() == 2)
            c = QStringLiteral("20") + s;
    }
    // The parts run month, day, year, and parts not found stay empty: a text with no slash that is
    // not two characters long gives "//".
    return b + QLatin1Char('/') + a + QLatin1Char('/') + c;
}

QString GetLangCode(int lang) {
    static const char* const codes[] = {nullptr, "RU",  "UA",   "SLO",  "CZ",     "HU",       "ITA",    "GEM",
                                        "SLOV",  "RO",  "EN",   "POL",  "SPA",    "EN",       "UAE",    "BG",
                                        "CHI",   "TRK", "VIET", "SPA_EU", "SPACHILE", "Srpski", "Hrvatski", "JP"};
    // 1 gives "RU", while 10 and 13 both give "EN"; 0, negatives and anything above 23 also give
    // "EN", so the null entry at index 0 is never read.
    if (lang >= 1 && lang <= 23)
        return QString::fromLatin1(codes[lang]);
    return QStringLiteral("EN");
}

QString GetLangCode() { return GetLangCode(CurLang); }

std::optional<QString> TokenFromSetCookie(const QByteArray& setCookieHeader) {
    // Several Set-Cookie headers of one reply arrive joined by line feeds.
    const QByteArray first = setCookieHeader.split('\n').value(0);
    // Only this exact, case-sensitive attribute is removed; others, such as "; Path=/", stay in
    // the token.
    const QString token = QString::fromUtf8(first).remove(QStringLiteral("; HttpOnly"), Qt::CaseSensitive);
    // A CR left before the joining line feed is a control, so such a header gives nothing. An
    // empty header gives an empty token, not nothing.
    for (QChar c : token)
        if (isControl(c))
            return std::nullopt;
    return token;
}

int PasswordStrengthCount(const QString& password) {
    int count = 0;
    // Compares UTF-16 units. "aabc" counts aa, ab and bc for 3, "a1b2" gives 0, and texts shorter
    // than two units give 0.
    for (qsizetype i = 0; i + 1 < password.size(); ++i) {
        const int d = int(password.at(i).unicode()) - int(password.at(i + 1).unicode());
        if (d == 0 || d == 1 || d == -1)
            ++count;
    }
    return count;
}

// Compares against half the length as a real number. "aabc" gives 3 > 2, too simple; "abd" gives 1
// > 1.5, not too simple; an empty password gives 0 > 0, not too simple.
bool PasswordTooSimple(const QString& password) { return PasswordStrengthCount(password) > password.size() / 2.0; }

std::optional<QDate> ParseServiceDate(const QString& text) {
    const QStringList g = digitGroups(text);
    if (g.size() != 3 || g[0].size() > 2 || g[1].size() > 2 || (g[2].size() != 2 && g[2].size() != 4))
        return std::nullopt;
    int year = g[2].toInt();
    if (g[2].size() == 2)
        year += 2000;
    const QDate d(year, g[1].toInt(), g[0].toInt());
    // QDate rejects impossible dates such as "31.02.26".
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QTime> ParseServiceTime(const QString& text) {
    const QStringList g = digitGroups(text);
    // "9:05" gives 09:05:00 and "9:05:30" adds the seconds; "930" is one group and "24:00" fails
    // QTime's check, so both give nothing.
    if (g.size() < 2 || g.size() > 3)
        return std::nullopt;
    for (const QString& part : g)
        if (part.size() > 2)
            return std::nullopt;
    const QTime t(g[0].toInt(), g[1].toInt(), g.size() == 3 ? g[2].toInt() : 0);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QString> JsonMemberText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    // A number that QJsonValue holds as a whole number gives its integer digits, so 42 gives "42".
    // Any other number uses fixed notation with the shortest exact digits, so 2.5 gives "2.5".
    if (value.isDouble()) {
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    // Booleans, null, arrays, objects and the undefined value of an absent member give nothing.
    return std::nullopt;
}

QString RequiredRawText(const QJsonObject& o, const char* name) {
    const auto t = JsonMemberText(o.value(QLatin1String(name)));
    // An absent member and one of the wrong type are reported alike.
    if (!t)
        throw BadReplyError(std::string("reply member missing or not a text: ") + name);
    return *t;
}

QString RequiredMemberText(const QJsonObject& o, const char* name) {
    return CleanServiceText(RequiredRawText(o, name), false);
}

QString RequiredEncodedText(const QJsonObject& o, const char* name) {
    return DecodeServiceText(RequiredRawText(o, name));
}

int ReplyWholeNumber(const QString& text, const char* name) {
    bool ok = false;
    // "42" and "-7" are read, while "4.5", an empty text and values beyond int's range fail and
    // throw.
    const int v = text.toInt(&ok);
    if (!ok)
        throw BadReplyError(std::string("not a whole number: ") + name);
    return v;
}

int RequiredMemberInt(const QJsonObject& o, const char* name) {
    // Accepts a JSON number and a string of digits alike, so 7 and "7" both give 7; 7.5 becomes
    // "7.5" and throws.
    return ReplyWholeNumber(RequiredRawText(o, name), name);
}

QJsonArray RequiredMemberArray(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isArray())
        throw BadReplyError(std::string("reply member missing or not an array: ") + name);
    return v.toArray();
}

QJsonObject ReplyItemObject(const QJsonValue& item) {
    if (!item.isObject())
        throw BadReplyError("array item is not an object");
    return item.toObject();
}
