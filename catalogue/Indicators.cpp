/*
 * Holds the indicator text tables and fills the unit suffixes and display formats from constant
 * UTF-16 tables. Names are written elsewhere by the name routines; here they and the suffixes are
 * only read back, through lookups that check both indexes and return the empty text out of range.
 * InitUnits rebuilds indicators 1..134 of the suffix rows from the generic table, then lays a
 * language's own overrides over them; FillParFormat copies the 140 formats. Entries 135..140 of
 * ParUnit are never written here and stay empty.
 */
#include "catalogue/Indicators.h"

// Default-constructed, so every text starts empty until a name routine writes its row.
std::array<TIndicatorTexts, 25> ParName;
// The row index is kUnitSI or kUnitSGS, matching the column order of the generic suffix table.
std::array<TIndicatorTexts, 2> ParUnit;
TIndicatorTexts ParFormat;

namespace {

// Indicators above this one have no unit suffix in any language.
constexpr int kLastWithUnit = 134;

constexpr const char16_t* kTyrosineSI = u" mg*%[Vellmor A.N., 1972]";

// The generic unit suffixes {SI, SGS} of indicators 1..134.
const char16_t* const kGenericUnits[135][2] = {
    {u"", u""},
    {u" g/l", u" mg/dl"}, // 1
    {u" x10¹²/l", u" x10¹²/l"}, // 2
    {u" %", u" %"}, // 3
    {u" x10⁹/l", u" x10⁹/l"}, // 4
    {u" %", u" %"}, // 5
    {u" mm/h", u" mm/h"}, // 6
    {u" %", u" %"}, // 7
    {u" %", u" %"}, // 8
    {u" %", u" %"}, // 9
    {u" min", u" min"}, // 10
    {u" min", u" min"}, // 11
    {u" x10⁹/l", u" x10⁹/l"}, // 12
    {u" mmol/l", u" mg/dl"}, // 13
    {u" mmol/l", u" mg/dl"}, // 14
    {u" mmol/l", u" mg/dl"}, // 15
    {u" mmol/l", u" mmol/l"}, // 16
    {u" ", u" "}, // 17
    {u" ", u" "}, // 18
    {u" ", u" "}, // 19
    {u" mm Hg", u" mm Hg"}, // 20
    {u" kkal/kg/min", u" kkal/kg/min"}, // 21
    {u" mmol/l", u" mmol/l"}, // 22
    {u" mmol/l", u" mmol/l"}, // 23
    {u" U/l", u" (SGOT). U/l"}, // 24
    {u" U/l", u" (SGPT). U/l"}, // 25
    {u" ", u" "}, // 26
    {u" μmol/l", u" mg/dl"}, // 27
    {u" μmol/l", u" mg/dl"}, // 28
    {u" μmol/l", u" mg/dl"}, // 29
    {u" g/l", u" g/dl"}, // 30
    {u" μmol/l", u" mg/dl"}, // 31
    {u" nmol/ml/min", u" nmol/ml/min"}, // 32
    {u" mmol/l", u" mg/dl"}, // 33
    {u" mmol/l", u" mg/dl"}, // 34
    {u" mmol/l", u" mg/dl"}, // 35
    {u" g/l", u" g/l"}, // 36
    {u" mmol/l", u" mmol/l"}, // 37
    {u" mmol/l", u" mg/dl"}, // 38
    {u" mmol/l", u" mg/dl"}, // 39
    {u" mmol/l", u" mg/dl"}, // 40
    {u" mmol/l", u" mg/dl"}, // 41
    {u" mmol/l", u" mg/dl"}, // 42
    {u" mg%", u" mg%"}, // 43
    {u" %", u" %"}, // 44
    {u" %", u" %"}, // 45
    {u" %", u" %"}, // 46
    {u" μmol/24hours", u" μmol/24hours"}, // 47
    {u" nmol/24hours", u" nmol/24hours"}, // 48
    {u" nmol/l", u" μg/dl"}, // 49
    {u" g/l*h", u" g/l*h"}, // 50
    {u" μg/ml", u" μg/ml"}, // 51
    {u" μmol/l", u" μmol/l"}, // 52
    {u" ", u" "}, // 53
    {kTyrosineSI, u" μmol/l"}, // 54
    {u" μmol/min/kg", u" μmol/min/kg"}, // 55
    {u" μmol/min/kg", u" μmol/min/kg"}, // 56
    {u" ", u" "}, // 57
    {u" g/l", u" g/l"}, // 58
    {u" ml/kg", u" ml/kg"}, // 59
    {u" l/min ", u" l/min "}, // 60
    {u" ml/min", u" ml/min"}, // 61
    {u" m²", u" m²"}, // 62
    {u" ml/kg", u" ml/kg"}, // 63
    {u" %", u" %"}, // 64
    {u" %", u" %"}, // 65
    {u" %", u" %"}, // 66
    {u" %", u" %"}, // 67
    {u" %", u" %"}, // 68
    {u" %", u" %"}, // 69
    {u" %", u" %"}, // 70
    {u" ml/min", u" ml/min"}, // 71
    {u" ml/min", u" ml/min"}, // 72
    {u" ml/min", u" ml/min"}, // 73
    {u" ml/min", u" ml/min"}, // 74
    {u" ml/min", u" ml/min"}, // 75
    {u" ml/min", u" ml/min"}, // 76
    {u" ml/min", u" ml/min"}, // 77
    {u" dyn/cm5*sec", u" dyn/cm5*sec"}, // 78
    {u" mm H₂O", u" mm H₂O"}, // 79
    {u" s", u" s"}, // 80
    {u" s", u" s"}, // 81
    {u" ml/100g", u" ml/100g"}, // 82
    {u" ml/g", u" ml/g"}, // 83
    {u" ml/g", u" ml/g"}, // 84
    {u" mm H₂O", u" mm H₂O"}, // 85
    {u" g/l", u" mg/dl"}, // 86
    {u" %", u" %"}, // 87
    {u" %", u" 0.01*%"}, // 88
    {u" cm³.", u" cm³"}, // 89
    {u" l/min", u" l/min"}, // 90
    {u" cm³", u" cm³"}, // 91
    {u" l/min", u" l/min"}, // 92
    {u" %", u" %"}, // 93
    {u" %", u" %"}, // 94
    {u" min", u" min"}, // 95
    {u" ", u" "}, // 96
    {u" ml/min", u" ml/min"}, // 97
    {u" ml", u" ml"}, // 98
    {u" %", u" %"}, // 99
    {u" ml/min/kg", u" ml/min/kg"}, // 100
    {u" ml/min", u" ml/min"}, // 101
    {u" ml/min", u" ml/min"}, // 102
    {u" %", u" %"}, // 103
    {u" ml/min", u" ml/min"}, // 104
    {u" %", u" %"}, // 105
    {u" %", u" %"}, // 106
    {u" ml/min", u" ml/min"}, // 107
    {u" ", u" "}, // 108
    {u" ml", u" ml"}, // 109
    {u" sec", u" sec"}, // 110
    {u" sec", u" sec"}, // 111
    {u" sec", u" sec"}, // 112
    {u" %", u" %"}, // 113
    {u" mm Hg", u" mm Hg"}, // 114
    {u" mm Hg", u" mm Hg"}, // 115
    {u" mm", u" mm"}, // 116
    {u" Joule", u" Joule"}, // 117
    {u" ml/min/1.73m²", u" ml/min/1.73m²"}, // 118
    {u" ml/min", u" ml/min"}, // 119
    {u" pg", u" pg"}, // 120
    {u" fl", u" fl"}, // 121
    {u" g/l", u" g/l"}, // 122
    {u"  ", u"  "}, // 123
    {u" mg/l", u" mg/l"}, // 124
    {u" mg/dl", u" mg/dl"}, // 125
    {u" mg/dl", u" mg/dl"}, // 126
    {u" g/cm³", u" g/cm³"}, // 127
    {u" mmol/l", u" mg/dl"}, // 128
    {u" g/l", u" mg/l"}, // 129
    {u" μkat/L", u" U/L"}, // 130
    {u" mmHg", u" mmHg"}, // 131
    {u" ", u" "}, // 132
    {u" g/l", u" g/dl"}, // 133
    {u" g/l", u" g/dl"}, // 134
};

// Formats for 0..140, read by FillParFormat from 1; entries 10 and 11 are the two "mm.ss" ones,
// and every other entry is a number pattern.
const char16_t* const kFormats[141] = {
    u"",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u"mm.ss",
    u"mm.ss", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.0", u",0.00",
    u",0.00", u",0.00", u",0.0000", u",0.00", u",0.00", u",0.00", u",0.0000", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00",
    u",0.00", u",0.00", u",0.000", u",0.00", u",0.00", u",0.00", u",0.00", u",0.000", u",0.00", u",0.000",
    u",0.000", u",0.000", u",0.00", u",0.00", u",0.00", u",0.00", u",0.00", u",0.0", u",0.0", u",0", u",0",
    u",0", u",0.00", u",0.00", u",0", u",0.00", u",0", u",0.00", u",0.00", u",0.00", u",0.0", u",0.00",
    u",0.0", u",0.0", u",0.000", u",0.0", u",0.0", u",0.0", u",0.0", u",0.00",
};

// One override: indicator n gets suffix in place of its generic entry.
struct TUnitException {
    int n;
    const char16_t* suffix;
};

// Language 16: the same suffix in both rows.
constexpr TUnitException kChineseUnits[] = {
    {47, u" "}, {48, u" "}, {53, u" mmol/l"}, {63, u" ml"}, {103, u" ml"},
};

// Language 20: SGS row only.
constexpr TUnitException kChileSGSUnits[] = {
    {1, u" gr%"},     {2, u" x10⁶μL"},   {4, u" x10³μl"}, {6, u" mm/hr"},  {12, u" x10³μl"}, {15, u" mEq/l"},
    {16, u" mEq/l"}, {24, u" U/L"},     {25, u" U/L"},    {88, u" %"},      {122, u" g/dl"},  {128, u" mEq/l"},
};

// Converts a null-terminated UTF-16 literal, which every table entry is.
QString text(const char16_t* s) { return QString::fromUtf16(s); }

} // namespace

