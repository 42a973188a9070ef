// Files of alternating key and value lines: the settings file and the installation file.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
struct KeyValueFile {
    QStringList lines;
    bool hasBom = false; // a byte-order mark is kept on rewrite
};

/// Reads all lines (CR LF, LF or CR endings; as KeyValueTable reads them, BOM remembered). Empty when
/// missing or unreadable, or when no regular file is at the name (readRegularFile).
std::optional<KeyValueFile> readKeyValueFile(const QString& path);
/// Replaces @p path by @p bytes through a synced temporary file in the same folder, so that the file
/// holds either its old or its new content whole at any moment.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes);

/// Index of the key line of @p key: key lines are 0, 2, 4, ...; exact, case-sensitive; -1 when absent.
int findKeyLine(const QStringList& lines, const QString& key);
/// Value line of @p key, or nothing when the key is absent or its line is the last one.
std::optional<QString> lookupValue(const QStringList& lines, const QString& key);

/// The bytes of @p b, embedded NULs included (an implicit conversion would stop at the first).
inline std::string_view bytesView(const QByteArray& b) { return {b.constData(), size_t(b.size())}; }

/// @p text as a line holds it and reads it back: each line break (CR LF, CR or LF) becomes one blank,
/// and what UTF-8 cannot carry becomes U+FFFD.
QString storableLine(const QString& text);

/// Calls @p f with @p text as UTF-8; short ASCII texts, as keys are, are converted on the stack.
template <class F>
auto withUtf8(const QString& text, F&& f) {
    constexpr qsizetype kShort = 128;
    if (text.size() <= kShort) {
        char buf[kShort];
        const auto* u = text.utf16();
        qsizetype i = 0;
        for (; i < text.size() && u[i] < 0x80; ++i)
            buf[i] = char(u[i]);
        if (i == text.size())
            return f(std::string_view(buf, size_t(i)));
    }
    const QByteArray bytes = text.toUtf8();
    return f(bytesView(bytes));
}

/// The code page a file of an earlier installation used for the interface language @p lang (the
/// settings key `Lang`): Cyrillic, Central European, Western, Greek, Turkish, Vietnamese, Chinese GBK or
/// Japanese Shift-JIS; Western for an index without a language.
const char* legacyCodePage(int lang);

/// Whether a line's bytes read as UTF-8: valid UTF-8, or valid UTF-8 holding a character beyond ASCII
/// up to an incomplete last sequence (what a write cut short leaves; that end reads as U+FFFD).
bool readsAsUtf8(QByteArrayView bytes);

/// The content of a key/value file taken once: lookups go through an index of the key lines, and
/// writes change this copy exactly as reading, setting one value and rewriting the file would.
/// The bytes read stay as they are, whatever they hold, and lines not set since are written back
/// unchanged; values set since are kept beside them, as UTF-8. A line that is valid UTF-8 reads as
/// UTF-8 (readsAsUtf8), any other in the code page of the language the file's `Lang` line names
/// (legacyCodePage); a write that changes that code page writes such values as UTF-8 first.
class KeyValueTable {
public:
    KeyValueTable() = default;
    /// From the raw bytes of a file (CR LF, LF or CR endings, a leading UTF-8 BOM remembered).
    explicit KeyValueTable(QByteArray content);
    // A copy shares the bytes read and the index over them (neither changes after reading), not the
    // values set since; copies are not for two threads at once.
    KeyValueTable(const KeyValueTable&) = default;
    KeyValueTable& operator=(const KeyValueTable&) = default;
    KeyValueTable(KeyValueTable&&) = default;
    KeyValueTable& operator=(KeyValueTable&&) = default;

    /// Value line of @p key by the lookup rule of findKeyLine; nothing when absent or the key line is last.
    std::optional<QString> value(const QString& key) const;
    /// The same as the bytes of the line (UTF-8 for a value set); valid until the next setValue.
    std::optional<std::string_view> valueBytes(std::string_view key) const;
    /// valueBytes of each of @p keys, in their order. Before the index is built, one walk over the key
    /// lines finds them all; keys that stand in the file in the order asked cost one comparison each.
    std::vector<std::optional<std::string_view>> valuesBytes(const std::vector<std::string_view>& keys) const;
    /// The text of one line's bytes, read as value() reads it.
    QString lineText(std::string_view line) const;
    /// Sets @p key to storableLine(@p value). A last key line without its value line first gets an empty
    /// one, so the lines stay whole pairs; then the line after the key's line is replaced, or the key and
    /// its value are appended. False, with nothing changed, for a key that no line can hold.
    bool setValue(const QString& key, const QString& value);
    /// Whether setValue takes @p key.
    bool canStore(const QString& key) const;
    /// setValue of each pair in turn (pairs whose key cannot be stored change nothing); the keys are
    /// found as valuesBytes finds them, in one walk over the lines.
    void setValues(const std::vector<std::pair<QString, QString>>& writes);

    QStringList lines() const;
    bool hasBom() const { return m_bom; }
    /// The file content: every line ended by CR LF, behind a BOM when the file had one (or when the
    /// first line itself starts with U+FEFF, which would otherwise be taken for one).
    QByteArray bytes() const;
    /// Replaces the content of @p path by bytes() with saveFileWhole (read-only afterwards).
    bool replaceFile(const QString& path) const;

private:
    std::optional<qsizetype> findBaseKey(std::string_view key) const; // offset of its first key line
    std::optional<std::string_view> valueAt(qsizetype valueStart) const;
    std::optional<std::string_view> addedValue(std::string_view key) const; // of a key no line held
    // Where the first key line of each of @p keys starts, -1 when no line holds it.
    std::vector<qsizetype> firstKeyLines(const std::vector<std::string_view>& keys) const;
    void buildIndex() const;
    int fileLang() const; // the value of the file's `Lang` line, 0 without one
    void rewriteLegacyValues(const char* codePage); // value lines not UTF-8, as UTF-8 of their text

    template <class F>
    void forEachLine(F&& f) const;
    template <class Sink>
    void writeOut(Sink&& sink) const;

    QByteArray m_content;    // the file's bytes as read, BOM removed
    qsizetype m_lineCount = 0;
    bool m_crlfOnly = true;  // every line break of m_content is CR LF
    bool m_lastOpen = false; // its last line has no line break
    bool m_bom = false;
    bool m_tooLong = false;

    // Values set since: by where the value line they replace starts (the content's end for the empty
    // value line a last key line gets), then keys that no line held.
    bool m_padded = false;
    std::map<qsizetype, QByteArray> m_setLines;
    std::vector<std::pair<QByteArray, QByteArray>> m_added;
    QHash<QByteArray, size_t> m_addedIndex;

    // Open-addressing index of first key lines (see slotOf), built on demand.
    struct Index {
        std::vector<quint64> entries;
        bool built = false;
    };
    std::shared_ptr<Index> m_index = std::make_shared<Index>();
    mutable int m_scans = 0;
    static constexpr int kScansBeforeIndex = 3;
    static constexpr qsizetype kScanSizeLimit = 64 * 1024;
};
} // namespace platform
