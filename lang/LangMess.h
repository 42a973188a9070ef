// The interface text table of all languages: LangMess[language][slot].
#pragma once
#include <QString>

inline constexpr int kLangRows = 25;
inline constexpr int kLangSlots = 201;
/// Slots 0..181 carry texts; 182..200 stay empty in every row.
inline constexpr int kLangUsedSlots = 182;
/// The language of the program's own defaults and the fallback of every language choice.
inline constexpr int kLangEnglish = 10;

/// Row = language index 0..24 (rows 0, 13 and 14 stay empty), column = slot 0..200.
/// Prefer Mess()/MessIn() to reading the array, they never index out of bounds.
extern QString LangMess[kLangRows][kLangSlots];
/// Current interface language index (1..12, 15..24; 10 English). 0 until the start-up choice.
extern int CurLang;

/// Text of @p slot in the current language; empty for a slot or language out of range.
QString Mess(int slot);
/// Text of @p slot in language @p lang; empty when out of range.
QString MessIn(int lang, int slot);

/// True for the 22 language indices that have a language of their own (1..12 and 15..24).
bool IsLanguageIndex(int lang);