bool IsIndicatorNumber(int n) { return n >= 1 && n <= kIndicatorCount; }

// Rows 0, 13 and 14 pass the range check but are never written, so they give the empty text just
// like an index out of range.
QString ParNameText(int lang, int n) {
    if (lang < 0 || lang >= int(ParName.size()) || !IsIndicatorNumber(n))
        return {};
    return ParName[size_t(lang)][size_t(n)];
}

// Only 0 and 1 select a row; any other value gives the empty text rather than being clamped to a
// valid row.
QString ParUnitText(int siSgs, int n) {
    if ((siSgs != kUnitSI && siSgs != kUnitSGS) || !IsIndicatorNumber(n))
        return {};
    return ParUnit[size_t(siSgs)][size_t(n)];
}

QString ParFormatText(int n) { return IsIndicatorNumber(n) ? ParFormat[size_t(n)] : QString(); }

// Joined with no separator, since every suffix brings its own leading blank: with lang's name row
// filled, indicator 1 in SI reads as its name followed by " g/l". An indicator without a name
// yields the suffix alone, and 135..140 yield the name alone.
QString IndicatorCaption(int lang, int siSgs, int n) { return ParNameText(lang, n) + ParUnitText(siSgs, n); }

// Only the SGS row: the SI row keeps what the previous InitUnits call wrote, including language
// 16's five suffixes if that call was for 16.
void InitUnitsChile() {
    TIndicatorTexts& sgs = ParUnit[kUnitSGS];
    // The generic row goes first, so a suffix changed by an earlier call is reset before the
    // overrides.
    for (int n = 1; n <= kLastWithUnit; ++n)
        sgs[size_t(n)] = text(kGenericUnits[n][kUnitSGS]);
    // Overrides go second; for example, SGS of indicator 1 turns from " mg/dl" into " gr%", and 88
    // from " 0.01*%" into " %".
    for (const TUnitException& e : kChileSGSUnits)
        sgs[size_t(e.n)] = text(e.suffix);
}

void InitUnits(int lang) {
    if (lang == 20) {
        InitUnitsChile();
        return;
    }
    // Rewrites both rows in full for 1..134, which also undoes the overrides of language 16 or 20
    // left by an earlier call.
    for (int n = 1; n <= kLastWithUnit; ++n) {
        ParUnit[kUnitSI][size_t(n)] = text(kGenericUnits[n][kUnitSI]);
        ParUnit[kUnitSGS][size_t(n)] = text(kGenericUnits[n][kUnitSGS]);
    }
    // The Chinese overrides set the same suffix in both rows, after the generic pass so they win;
    // for example, indicator 53 goes from " " to " mmol/l" in SI and SGS.
    if (lang == 16)
        for (const TUnitException& e : kChineseUnits) {
            ParUnit[kUnitSI][size_t(e.n)] = text(e.suffix);
            ParUnit[kUnitSGS][size_t(e.n)] = text(e.suffix);
        }
}

void FillParFormat() {
    // Reads kFormats up to 140, past the 134 of the suffix range; no language enters here, so one
    // fill serves every language and unit system.
    for (int n = 1; n <= kIndicatorCount; ++n)
        ParFormat[size_t(n)] = text(kFormats[n]);
}
