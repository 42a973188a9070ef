#include "app/Settings.h"

#include "platform/DialogService.h"
#include "platform/ProgramFolder.h"
#include "platform/WholeFileSave.h"

#include <optional>
#include <string_view>

QString SettingsFilePath() {
    static const QString name = QString::fromLatin1(kSettingsFileName);
    return platform::programFile(name);
}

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

namespace {
// The reading that batches share while a SettingsReadScope lives.
struct SharedReading {
    int scopes = 0;
    std::shared_ptr<platform::KeyValueTable> table;
    bool readable = true;
};
SharedReading& sharedReading() {
    static SharedReading s;
    return s;
}
} // namespace

SettingsReadScope::SettingsReadScope() { ++sharedReading().scopes; }

SettingsReadScope::~SettingsReadScope() {
    SharedReading& s = sharedReading();
    if (--s.scopes == 0)
        s.table.reset();
}

SettingsBatch::SettingsBatch() {
    SharedReading& shared = sharedReading();
    if (shared.scopes > 0 && shared.table) {
        m_table = shared.table;
        m_readable = shared.readable;
        return;
    }
    const QString path = SettingsFilePath();
    // A save cut short by a kill or a power loss is mended before the file is read.
    platform::recoverInterruptedSave(path);
    QByteArray content;
    const platform::ReadOutcome read = platform::readFileWhole(path, content);
    if (read == platform::ReadOutcome::Read) {
        m_table = std::make_shared<platform::KeyValueTable>(std::move(content));
    } else {
        m_table = std::make_shared<platform::KeyValueTable>();
        m_readable = read == platform::ReadOutcome::Missing;
    }
    if (shared.scopes > 0) {
        shared.table = m_table;
        shared.readable = m_readable;
    } else {
        m_ownTable = true;
    }
}

int SettingsBatch::ReadIniPar(const QString& Name) const {
    applyPending();
    return platform::withUtf8(Name, [&](std::string_view key) { return wholeNumberOf(key, m_table->valueBytes(key)); });
}

std::vector<int> SettingsBatch::ReadIniPars(const std::vector<std::string_view>& Names) const {
    applyPending();
    const auto values = m_table->valuesBytes(Names);
    std::vector<int> out(Names.size());
    for (size_t i = 0; i < Names.size(); ++i)
        out[i] = wholeNumberOf(Names[i], values[i]);
    return out;
}

int SettingsBatch::wholeNumberOf(std::string_view Name, std::optional<std::string_view> bytes) const {
    if (!bytes)
        return -1000;
    if (const auto n = plainWholeNumber(*bytes))
        return *n;
    // Rare forms ($hex, long digit runs) go the way of the text.
    return wholeNumber(*m_table->value(QString::fromUtf8(Name.data(), qsizetype(Name.size()))));
}

QString SettingsBatch::ReadIniStrPar(const QString& Name) const {
    applyPending();
    return m_table->value(Name).value_or(QString());
}

void SettingsBatch::applyPending() const {
    if (m_pending.empty())
        return;
    m_table->setValues(m_pending); // the batch's own copy: writes made it so
    m_pending.clear();
}

bool SettingsBatch::WriteIniPar(const QString& Name, const QString& Value) {
    if (!m_table->canStore(Name))
        return false;
    m_changed = true;
    if (!m_readable)
        return false;
    if (!m_ownTable) {
        m_table = std::make_shared<platform::KeyValueTable>(*m_table);
        m_ownTable = true;
    }
    // Kept until the next read or the commit: then all keys are found in one walk over the file.
    m_pending.emplace_back(Name, Value);
    return true;
}

namespace {
// The operator hears once that the settings could not be saved, not at every save that follows; a
// save that works again ends that.
bool g_toldNotSaved = false;

void tellSaved(bool ok, const QString& path) {
    if (ok || g_toldNotSaved) {
        g_toldNotSaved = !ok;
        return;
    }
    g_toldNotSaved = true;
    // No text of the interface table says it; like the database messages, it is said in English.
    platform::dialogs().warningDialog(QStringLiteral("The settings could not be saved: %1").arg(path));
}
} // namespace

bool SettingsBatch::commit() {
    if (!m_changed)
        return m_readable;
    m_changed = false;
    const QString path = SettingsFilePath();
    bool ok = false;
    if (m_readable) {
        applyPending();
        ok = m_table->replaceFile(path);
        SharedReading& shared = sharedReading();
        if (shared.scopes > 0) {
            // What the file now holds; after a failed write, whatever it holds is read again.
            shared.table = ok ? m_table : nullptr;
            shared.readable = true;
            m_ownTable = false;
        }
    }
    tellSaved(ok, path);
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
