/*
 * Fills the per-language indicator names and group headings and sets the report variant, each
 * language from its own data file through FillNameRow. A constant table per language index gives
 * the report variant and how many headings to copy; the name routines and InitParFor only pick the
 * index. InitData builds the interface texts first, then runs every name routine but Greek's, then
 * writes the generic unit suffixes and the display formats. A later change of language goes
 * through LoadLanguageCatalogue, which refreshes one name row and the units.
 */
#include "catalogue/Catalogue.h"

#include "catalogue/GroupLayouts.h"
#include "catalogue/Indicators.h"
#include "lang/LangFiles.h"
#include "lang/LangFill.h"
#include "lang/LangMess.h"

// Every FillNameRow overwrites it, so it holds the report variant of the last language that was
// filled.
int PrintType = 0;

namespace {

// lastHeading bounds the heading copy in FillNameRow: 19 or 20 for most languages, 25 for language
// 20, and 0 where no headings are copied at all.
struct TLanguageCatalogue {
    int printType;
    int lastHeading;
};

// By language index 0..24; rows 0, 13 and 14 have no language.
constexpr TLanguageCatalogue kLanguages[25] = {
    {0, 0},                                                      // 0
    {0, 19}, {0, 19}, {1, 19}, {1, 19}, {1, 19}, {1, 20},        // 1..6
    {1, 19}, {1, 19}, {1, 20}, {1, 20}, {0, 19}, {1, 20},        // 7..12
    {0, 0},  {0, 0},                                             // 13, 14
    {1, 20}, {0, 19}, {0, 19}, {0, 19}, {1, 20}, {1, 25},        // 15..20
    {0, 20}, {1, 19}, {0, 20}, {0, 0},                           // 21..24
};

void fillFromFile(int lang) { FillNameRow(lang, LangFile(lang)); }

} // namespace

int LanguagePrintType(int lang) { return IsLanguageIndex(lang) ? kLanguages[lang].printType : 0; }
int LanguageLastHeading(int lang) { return IsLanguageIndex(lang) ? kLanguages[lang].lastHeading : 0; }

void FillNameRow(int lang, const TLangFile& file) {
    if (!IsLanguageIndex(lang))
        return;
    TIndicatorTexts& names = ParName[size_t(lang)];
    for (int n = 1; n <= kIndicatorCount; ++n)
        names[size_t(n)] = file.names.value(n);
    for (int h = 1; h <= kLanguages[lang].lastHeading; ++h)
        ParGroupHead[size_t(lang)][size_t(h)] = file.heads.value(h);
    // Set after the names; InitParJP runs last in InitData, so afterwards this holds row 23's
    // value, 0.
    PrintType = kLanguages[lang].printType;
}

void InitParRU() { fillFromFile(1); }
void InitParUKR() { fillFromFile(2); }
void InitParSLO() { fillFromFile(3); }
void InitParCZ() { fillFromFile(4); }
void InitParHU() { fillFromFile(5); }
void InitParITA() { fillFromFile(6); }
void InitParGEM() { fillFromFile(7); }
void InitParSLOV() { fillFromFile(8); }
void InitParRO() { fillFromFile(9); }
void InitParEN() { fillFromFile(10); }
void InitParPOL() { fillFromFile(11); }
void InitParSPA() { fillFromFile(12); }
void InitParBG() { fillFromFile(15); }
void InitParCHI() { fillFromFile(16); }
void InitParTRK() { fillFromFile(17); }
void InitParVIET() { fillFromFile(18); }
void InitParSPA_EU() { fillFromFile(19); }
void InitParSPAChile() { fillFromFile(20); }
void InitParSrpski() { fillFromFile(21); }
void InitParHrvatski() { fillFromFile(22); }
void InitParJP() { fillFromFile(23); }
void InitParGreec() { fillFromFile(24); }

void InitParFor(int lang) { fillFromFile(IsLanguageIndex(lang) ? lang : kLangEnglish); }

void InitData() {
    InitAllLangMess();

    // Greek is left out: its row is filled when Greek is put in force.
    InitParRU();
    InitParUKR();
    InitParEN();
    InitParHU();
    InitParCZ();
    InitParBG();
    InitParCHI();
    InitParSLO();
    InitParSLOV();
    InitParITA();
    InitParPOL();
    InitParRO();
    InitParGEM();
    InitParSPA();
    InitParSPA_EU();
    InitParTRK();
    InitParVIET();
    InitParSPAChile();
    InitParSrpski();
    InitParHrvatski();
    InitParJP();

    InitUnits(0); // generic suffixes: any language but 16 and 20
    FillParFormat();
}

void LoadLanguageCatalogue(int lang) {
    // Names come first, then units; InitUnits(20) leaves the SI row as the previous call wrote it.
    InitParFor(lang);
    InitUnits(lang);
}
