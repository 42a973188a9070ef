// Small widgets that stand in for controls of the original design: header controls with sections,
// string grids addressed by column and row, and the collapsible category panels of the settings page.
#pragma once
#include <QHeaderView>
#include <QIcon>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

/// A standalone header with sections (texts and widths), like a header control above a grid.
class THeaderControl : public QHeaderView {
    Q_OBJECT
public:
    explicit THeaderControl(QWidget* parent = nullptr);
    void setSections(const QStringList& texts, const QList<int>& widths);
    int sectionCount() const { return m_model.columnCount(); }
    void setSectionText(int section, const QString& text);
    QString sectionText(int section) const;
    void setSectionWidth(int section, int width) { resizeSection(section, width); }
    int sectionWidth(int section) const { return sectionSize(section); }
    void setBold(bool bold);
    /// As tall as its text line: a scroll area's minimum height would stretch a header to several rows.
    QSize minimumSizeHint() const override;

private:
    QStandardItemModel m_model;
};

/// A picture of the tool bars and page tabs (`:/toolbar/<name>.png`); null when there is none.
QIcon ToolPicture(const char* name);
/// A tool bar button that shows @p picture and no text; its hint comes with the interface texts.
QToolButton* PictureToolButton(QWidget* parent, const char* objectName, const char* picture);

/// Cell access of a string grid: Cells[col][row] with the grid grown as needed.
QString GridCell(const QTableWidget* grid, int col, int row);
void SetGridCell(QTableWidget* grid, int col, int row, const QString& text);

/// A panel with a caption button that expands and collapses its content.
class TCategoryPanel : public QWidget {
    Q_OBJECT
public:
    TCategoryPanel(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    QVBoxLayout* contentLayout() const { return m_layout; }
    void setCaption(const QString& caption);
    QString caption() const;
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    void expand() { setCollapsed(false); }
    void collapse() { setCollapsed(true); }
    /// The height the panel keeps at least while it is open; a closed panel is its header alone.
    void setExpandedMinimumHeight(int height);

signals:
    void expanded();
    void collapsedChanged(bool collapsed);

private:
    QToolButton* m_header;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    bool m_collapsed = true;
    int m_expandedMinimumHeight = 0;
};
