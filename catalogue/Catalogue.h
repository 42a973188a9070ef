// Indicator catalogue: start-up fill, the name routines of the languages and the report variant.
// Tables: catalogue/Indicators.h (names, units, formats), catalogue/GroupLayouts.h (layouts, headings),
// catalogue/Norms.h (norm bounds), catalogue/NumberFormat.h (number texts).
#pragma once

struct TLangFile;

/// Start-up fill: the interface texts of all languages, the names and headings of every language but
/// Greek, the generic unit suffixes and the display formats (start-up step 2).
void InitData();

/// Report variant of the current language: 1 conclusion before the results table, 0 after it.
/// 0 until a name routine has run.
extern int PrintType;

/// Puts a language's catalogue in force: its name routine (English for 0, 13, 14 and any index without a
/// language), then InitUnits with @p lang, as a change of language does.
void LoadLanguageCatalogue(int lang);

/// Runs the name routine of @p lang (InitParEN for an index without a language of its own).
void InitParFor(int lang);

/// Writes the whole name row of @p lang from @p file (an indicator the file leaves out gets the empty
/// name), the headings the language has (1..19, 1..20, 1..25 for language 20, none for Greek) and the
/// language's PrintType. Nothing for an index without a language. The name routines call it with the
/// language's data file.
void FillNameRow(int lang, const TLangFile& file);

/// Report variant and last heading number a language's name routine writes; both 0 for no language.
int LanguagePrintType(int lang);
int LanguageLastHeading(int lang);

// The name routines, one per language (index in the comment).
void InitParRU();        ///< 1
void InitParUKR();       ///< 2
void InitParSLO();       ///< 3
void InitParCZ();        ///< 4
void InitParHU();        ///< 5
void InitParITA();       ///< 6
void InitParGEM();       ///< 7
void InitParSLOV();      ///< 8
void InitParRO();        ///< 9
void InitParEN();        ///< 10
void InitParPOL();       ///< 11
void InitParSPA();       ///< 12
void InitParBG();        ///< 15
void InitParCHI();       ///< 16
void InitParTRK();       ///< 17
void InitParVIET();      ///< 18
void InitParSPA_EU();    ///< 19
void InitParSPAChile();  ///< 20
void InitParSrpski();    ///< 21
void InitParHrvatski();  ///< 22
void InitParJP();        ///< 23
void InitParGreec();     ///< 24
