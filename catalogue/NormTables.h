// The norm tables of the local database (sgsnorm for SGS, sinorm for SI) and the text form of the
// norms grid: which cell texts are valid bounds and how ParNorm becomes grid texts and back.
#pragma once
#include <QList>
#include <QString>
#include <array>

inline constexpr int kNormGridColumns = 8;   ///< 0 number, 1 name and unit, 2..7 the six bounds
inline constexpr int kNormGridRows = 141;    ///< 0 header, 1..140 one per indicator
/// Text of a bound that is 0 (no bound).
inline constexpr const char* kNoBoundText = "-----";
/// Text put into a bound cell that does not read back.
inline constexpr const char* kInvalidCellText = "!!!";
/// Largest magnitude a NUMERIC(7,5) column holds (a 32-bit integer scaled by 10^5).
inline constexpr double kNormBoundLimit = 21474.83647;

/// "sgsnorm" for 1, "sinorm" for anything else.
QString NormTableName(int SiOrSGS);

/// Start-up: both tables exist and hold a row for every id 1..140. A missing table is created and filled
/// with the defaults of its system; an existing one gets default rows for the ids it lacks, and rows it
/// has stay as they are. Database errors are swallowed (the next start-up tries again).
void TestCreateNormsTable();

/// Loads ParNorm from the table of @p SiOrSGS (1 sgsnorm, else sinorm). Ids outside 1..140 are skipped,
/// indicators without a row keep their bounds; any error gives the built-in defaults of @p SiOrSGS.
void SetSGSorSINormsFromDB(int SiOrSGS);

/// Writes ParNorm into the table of @p SiOrSGS, all 140 rows in one transaction. Any error (also a bound
/// the column cannot hold, or an id whose row the table lacks) rolls the whole save back; false then.
/// @p unstored, when given, receives the ids that have no row (empty for any other failure).
bool SetSGSorSINormsToDB(int SiOrSGS, QList<int>* unstored = nullptr);

/// Grid text of a bound: "-----" for 0, else the general number form with the locale's separator.
QString NormBoundText(double bound);

/// Value of a bound cell: a number the norm tables can store, or "-----" (0). False for any other text.
bool NormCellValue(const QString& text, double& value);

/// Texts of the norms grid, [row][column].
using TNormGridTexts = std::array<std::array<QString, kNormGridColumns>, kNormGridRows>;

/// Rows 1..140 from ParNorm: number, name of @p lang with the unit suffix of @p SiOrSGS, six bounds.
/// Row 0 is left alone.
void NormsToGridTexts(TNormGridTexts& cells, int SiOrSGS, int lang);

/// Reads the bound cells of rows 1..140 back into ParNorm: each valid cell sets its bound, each invalid
/// one becomes "!!!" and leaves its bound. 0 when all 840 were valid, else -1.
int NormsFromGridTexts(TNormGridTexts& cells);
