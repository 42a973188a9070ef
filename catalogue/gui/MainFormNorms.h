// Main window part: the norm tables in the database and the norms grid of the settings page.
#pragma once
#include <QChar>
#include <QList>
#include <QPointer>
#include <QString>

class TMainForm;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRect;
class QTableWidget;
class TNormsGridDelegate;
class TNormsGridHeader;

class TMainFormNorms {
public:
    /// Builds the norms grid into its settings panel (constructor).
    void SetupNormsUi();
    /// Start-up step 18: norm tables created or completed, loaded for `CurSiSgs`.
    void LoadNormsAtStart();
    /// Start-up step 19: the norms grid set up and filled.
    void SetupNormsGrid();
    /// Leaving the settings page: the grid read back and, when every cell is valid, stored.
    void StoreNormsGrid();
    /// Writes ParNorm into the table of @p SiOrSGS. An indicator whose row the table lacks fails the
    /// save: its bound cells become "!!!" and the result is false. Other database errors stay silent.
    bool SaveNormsGrid(int SiOrSGS);

    /// Rows 1..140 of the grid from ParNorm, names with the unit suffixes of @p SiOrSGS; row 0 untouched.
    void SetNormsFromNtoSG(int SiOrSGS);
    /// Reads the grid back into ParNorm, marking bad cells "!!!"; 0 when every bound cell is valid, else -1.
    /// @p SiOrSGS is not used: the cells say everything.
    int SetSGSorSINormsFromSGtoN(int SiOrSGS);
    /// Unit system the grid shows: cell (1,0) as a whole number.
    int NormsGridSystem() const;

    // Handlers of the grid, the reset button and the panel.
    /// A typed character: '.' and ',' become the decimal separator, digits and backspace pass, anything
    /// else becomes the null character (dropped).
    void SGNormsKeyPress(QChar& Key);
    /// An edited cell of a bound column that holds no number beeps; the text stays.
    void SGNormsSetEditText(int ACol, int ARow, const QString& Value);
    /// Mouse press on a cell; row 0 (the header) switches the unit system shown.
    void SGNormsMouseDown(int ACol, int ARow);
    /// Draws a header cell (row 0): the grid colour and the column's picture.
    void SGNormsDrawCell(QPainter& painter, int ACol, int ARow, const QRect& rect);
    void BtnClrNormsClick();
    void CategPanelNormsExpand();

    QTableWidget* SGNorms = nullptr;
    QPushButton* BtnClrNorms = nullptr;
    /// Header pictures, hidden themselves: unit systems and the six bounds.
    QLabel *ImSI = nullptr, *ImSGS = nullptr, *ImM2 = nullptr, *ImM1 = nullptr, *ImF2 = nullptr, *ImF1 = nullptr,
           *ImC2 = nullptr, *ImC1 = nullptr;

private:
    TMainForm& mf();
    const TMainForm& mf() const;
    /// An edit in progress is written into its cell before the grid is read.
    void commitNormsEdit();
    /// Bound cells of rows that could not be stored, marked as bad cells.
    void markUnstoredRows(const QList<int>& ids);

    TNormsGridHeader* m_normsHeader = nullptr;
    TNormsGridDelegate* m_normsDelegate = nullptr;
    bool m_normsClicked = false;
    friend class TNormsGridDelegate;
};
