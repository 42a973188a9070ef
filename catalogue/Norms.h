// Norm bounds: the table in force (ParNorm), the built-in defaults and the reload for the examination shown.
#pragma once
#include <array>
#include <functional>
#include <optional>

/// Bound columns of ParNorm: 1 male low, 2 male high, 3 female low, 4 female high, 5 child low, 6 child high.
/// 0 means no bound; a pair whose two bounds are 0 is no norm.
inline constexpr int kNormColumns = 6;
using TNormRow = std::array<double, kNormColumns + 1>;   ///< [1..6]; [0] unused
using TNormTable = std::array<TNormRow, 141>;             ///< [indicator 1..140]; [0] unused

/// The bounds in force, of one unit system at a time.
extern TNormTable ParNorm;

/// The built-in defaults of language @p lang in unit system @p siOrSgs (0 SI, anything else SGS), for a
/// patient of sex @p sex (1 male) and age @p age (only indicator 89 depends on them): the table of the
/// language (20: one table for both systems; 16: its own SI and SGS tables; others: the generic tables),
/// indicator 89's child pair by age and sex, then every missing bound filled from the pair to its left.
TNormTable DefaultNorms(int lang, int siOrSgs, double sex, double age);

/// Replaces ParNorm with the defaults for CurLang, @p SiOrSGS and CurrentExam.Sex/Age. Never fails.
void SetSGSorSINorms(int SiOrSGS);

/// Loads ParNorm for a unit system (0 SI, 1 SGS), e.g. from the norm tables of the database.
using TNormsLoader = std::function<void(int SiOrSGS)>;
/// Installs the loader ChangeNorms uses; an empty loader (the start value) loads the built-in defaults.
void SetNormsLoader(TNormsLoader loader);

/// Loads the norms of CurSiSgs through the installed loader (the defaults without one) and writes the
/// display formats into ParFormat. Runs whenever an examination is shown.
void ChangeNorms();

/// Bound @p col (1..6) of indicator @p n in ParNorm; 0 out of range.
double ParNormBound(int n, int col);

/// A norm range, bounds inclusive.
struct TNormPair {
    double low = 0;
    double high = 0;
};
/// The pair of ParNorm that applies to a patient: child pair at age 16 or less, else female for sex 0 and
/// male for any other sex. None when both bounds are 0 or @p n is outside 1..140.
std::optional<TNormPair> NormPairFor(int n, double sex, double age);
