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

/// URI-parameter encoding of a header value: controls and blanks, characters above code 128 and
/// * < > # % " { } | \ ^ [ ] ` become "%XX" per UTF-8 byte; every other character is copied.
QString EncodeUriParam(const QString& text);

/// Decodes a percent-encoded UTF-8 text of the service: "%XX" is one byte, "%uXXXX" one UTF-16 unit,
/// every other character stands for itself (a plus sign too). A sequence cut short is kept as it is.
/// Control characters other than tab and line breaks are dropped from the result: they are stored and
/// shown, and a NUL would cut the text short in the reports.
QString DecodeServiceText(const QString& text);
/// DecodeServiceText for a name (one line): line breaks are dropped as well.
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

/// The login cookie: the first "Set-Cookie" value with every "; HttpOnly" removed.
QString TokenFromSetCookie(const QByteArray& setCookieHeader);

/// Adjacent character pairs of @p password that are equal or one code apart.
int PasswordStrengthCount(const QString& password);
/// The "very simple password" warning: the count above exceeds half the length.
bool PasswordTooSimple(const QString& password);

/// A day-first service date (day, month, year; any non-digit separates; two-digit years are 20xx).
std::optional<QDate> ParseServiceDate(const QString& text);
/// A service time (hours, minutes and optional seconds; any non-digit separates).
std::optional<QTime> ParseServiceTime(const QString& text);

/// A reply member read as text: a string's text or a number's digits; nothing for other JSON types.
std::optional<QString> JsonMemberText(const QJsonValue& value);

// Readers of reply members; each throws BadReplyError (service/ServiceClient.h) naming the member
// when the reply is not as the service describes it.

/// Member @p name of @p o read by JsonMemberText.
QString RequiredMemberText(const QJsonObject& o, const char* name);
/// A whole number (QString::toInt's rules: a sign and blanks around the digits are accepted) read
/// from @p text of member @p name.
int ReplyWholeNumber(const QString& text, const char* name);
/// Member @p name of @p o read as a whole number.
int RequiredMemberInt(const QJsonObject& o, const char* name);
/// Member @p name of @p o, which must be an array.
QJsonArray RequiredMemberArray(const QJsonObject& o, const char* name);
/// An item of a reply array, which must be an object.
QJsonObject ReplyItemObject(const QJsonValue& item);
