// The interface text table of all languages: LangMess[language][slot].
#pragma once
#include <QString>

inline constexpr int kLangRows = 25;
inline constexpr int kLangSlots = 201;

extern QString LangMess[kLangRows][kLangSlots];
/// Current interface language index (1..24; 10 English). 0 until the start-up choice.
extern int CurLang;

/// Text of @p slot in the current language; empty for a slot or language out of range.
QString Mess(int slot);
/// Text of @p slot in language @p lang; empty when out of range.
QString MessIn(int lang, int slot);
