// Text rules of the calculation service: header value encoding, decoding of percent-encoded replies,
// value and date normalisation, language codes and the password strength count.
#pragma once
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTime>
#include <optional>
#include <stdexcept>

/// A reply that completed but is not what the operation expects (not JSON, a member missing or of
/// the wrong kind, a number that is none).
class BadReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The most of a service message that is shown, in characters: laying out more would stall the window.
inline constexpr qsizetype kMaxShownMessageChars = 16384;
/// @p text when it has at most @p maxChars characters (code points, platform::charCount); else its
/// longest start of at most @p maxChars characters that ends between whole user-perceived characters
/// (platform::cutToChars: no mark, joined emoji, flag or CR LF split) followed by "…".
QString CutServiceText(const QString& text, qsizetype maxChars);

/// URI-parameter encoding of a header value: controls and blanks, characters above code 128 and
/// * < > # % " { } | \ ^ [ ] ` become "%XX" per UTF-8 byte; every other character is copied.
QString EncodeUriParam(const QString& text);

/// The one cleaning of every text taken from a service reply before it is stored, shown or sent on:
/// control characters (C0, DEL, C1) are dropped, tab kept, CR and LF kept when @p keepLineBreaks.
/// They would show as boxes, a NUL cuts a text short in the reports and a header holding one cannot
/// be sent. Without @p keepLineBreaks the text is one line: every line break of any kind
/// (platform::isLineBreak) first becomes one blank, as platform::oneLine makes it.
QString CleanServiceText(const QString& text, bool keepLineBreaks);
/// CutServiceText(CleanServiceText(@p text, false), @p maxChars), cleaning no more of @p text than is
/// shown: a one-line text of any length is ready at once.
QString CleanServiceLineCut(const QString& text, qsizetype maxChars);
/// The most of a one-line reply text (the balance) that is shown, in characters.
inline constexpr qsizetype kMaxShownLineChars = 64;

/// Decodes a percent-encoded UTF-8 text of the service: "%XX" is one byte, "%uXXXX" one UTF-16 unit,
/// every other character stands for itself (a plus sign too). A sequence cut short is kept as it is.
/// The result is cleaned (CleanServiceText) with its line breaks kept.
QString DecodeServiceText(const QString& text);
/// CutServiceText(DecodeServiceText(@p text), @p maxChars), decoding no more of @p text than it needs:
/// the time it takes stays bounded however long the text is.
QString DecodeServiceTextCut(const QString& text, qsizetype maxChars);
/// platform::cutToChars(DecodeServiceText(@p text), @p maxChars), decoding no more than it needs: a text
/// kept whole up to a field's limit, cut between whole characters with nothing added.
QString DecodeServiceTextTo(const QString& text, qsizetype maxChars);
/// DecodeServiceText for a name (one line): each line break becomes one blank (CleanServiceText).
QString DecodeServiceName(const QString& text);

/// Every character of @p usStr that is no digit becomes @p simb; a minus sign is kept.
QString ReplaceNotCifraToSimb(const QString& usStr, QChar simb);

/// A copy of @p text with every @p simb replaced by the whole of @p str.
QString ReplaceSimbToStr(QChar simb, const QString& str, const QString& text);

/// Rebuilds a day-first service date with a two-digit year (5/3/26) as month/day/year (03/05/2026);
/// only complete when the locale's date separator is "/".
QString ReplaceDecSeparStrDate(const QString& usStr);

/// Service code of the interface language @p lang ("EN" for every index without its own code).
QString GetLangCode(int lang);
/// The code of the current interface language.
QString GetLangCode();

/// The login cookie: the first "Set-Cookie" value with every "; HttpOnly" removed; nothing when that
/// value holds a control character (C0, DEL, C1), which must not be sent back as a header.
std::optional<QString> TokenFromSetCookie(const QByteArray& setCookieHeader);

/// Adjacent character pairs of @p password that are equal or one code apart.
int PasswordStrengthCount(const QString& password);
/// The "very simple password" warning: the count above exceeds half the length.
bool PasswordTooSimple(const QString& password);

/// A day-first service date (day, month, year; any non-digit separates; two-digit years are 20xx).
std::optional<QDate> ParseServiceDate(const QString& text);
/// A service time (hours, minutes and optional seconds; any non-digit separates).
std::optional<QTime> ParseServiceTime(const QString& text);

/// A reply member read as text: a string's text or a number's digits; nothing for other JSON types.
/// The text is raw: what is kept of it goes through CleanServiceText or DecodeServiceText first.
std::optional<QString> JsonMemberText(const QJsonValue& value);

// Readers of reply members; each throws BadReplyError naming the member
// when the reply is not as the service describes it.

/// Member @p name of @p o read by JsonMemberText, raw: for a number, read by its own rules and never
/// kept as text (a control character inside it is no digit, so the number is refused or separated).
QString RequiredRawText(const QJsonObject& o, const char* name);
/// Member @p name of @p o read by JsonMemberText and cleaned as one line (CleanServiceText).
QString RequiredMemberText(const QJsonObject& o, const char* name);
/// Member @p name of @p o, a percent-encoded text, decoded by DecodeServiceText.
QString RequiredEncodedText(const QJsonObject& o, const char* name);
/// A whole number (QString::toInt's rules: a sign and blanks around the digits are accepted) read
/// from @p text of member @p name.
int ReplyWholeNumber(const QString& text, const char* name);
/// Member @p name of @p o (raw) read as a whole number.
int RequiredMemberInt(const QJsonObject& o, const char* name);
/// Member @p name of @p o, which must be an array.
QJsonArray RequiredMemberArray(const QJsonObject& o, const char* name);
/// An item of a reply array, which must be an object.
QJsonObject ReplyItemObject(const QJsonValue& item);
