// The 140 indicators: names per language, unit suffixes per unit system and display formats.
// Every table is indexed by the natural numbers (language 1..24, indicator 1..140); index 0 is unused.
#pragma once
#include <QString>

#include <array>

inline constexpr int kIndicatorCount = 140;
/// Unit systems (CurSiSgs, exams.SISGS).
inline constexpr int kUnitSI = 0;
inline constexpr int kUnitSGS = 1;

/// One text per indicator, [1..140]; [0] stays empty.
using TIndicatorTexts = std::array<QString, kIndicatorCount + 1>;

/// Indicator names, [language 0..24][indicator]; rows 0, 13 and 14 stay empty.
extern std::array<TIndicatorTexts, 25> ParName;
/// Unit suffixes, [kUnitSI or kUnitSGS][indicator]. Each begins with its own blank and is appended
/// directly to the name. Entries 135..140 are always empty.
extern std::array<TIndicatorTexts, 2> ParUnit;
/// Display format of each indicator: a number pattern (",0.00", ",0.0", ",0.000", ",0", ",0.0000")
/// or "mm.ss" (minutes shown as minutes and seconds), the same in every language and unit system.
extern TIndicatorTexts ParFormat;

/// True for 1..140.
bool IsIndicatorNumber(int n);

/// Safe lookups: the empty text for any index out of range.
QString ParNameText(int lang, int n);
QString ParUnitText(int siSgs, int n);
QString ParFormatText(int n);
/// Name of @p n in @p lang followed by its suffix in @p siSgs: the text of a result or norms grid row.
QString IndicatorCaption(int lang, int siSgs, int n);

/// Fills ParUnit for language @p lang: 20 rewrites only SGS entries 1..134 (InitUnitsChile) and keeps the
/// SI row; any other index writes both rows 1..134 with the generic suffixes, with five suffixes of its own
/// for language 16 (47, 48, 53, 63, 103).
void InitUnits(int lang);
/// SGS entries 1..134 of language 20: the generic SGS suffixes with twelve of its own.
void InitUnitsChile();
/// Writes the 140 display formats into ParFormat.
void FillParFormat();
