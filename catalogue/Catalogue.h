// Indicator catalogue: names, units, formats, group layouts and norms of the 140 indicators.
#pragma once

/// Fills the interface texts of all languages and the indicator tables (start-up step 2).
void InitData();

/// Report variant of the current language: 1 conclusion before the results table, 0 after it.
extern int PrintType;

/// Loads the indicator names, group headings and report variant of language @p lang, then its unit suffixes.
void LoadLanguageCatalogue(int lang);
