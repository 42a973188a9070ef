// The language data files compiled into the program: one JSON file per language row,
// ":/lang/lang_<row>.json" = {"row": <row>, "mess": {slot: text}, "names": {indicator: name},
// "heads": {heading: text}}, UTF-8. A language may be missing or incomplete; readers then see empty texts.
#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

/// One language's texts as read from its data file.
struct TLangFile {
    bool present = false;        ///< a file for the row was found and accepted
    QMap<int, QString> mess;     ///< interface text slot 0..181 -> text
    QMap<int, QString> names;    ///< indicator number 1..140 -> name (an unnamed indicator is absent)
    QMap<int, QString> heads;    ///< group heading number 1..25 -> text
    QStringList problems;        ///< entries that were skipped and why (empty for a clean file)
};

/// Parses the content of the file of language row @p row. Never throws: a document that is not a JSON
/// object, or whose "row" is not @p row, gives present == false; entries with a key out of range or a
/// value that is not a text are skipped and named in problems.
TLangFile ParseLangFile(const QByteArray& json, int row);

/// Resource path of the file of language row @p row.
QString LangFilePath(int row);

/// The parsed file of language row @p row, read once and kept; an empty record (present == false)
/// for a row without a file, a rejected file or a row outside 0..24. Problems are logged once.
const TLangFile& LangFile(int row);

/// Rows 0..24 for which a data file is compiled in, ascending.
QList<int> LangFileRows();
