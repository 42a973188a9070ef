/*
 * Holds the global text table and the current language, with lookups that check both indices and
 * return an empty text when either is out of range.
 */
#include "lang/LangMess.h"

QString LangMess[kLangRows][kLangSlots];
int CurLang = 0;

QString MessIn(int lang, int slot) {
    if (lang < 0 || lang >= kLangRows || slot < 0 || slot >= kLangSlots)
        return {};
    return LangMess[lang][slot];
}

QString Mess(int slot) { return MessIn(CurLang, slot); }

bool IsLanguageIndex(int lang) { return lang >= 1 && lang <= 24 && lang != 13 && lang != 14; }
