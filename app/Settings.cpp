#include "app/Settings.h"

#include "platform/FileAttributes.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <optional>
#include <string_view>

QString SettingsFilePath() { return platform::programFile(QString::fromLatin1(kSettingsFileName)); }

namespace {
// Whole numbers as the platform reads them: optional blanks and sign, decimal digits (or $hex).
int wholeNumber(const QString& value) {
    const QString t = value.trimmed();
    bool ok = false;
    int n = 0;
    if (t.startsWith(QLatin1Char('$')))
        n = t.mid(1).toInt(&ok, 16);
    else
        n = t.toInt(&ok, 10);
    return ok ? n : -1000;
}

// The common case, an optional sign and up to nine digits, without building a text; nothing otherwise.
std::optional<int> plainWholeNumber(std::string_view v) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!v.empty() && blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && blank(v.back()))
        v.remove_suffix(1);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || v.size() > 9)
        return std::nullopt;
    int n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}
} // namespace

SettingsBatch::SettingsBatch() {
    QFile f(SettingsFilePath());
    if (f.open(QIODevice::ReadOnly))
        m_table = platform::KeyValueTable(f.readAll());
    else
        m_readable = !f.exists();
}

int SettingsBatch::ReadIniPar(const QString& Name) const {
    const auto bytes = platform::withUtf8(Name, [&](std::string_view key) { return m_table.valueBytes(key); });
    if (!bytes)
        return -1000;
    if (const auto n = plainWholeNumber(*bytes))
        return *n;
    return wholeNumber(*m_table.value(Name));
}

QString SettingsBatch::ReadIniStrPar(const QString& Name) const { return m_table.value(Name).value_or(QString()); }

bool SettingsBatch::WriteIniPar(const QString& Name, const QString& Value) {
    if (!m_readable || !m_table.setValue(Name, Value))
        return false;
    m_changed = true;
    return true;
}

bool SettingsBatch::commit() {
    if (!m_readable)
        return false;
    if (!m_changed)
        return true;
    const QString path = SettingsFilePath();
    platform::resetAttributes(path);
    const bool ok = m_table.replaceFile(path);
    platform::setReadOnly(path, true);
    m_changed = false;
    return ok;
}

int ReadIniPar(const QString& Name) { return SettingsBatch().ReadIniPar(Name); }

QString ReadIniStrPar(const QString& Name) { return SettingsBatch().ReadIniStrPar(Name); }

bool WriteIniPar(const QString& Name, const QString& Value) {
    SettingsBatch batch;
    return batch.WriteIniPar(Name, Value) && batch.commit();
}

bool IniBool(const QString& text) {
    // The platform's boolean texts: "True"/"False" in any case, or a number (non-zero is true).
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok && n != 0;
}
