/*
 * Builds the results page (tool bar, a column header over the result grid, conclusion editors) and
 * the settings page's header-line, logo and selected-indicator controls, and connects their
 * handlers. The grid's data lives in TResultGridModel; the resultgrid functions fill it and update
 * m_printColumns, and applyFill and applyColumns then copy widths, hidden columns, rating texts
 * and editor contents onto the widgets. Print marks go to the settings after every mark change.
 * Entries are copied from ListBoxSourse into ListBoxDest by double-click or drag to form the
 * selected set, which ToolButtonIzbrPar shows in the grid. SetupResultsUi must run before the
 * other members, since they use the widgets it creates.
 */
#include "app/gui/MainForm.h"

#include "app/Database.h"
#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "catalogue/GroupLayouts.h"
#include "catalogue/Indicators.h"
#include "lang/LangMess.h"
#include "platform/DialogService.h"
#include "platform/FormatSettings.h"
#include "platform/TextLimit.h"
#include "reports/LogoFit.h"
#include "reports/ResultFill.h"
#include "reports/gui/ResultGridView.h"

#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextEdit>

#include <cmath>

namespace {

// Applied to the four header line edits with setMaxLength.
constexpr int kHeaderLineMaxChars = 50;
// Dynamic property holding an integer state on tool buttons.
const char* kTag = "Tag";

/// Runs @p fn whenever @p watched receives an event; @p fn returns true to swallow it.
class TEventHook : public QObject {
public:
    // Parented to the watched object, so Qt deletes the hook with it; the bare new calls in
    // SetupResultsUi rely on this.
    TEventHook(QObject* watched, std::function<bool(QEvent*)> fn) : QObject(watched), m_fn(std::move(fn)) {
        watched->installEventFilter(this);
    }
    // Returning true stops the event before the watched object sees it.
    bool eventFilter(QObject*, QEvent* e) override { return m_fn(e); }

private:
    std::function<bool(QEvent*)> m_fn;
};

/// The four mark pictures: a box, ticked when marked; heading rows get a darker, heavier box.
QPixmap markPicture(bool marked, bool heading) {
    QPixmap pm(resultgrid::kMarkPictureWidth, resultgrid::kMarkPictureHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel corners put one-pixel lines on pixel centres; the box spans x 4.5 to 17.5 and
    // y 2.5 to 15.5, with the tick drawn inside it.
    const QRectF box(4.5, 2.5, 13, 13);
    p.setPen(QPen(heading ? QColor(40, 60, 110) : QColor(110, 110, 110), heading ? 2 : 1));
    p.setBrush(heading ? QColor(220, 228, 245) : QColor(255, 255, 255));
    p.drawRect(box);
    if (marked) {
        p.setPen(QPen(heading ? QColor(20, 40, 120) : QColor(0, 110, 0), 2.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(7.5, 9), QPointF(10, 12.5), QPointF(15.5, 5.5)});
    }
    return pm;
}

// A button without the property reads 0, since an invalid QVariant converts to 0.
int tagOf(const QObject* o) { return o->property(kTag).toInt(); }
void setTag(QObject* o, int tag) { o->setProperty(kTag, tag); }

int selectedRow(const QListWidget* list) {
    const auto items = list->selectedItems();
    // Returns -1 when nothing is selected; with single selection at most one item is.
    return items.isEmpty() ? -1 : list->row(items.first());
}

bool isHeadingEntry(const QString& text) {
    return resultgrid::ParseSetEntry(text).kind == resultgrid::TSetEntry::Kind::Heading;
}

/// A list entry: its text as shown in the lists' data (drag marks included), its number for storing.
QListWidgetItem* makeEntryItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    const resultgrid::TSetEntry e = resultgrid::ParseSetEntry(text);
    // Headings are stored negated and indicators by their parsed number; any other entry keeps its
    // text's own integer, 0 when the text is no number. A heading numbered 3 stores -3.
    int number = text.trimmed().toInt();
    if (e.kind == resultgrid::TSetEntry::Kind::Heading)
        number = -e.number;
    else if (e.kind == resultgrid::TSetEntry::Kind::Indicator)
        number = e.number;
    item->setData(Qt::UserRole, number);
    return item;
}

/// Entries of both set lists: headings bold after a few blanks, indicators by name.
class TSetEntryDelegate : public QStyledItemDelegate {
public:
    // headingBlanks is the count of spaces drawn before a heading's text.
    TSetEntryDelegate(QObject* parent, int headingBlanks) : QStyledItemDelegate(parent), m_blanks(headingBlanks) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        // The text is parsed at every paint; an entry that is neither heading nor indicator draws
        // only its background.
        const resultgrid::TSetEntry e = resultgrid::ParseSetEntry(index.data(Qt::DisplayRole).toString());
        QFont font = option.font;
        QString text;
        if (e.kind == resultgrid::TSetEntry::Kind::Heading) {
            font.setBold(true);
            text = QString(m_blanks, QLatin1Char(' ')) + GroupHeadText(CurLang, e.number);
        } else if (e.kind == resultgrid::TSetEntry::Kind::Indicator) {
            text = ParNameText(CurLang, e.number);
        }
        p->setFont(font);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The baseline sits one ascent below the top, 2 pixels in; rows are fixed at 20 pixels
        // high by sizeHint.
        p->drawText(QPoint(option.rect.left() + 2, option.rect.top() + QFontMetrics(font).ascent()), text);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 20);
    }

private:
    int m_blanks;
};

/// The examination summary: the temperature rows in their chart colours, stabilisation and skin by value.
class TSummaryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Background comes from SummaryCellBackground, and the font is set to 9 points whatever the
    // view's font.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        p->save();
        p->fillRect(option.rect, SummaryCellBackground(index.row(), index.column(), text));
        QFont font = option.font;
        font.setPointSize(9);
        p->setFont(font);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->drawText(QPoint(option.rect.left() + 2, option.rect.top() + 2 + QFontMetrics(font).ascent()), text);
        p->restore();
        // The cell the keyboard is on shows it, as in any grid.
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies the base option's fields (rect, palette, state) so the focus frame matches
            // the cell.
            focus.QStyleOption::operator=(option);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, option.widget);
        }
    }
};

} // namespace

// Rows 5 to 10 get one colour each in every column; rows 11 and 13 colour only column 1, by its
// text; every other cell is white. Row 13, column 1 with text "1" gives grey A0A0A4, while text
// "2" there gives white.
QColor SummaryCellBackground(int row, int col, const QString& text) {
    switch (row) {
    case 5: return QColor(0xA6, 0xCA, 0xF0);
    case 6: return QColor(0x32, 0xCD, 0x32);
    case 7: return QColor(0xFF, 0xFF, 0x00);
    case 8: return QColor(0xEE, 0x82, 0xEE);
    case 9: return QColor(0xFF, 0x45, 0x00);
    case 10: return QColor(0xFF, 0xFB, 0xF0);
    case 11:
        if (col == 1)
            return text == QLatin1String("99999") ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x8C, 0x00);
        break;
    case 13:
        if (col == 1 && text == QLatin1String("0"))
            return QColor(0xFF, 0xFB, 0xF0);
        if (col == 1 && text == QLatin1String("1"))
            return QColor(0xA0, 0xA0, 0xA4);
        break;
    default:
        break;
    }
    return QColor(Qt::white);
}

TMainForm& TMainFormResults::mf() { return static_cast<TMainForm&>(*this); }

// m_gridModel is created in SetupResultsUi, so neither overload may be used before it.
TResultGrid& TMainFormResults::ResultGrid() { return m_gridModel->grid(); }
const TResultGrid& TMainFormResults::ResultGrid() const { return m_gridModel->grid(); }

bool TMainFormResults::HeaderSectionAllowClick(int section) const {
    // Sections outside 0 to kSections - 1 count as not clickable, checked before the array is
    // indexed.
    return section >= 0 && section < resultgrid::kSections && m_printColumns.allowClick[size_t(section)];
}

// ---------------------------------------------------------------------------------------------
// Building the controls

void TMainFormResults::SetupResultsUi() {
    TMainForm& f = mf();
    FontDialog1 = QFont(QStringLiteral("Tahoma"), 8);
    // Cancelling the dialog gives std::nullopt; TBSelectFontClick calls this member and checks it
    // for empty first.
    FontDialog1Execute = [&f](const QFont& current) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, current, &f);
        if (!ok)
            return std::nullopt;
        return chosen;
    };
    // Marked, unmarked, marked heading and unmarked heading pictures, handed to the grid view
    // below.
    ImageGrid1 = markPicture(true, false);
    ImageGrid0 = markPicture(false, false);
    ImageGrid11 = markPicture(true, true);
    ImageGrid00 = markPicture(false, true);
    m_builtInLogo = QImage(QStringLiteral(":/results/builtin_logo.png"));

    // Results page: tool bar, header and grid, conclusion panel.
    QWidget* page = f.TabShPrint;
    auto* pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(2);
    ToolBarPrint = new QWidget(page);
    ToolBarPrint->setObjectName(QStringLiteral("ToolBarPrint"));
    ToolBarPrintLayout = new QHBoxLayout(ToolBarPrint);
    ToolBarPrintLayout->setContentsMargins(0, 0, 0, 0);
    ToolBarPrintLayout->setSpacing(1);
    // Each button gets tag 0 and is appended; the reports part later inserts its own buttons at
    // index 0, so these follow them.
    auto tool = [this](const char* name, const char* picture) {
        QToolButton* b = PictureToolButton(ToolBarPrint, name, picture);
        setTag(b, 0);
        ToolBarPrintLayout->addWidget(b);
        return b;
    };
    auto separator = [this] {
        auto* s = new QFrame(ToolBarPrint);
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        ToolBarPrintLayout->addWidget(s);
    };
    separator();
    ToolButtonCh_UnCh = tool("ToolButtonCh_UnCh", "mark-all");
    ToolButtonIzbrPar = tool("ToolButtonIzbrPar", "selected");
    separator();
    TBSelectFont = tool("TBSelectFont", "font");
    TBNumericOrColor = tool("TBNumericOrColor", "mode");
    // The trailing stretch keeps the buttons packed to the left.
    ToolBarPrintLayout->addStretch(1);
    pl->addWidget(ToolBarPrint);

    SplitterPrint = new QSplitter(Qt::Vertical, page);
    SplitterPrint->setObjectName(QStringLiteral("SplitterPrint"));
    SplitterPrint->setChildrenCollapsible(false);
    auto* gridBox = new QWidget(SplitterPrint);
    auto* gl = new QVBoxLayout(gridBox);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    HeaderControlPrint = new THeaderControl(gridBox);
    HeaderControlPrint->setObjectName(QStringLiteral("HeaderControlPrint"));
    // A minimum of 0 lets the three rating sections start at width 0.
    HeaderControlPrint->setMinimumSectionSize(0);
    // Seven sections: 80, 470, 140 and 100 pixels, then three rating sections at 0 whose texts
    // applyFill sets.
    HeaderControlPrint->setSections({QStringLiteral("No.:"), QStringLiteral("Parameter:"), QStringLiteral("Norm:"),
                                     QStringLiteral("Value:"), QStringLiteral("<"), QString(), QStringLiteral(">")},
                                    {80, 470, 140, 100, 0, 0, 0});
    gl->addWidget(HeaderControlPrint);
    StringGridParam = new TResultGridView(gridBox);
    StringGridParam->setObjectName(QStringLiteral("StringGridParam"));
    StringGridParam->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_gridModel = new TResultGridModel(StringGridParam);
    StringGridParam->setGridModel(m_gridModel);
    StringGridParam->setMarkPictures(ImageGrid1, ImageGrid0, ImageGrid11, ImageGrid00);
    gl->addWidget(StringGridParam, 1);
    // The header is a separate widget, so the grid's horizontal scroll value becomes its offset to
    // keep section edges over the columns.
    QObject::connect(StringGridParam->horizontalScrollBar(), &QScrollBar::valueChanged, HeaderControlPrint,
                     [this](int v) { HeaderControlPrint->setOffset(v); });

    PanelDocHint = new QWidget(SplitterPrint);
    PanelDocHint->setObjectName(QStringLiteral("PanelDocHint"));
    auto* dl = new QVBoxLayout(PanelDocHint);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(2);
    ChBoxDiagn = new QCheckBox(QStringLiteral("Print a preliminary computer conclusion"), PanelDocHint);
    ChBoxDiagn->setObjectName(QStringLiteral("ChBoxDiagn"));
    ChBoxDiagn->setChecked(true);
    dl->addWidget(ChBoxDiagn);
    auto* editors = new QSplitter(Qt::Horizontal, PanelDocHint);
    editors->setObjectName(QStringLiteral("SplitterDiagn"));
    editors->setMinimumHeight(0);
    RichEditDiagn = new QTextEdit(editors);
    RichEditDiagn->setObjectName(QStringLiteral("RichEditDiagn"));
    RichEditDopDiagn = new QTextEdit(editors);
    RichEditDopDiagn->setObjectName(QStringLiteral("RichEditDopDiagn"));
    // Plain text only; a minimum height of 0 and the Ignored vertical policy let the splitters
    // shrink the editors fully.
    for (QTextEdit* e : {RichEditDiagn, RichEditDopDiagn}) {
        e->setAcceptRichText(false);
        e->setFont(FontDialog1);
        e->setMinimumHeight(0);
        e->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    }
    RichEditDopDiagn->resize(246, RichEditDopDiagn->height());
    // Extra width goes to the conclusion editor and extra height to the grid.
    editors->setStretchFactor(0, 1);
    editors->setStretchFactor(1, 0);
    dl->addWidget(editors, 1);
    SplitterPrint->addWidget(gridBox);
    SplitterPrint->addWidget(PanelDocHint);
    SplitterPrint->setStretchFactor(0, 1);
    SplitterPrint->setStretchFactor(1, 0);
    SplitterPrint->setSizes({400, 163});
    pl->addWidget(SplitterPrint, 1);

    // Settings page: header lines and logo.
    LabelLogoStr = new QLabel(QStringLiteral("Report header lines:"), f.CategoryPanel1->content());
    LabelLogoStr->setObjectName(QStringLiteral("LabelLogoStr"));
    f.CategoryPanel1->contentLayout()->insertWidget(0, LabelLogoStr);
    for (int i = 0; i < 4; ++i)
        f.EditLogoStr[size_t(i)]->setMaxLength(kHeaderLineMaxChars);
    auto* logoButtons = new QWidget(f.CategoryPanel1->content());
    auto* lb = new QHBoxLayout(logoButtons);
    lb->setContentsMargins(0, 0, 0, 0);
    LabelLogo = new QLabel(QStringLiteral("Logo:"), logoButtons);
    LabelLogo->setObjectName(QStringLiteral("LabelLogo"));
    BtnSetLogo = new QPushButton(QStringLiteral("Browse..."), logoButtons);
    BtnSetLogo->setObjectName(QStringLiteral("BtnSetLogo"));
    LabelImLogo = new QLabel(logoButtons);
    LabelImLogo->setObjectName(QStringLiteral("LabelImLogo"));
    lb->addWidget(LabelLogo);
    lb->addWidget(BtnSetLogo);
    lb->addWidget(LabelImLogo, 1);
    f.CategoryPanel1->contentLayout()->addWidget(logoButtons);
    // Panellogo is taken out of its old layout before it moves into the settings panel.
    if (QWidget* holder = f.Panellogo->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(f.Panellogo);
    f.Panellogo->setParent(f.CategoryPanel1->content());
    // The fixed 719 by 310 panel is the area showLogo centres the logo in and DrawLogo fits it to.
    f.Panellogo->setFixedSize(719, 310);
    f.CategoryPanel1->contentLayout()->addWidget(f.Panellogo);
    ImageLogo = new QLabel(f.Panellogo);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setScaledContents(true);
    // The label stays at zero size until showLogo places it; scaled contents stretch the pixmap to
    // the label.
    ImageLogo->setGeometry(0, 0, 0, 0);

    // Settings page: the selected-indicator set.
    auto* setRow = new QWidget(f.CategPanelIzbrParSet->content());
    auto* sr = new QHBoxLayout(setRow);
    sr->setContentsMargins(0, 0, 0, 0);
    // Adds a captioned vertical box with stretch 1 and returns its layout for the list.
    auto column = [setRow, sr](QLabel*& label, const char* name, const QString& caption) {
        auto* box = new QWidget(setRow);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(caption, box);
        label->setObjectName(QString::fromLatin1(name));
        bl->addWidget(label);
        sr->addWidget(box, 1);
        return bl;
    };
    QVBoxLayout* allBox = column(LabelAllPar, "LabelAllPar", QStringLiteral("All indicators"));
    ListBoxSourse = new QListWidget(setRow);
    ListBoxSourse->setObjectName(QStringLiteral("ListBoxSourse"));
    allBox->addWidget(ListBoxSourse, 1);
    QVBoxLayout* setBox = column(LabelIzPAr, "LabelIzPAr", QStringLiteral("Selected indicators"));
    f.CategPanelIzbrParSet->contentLayout()->removeWidget(f.ListBoxDest);
    f.ListBoxDest->setParent(setRow);
    setBox->addWidget(f.ListBoxDest, 1);
    f.CategPanelIzbrParSet->contentLayout()->addWidget(setRow, 1);
    // Headings are indented 5 blanks in the source list and 3 in the set.
    ListBoxSourse->setItemDelegate(new TSetEntryDelegate(ListBoxSourse, 5));
    f.ListBoxDest->setItemDelegate(new TSetEntryDelegate(f.ListBoxDest, 3));
    for (QListWidget* l : {ListBoxSourse, f.ListBoxDest}) {
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        l->setDragEnabled(true);
        // Copy is the default action; the source list only drags, so its items never leave it, and
        // the set's drops are handled by the viewport hook below.
        l->setDefaultDropAction(Qt::CopyAction);
    }
    ListBoxSourse->setDragDropMode(QAbstractItemView::DragOnly);
    f.ListBoxDest->setDragDropMode(QAbstractItemView::DragDrop);
    f.ListBoxDest->setAcceptDrops(true);
    f.ListBoxDest->viewport()->setAcceptDrops(true);

    // Handlers.
    StringGridParam->onMouseMove = [this, &f](int col, int row) {
        f.guarded([this, col, row] { StringGridParamMouseMove(col, row); });
    };
    StringGridParam->onMouseDown = [this, &f] { f.guarded([this] { StringGridParamMouseDown(); }); };
    StringGridParam->onWheel = [this, &f](bool down) {
        f.guarded([this, down] { down ? StringGridParamMouseWheelDown() : StringGridParamMouseWheelUp(); });
    };
    StringGridParam->onKeyPress = [this](QChar key) { return StringGridParamKeyPress(key); };
    StringGridParam->onSetEditText = [this, &f](int col, int row, const QString& text) {
        f.guarded([this, col, row, text] { StringGridParamSetEditText(col, row, text); });
    };
    // applyColumns sets m_settingColumns while it writes widths, so its own writes do not call the
    // resize handler, which would run applyColumns again.
    QObject::connect(HeaderControlPrint, &QHeaderView::sectionResized, &f, [this, &f] {
        if (!m_settingColumns)
            f.guarded([this] { HeaderControlPrintSectionResize(); });
    });
    QObject::connect(f.HeaderControlMPok, &QHeaderView::sectionResized, &f,
                     [this, &f](int section) { f.guarded([this, section] { HeaderControlMPokSectionResize(section); }); });
    f.StrGridPar->setItemDelegate(new TSummaryDelegate(f.StrGridPar));
    f.on(TBNumericOrColor, &QToolButton::clicked, [this] { TBNumericOrColorClick(); });
    f.on(ToolButtonCh_UnCh, &QToolButton::clicked, [this] { ToolButtonCh_UnChClick(); });
    f.on(ToolButtonIzbrPar, &QToolButton::clicked, [this] { ToolButtonIzbrParClick(); });
    f.on(TBSelectFont, &QToolButton::clicked, [this] { TBSelectFontClick(); });
    f.on(ChBoxDiagn, &QCheckBox::toggled, [this] { ChBoxDiagnClick(); });
    f.on(BtnSetLogo, &QPushButton::clicked, [this] { BtnSetLogoClick(); });
    for (int i = 0; i < 4; ++i)
        f.on(f.CheckBoxBold[size_t(i)], &QCheckBox::toggled, [this, i] { CheckBoxBoldClick(i); });
    f.on(RichEditDiagn, &QTextEdit::textChanged, [this] { limitEditorText(RichEditDiagn); });
    f.on(RichEditDopDiagn, &QTextEdit::textChanged, [this] { limitEditorText(RichEditDopDiagn); });
    f.on(ListBoxSourse, &QListWidget::itemDoubleClicked, [this] { ListBoxSourseDblClick(); });
    f.on(f.ListBoxDest, &QListWidget::itemDoubleClicked, [this] { ListBoxDestDblClick(); });
    QObject::connect(f.CategPanelIzbrParSet, &TCategoryPanel::expanded, &f,
                     [this, &f] { f.guarded([this] { CategPanelIzbrParSetExpand(); }); });
    // Both label hooks return false, so the labels still receive the double-click.
    new TEventHook(LabelAllPar, [this, &f](QEvent* e) {
        if (e->type() == QEvent::MouseButtonDblClick)
            f.guarded([this] { LabelAllParDblClick(); });
        return false;
    });
    new TEventHook(LabelIzPAr, [this, &f](QEvent* e) {
        if (e->type() == QEvent::MouseButtonDblClick)
            f.guarded([this] { LabelIzPArDblClick(); });
        return false;
    });
    // Returning true for drag and drop events keeps the list's own drop handling from also
    // inserting an item; DragEnter and DragMove both ask ListBoxDestDragOver.
    new TEventHook(f.ListBoxDest->viewport(), [this, &f](QEvent* e) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(e);
            bool accept = false;
            f.guarded([&] { accept = ListBoxDestDragOver(de->source()); });
            if (accept) {
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            QObject* source = de->source();
            // The position is in viewport coordinates, as itemAt expects.
            const QPoint pos = de->position().toPoint();
            f.guarded([&] { ListBoxDestDragDrop(source, pos); });
            // Copy, so the dragging list removes nothing itself.
            de->setDropAction(Qt::CopyAction);
            de->accept();
            return true;
        }
        default:
            return false;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The grid model and its fills

void TMainFormResults::InitResultGridLayout() {
    // Reads the header's current widths, lets StartColumns derive the column widths from them and
    // writes the result back; the pointer cell is reset to -1 until the mouse moves.
    HeaderControlPrint->setBold(true);
    HeaderControlPrint->setDefaultAlignment(Qt::AlignCenter);
    for (int s = 0; s < resultgrid::kSections; ++s)
        m_printColumns.section[size_t(s)] = HeaderControlPrint->sectionWidth(s);
    resultgrid::StartColumns(m_printColumns);
    applyColumns();
    iMouseCol = -1;
    iMouseRow = -1;
}

void TMainFormResults::applyColumns() {
    m_settingColumns = true;
    for (int s = 0; s < resultgrid::kSections; ++s) {
        auto& w = m_printColumns.section[size_t(s)];
        // Negative section widths are written as 0.
        w = std::max(0, w); // the header's minimum width
        HeaderControlPrint->setSectionWidth(s, w);
    }
    for (int c = 0; c < rescol::Count; ++c) {
        const int w = m_printColumns.column[size_t(c)];
        // A negative column width hides the column: -1 hides it, while 0 shows it at zero width.
        StringGridParam->setColumnHidden(c, w < 0);
        if (w >= 0)
            StringGridParam->setColumnWidth(c, w);
    }
    m_settingColumns = false;
}

void TMainFormResults::applyFill(const resultgrid::TFillResult& r) {
    // Tag 0 makes the next ToolButtonIzbrPar click show the selected set again.
    setTag(ToolButtonIzbrPar, 0);
    applyColumns();
    for (int i = 0; i < 3; ++i)
        HeaderControlPrint->setSectionText(4 + i, m_printColumns.ratingTexts[size_t(i)]);
    // Clearing happens first, so a LoadFromExam below still fills the editors afterwards.
    if (r.editorsCleared) {
        RichEditDiagn->clear();
        RichEditDopDiagn->clear();
    }
    switch (r.editors) {
    case resultgrid::TEditors::EmptyConclusion:
        RichEditDiagn->clear();
        break;
    case resultgrid::TEditors::LoadFromExam:
        // Bounded before the editors lay it out, whatever the examination's texts hold.
        RichEditDiagn->setPlainText(CutConclusion(CurrentExam.DiagnLines.join(QLatin1Char('\n'))));
        RichEditDopDiagn->setPlainText(CutConclusion(CurrentExam.HintLines.join(QLatin1Char('\n'))));
        break;
    case resultgrid::TEditors::Leave:
        break;
    }
}

void TMainFormResults::ClearPrint(bool bClearDiagn) {
    // Only the grid is cleared unless bClearDiagn is set.
    resultgrid::ClearPrint(ResultGrid());
    if (bClearDiagn) {
        RichEditDiagn->clear();
        RichEditDopDiagn->clear();
    }
}

void TMainFormResults::PreparePrint(bool bJustLang, bool bColor) {
    applyFill(resultgrid::PreparePrint(ResultGrid(), m_printColumns, bJustLang, bColor));
}

void TMainFormResults::PrepareTalmoPrint(bool bJustLang, bool bColor) {
    applyFill(resultgrid::PrepareTalmoPrint(ResultGrid(), m_printColumns, bJustLang, bColor));
}

void TMainFormResults::PreparePrintChina(bool bJustLang, bool bColor) {
    applyFill(resultgrid::PreparePrintChina(ResultGrid(), m_printColumns, bJustLang, bColor));
}

void TMainFormResults::ProsSG(int ni) { resultgrid::ProsSG(ResultGrid(), ni); }

void TMainFormResults::RenumberRows() { resultgrid::RenumberRows(ResultGrid()); }

void TMainFormResults::writePrintMarks() {
    const TResultGrid& g = ResultGrid();
    SettingsBatch settings;
    // One key per row under the current language, written in one batch and committed at the end.
    for (int r = 0; r < g.rowCount(); ++r)
        settings.WriteIniPar(PrintMarkKey(CurLang, r), PrintMarkValue(g, r));
    settings.commit();
}

// ---------------------------------------------------------------------------------------------
// The grid on screen

QChar TMainFormResults::StringGridParamKeyPress(QChar key) const {
    // Digits and backspace pass unchanged, both separators become the locale's decimal separator,
    // and every other key gives a null QChar.
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9'))
        return key;
    // Both keys give the locale's separator, so a fraction can be typed whichever the locale uses.
    if (key == QLatin1Char('.') || key == QLatin1Char(','))
        return platform::formatSettings().DecimalSeparator;
    if (key == QLatin1Char('\b'))
        return key;
    return QChar();
}

void TMainFormResults::StringGridParamMouseMove(int col, int row) {
    iMouseCol = col;
    iMouseRow = row;
}

void TMainFormResults::StringGridParamMouseDown() {
    TResultGrid& g = ResultGrid();
    // The cell comes from the last mouse move, not from the click itself.
    const int col = iMouseCol;
    const int row = iMouseRow;
    if (col == rescol::PrintMark && row >= 0)
        resultgrid::ToggleMark(g, row);
    // Editing is allowed only in the Value column of a non-heading row inside the grid.
    StringGridParam->setEditingAllowed(col == rescol::Value && row >= 0 && row < g.rowCount() && !g.isHeadingRow(row));
    // Rows are renumbered and marks stored after every click, also outside the mark column.
    RenumberRows();
    writePrintMarks();
}

void TMainFormResults::StringGridParamSetEditText(int col, int row, const QString& value) {
    TResultGrid& g = ResultGrid();
    // The cell is stored first, so ValueEdited sees the new text.
    g.setCell(col, row, value);
    resultgrid::ValueEdited(g, col, row);
}

void TMainFormResults::StringGridParamMouseWheelDown() {
    const int top = StringGridParam->topRow();
    // Scrolls one row until the last row reaches the bottom: with 30 rows and 20 visible, the top
    // row stops at 10.
    if (top < ResultGrid().rowCount() - StringGridParam->visibleRowCount())
        StringGridParam->setTopRow(top + 1);
}

void TMainFormResults::StringGridParamMouseWheelUp() {
    const int top = StringGridParam->topRow();
    if (top > 0)
        StringGridParam->setTopRow(top - 1);
}

void TMainFormResults::HeaderControlPrintSectionResize() {
    // All section widths are read again, since a resize of one can move the others, then
    // SectionResized recomputes the columns.
    for (int s = 0; s < resultgrid::kSections; ++s)
        m_printColumns.section[size_t(s)] = HeaderControlPrint->sectionWidth(s);
    resultgrid::SectionResized(m_printColumns);
    applyColumns();
}

void TMainFormResults::HeaderControlMPokSectionResize(int section) {
    // The summary grid's column follows its header's section width.
    mf().StrGridPar->setColumnWidth(section, mf().HeaderControlMPok->sectionWidth(section));
}

void TMainFormResults::TBNumericOrColorClick() {
    SaveDopDiagn();
    // bColorMode alternates between 0 and -1; any nonzero value is passed as bColor true.
    bColorMode = bColorMode == 0 ? -1 : 0;
    if (CurLang == 16) {
        PreparePrintChina(false, bColorMode != 0);
        TBNumericOrColor->setVisible(true);
    } else {
        PreparePrint(false, bColorMode != 0);
        RenumberRows();
    }
    RenumberRows();
}

void TMainFormResults::ToolButtonCh_UnChClick() {
    // The button is disabled while the marks change and are written.
    ToolButtonCh_UnCh->setEnabled(false);
    // Tag 1 marks every row and sets tag 0; tag 0, the start value, unmarks every row and sets tag
    // 1, so the first click clears all marks.
    if (tagOf(ToolButtonCh_UnCh) == 1) {
        setTag(ToolButtonCh_UnCh, 0);
        resultgrid::SetAllMarks(ResultGrid(), true);
    } else {
        setTag(ToolButtonCh_UnCh, 1);
        resultgrid::SetAllMarks(ResultGrid(), false);
    }
    writePrintMarks();
    ToolButtonCh_UnCh->setEnabled(true);
    RenumberRows();
}

// ---------------------------------------------------------------------------------------------
// Selected-indicator set

void TMainFormResults::PrepareIzbrPar() {
    // Both lists are rebuilt from resultgrid's source and stored entries.
    ListBoxSourse->clear();
    for (const QString& e : resultgrid::SourceSetEntries())
        ListBoxSourse->addItem(makeEntryItem(e));
    QListWidget* dest = mf().ListBoxDest;
    dest->clear();
    for (const QString& e : resultgrid::StoredSetEntries())
        dest->addItem(makeEntryItem(e));
}

// Inserts after the selected entry and selects the new one, so repeated calls keep order: with row
// 2 selected, A goes to 3 and then B to 4.
void TMainFormResults::insertIntoSet(const QString& text) {
    QListWidget* dest = mf().ListBoxDest;
    QListWidgetItem* item = makeEntryItem(text);
    const int sel = selectedRow(dest);
    if (sel < 0) {
        dest->addItem(item);
        return;
    }
    dest->insertItem(sel + 1, item);
    dest->setCurrentItem(item);
}

void TMainFormResults::ListBoxSourseDblClick() {
    const int e = selectedRow(ListBoxSourse);
    if (e < 0)
        return;
    // Once the set holds kSetCapacity entries, a double-click only beeps.
    if (mf().ListBoxDest->count() > resultgrid::kSetCapacity - 1) {
        platform::dialogs().beep();
        return;
    }
    const QString text = ListBoxSourse->item(e)->text();
    insertIntoSet(text);
    // A heading also brings every following source entry up to the next heading.
    if (!isHeadingEntry(text))
        return;
    for (int i = e + 1; i < ListBoxSourse->count() && !isHeadingEntry(ListBoxSourse->item(i)->text()); ++i)
        insertIntoSet(ListBoxSourse->item(i)->text());
}

void TMainFormResults::ListBoxDestDblClick() {
    QListWidget* dest = mf().ListBoxDest;
    const int e = selectedRow(dest);
    if (e < 0)
        return;
    const QString text = dest->item(e)->text();
    // Entries dragged into the set are marked in the source with a leading blank; removing one
    // from the set restores the first source entry with that marked text.
    const QString marked = QLatin1Char(' ') + text;
    for (int i = 0; i < ListBoxSourse->count(); ++i)
        if (ListBoxSourse->item(i)->text() == marked) {
            ListBoxSourse->item(i)->setText(text);
            break;
        }
    delete dest->takeItem(e);
}

bool TMainFormResults::ListBoxDestDragOver(QObject* source) {
    QListWidget* dest = mf().ListBoxDest;
    // A full set refuses every drag, moves within the set included.
    if (dest->count() > resultgrid::kSetCapacity - 1) {
        platform::dialogs().beep();
        return false;
    }
    if (source == ListBoxSourse)
        return selectedRow(ListBoxSourse) >= 0;
    if (source == dest)
        return selectedRow(dest) >= 0;
    return false;
}

void TMainFormResults::ListBoxDestDragDrop(QObject* source, QPoint pos) {
    QListWidget* dest = mf().ListBoxDest;
    // Only the two lists are accepted as sources.
    QListWidget* from = source == ListBoxSourse ? ListBoxSourse : (source == dest ? dest : nullptr);
    if (!from)
        return;
    const int sel = selectedRow(from);
    if (sel < 0)
        return;
    const QListWidgetItem* at = dest->itemAt(pos);
    const int target = at ? dest->row(at) : -1;
    const QString text = from->item(sel)->text();
    QListWidgetItem* item = makeEntryItem(text);
    // Dropping on empty space appends; dropping on an entry inserts before it.
    if (target < 0)
        dest->addItem(item);
    else
        dest->insertItem(target, item);
    if (from == ListBoxSourse) {
        // The source entry gets the leading blank that marks it as copied.
        ListBoxSourse->item(sel)->setText(QLatin1Char(' ') + text);
        return;
    }
    // A move within the set: the original entry goes (one further down when the copy went in before it).
    const int original = (target >= 0 && target <= sel) ? sel + 1 : sel;
    // With sel 5 and target 2, the copy goes to row 2 and the original, now row 6, is removed;
    // with target 7 the original stays at row 5.
    delete dest->takeItem(original);
    dest->setCurrentItem(item);
}

// The set becomes a copy of the whole source list, texts as they stand.
void TMainFormResults::LabelAllParDblClick() {
    QListWidget* dest = mf().ListBoxDest;
    dest->clear();
    for (int i = 0; i < ListBoxSourse->count(); ++i)
        dest->addItem(makeEntryItem(ListBoxSourse->item(i)->text()));
}

// Source entries keep their leading-blank marks.
void TMainFormResults::LabelIzPArDblClick() { mf().ListBoxDest->clear(); }

void TMainFormResults::CategPanelIzbrParSetExpand() {
    TMainForm& f = mf();
    // The other four panels collapse, the set panel opens 400 pixels high and the settings scroll
    // to the top.
    for (TCategoryPanel* p : {f.CategoryPanel1, f.CategoryPanel2, f.CategoryPanel4, f.CategPanelNorms})
        p->collapse();
    f.CategPanelIzbrParSet->setExpandedMinimumHeight(400);
    f.CategPanelIzbrParSet->resize(f.CategPanelIzbrParSet->width(), 400);
    f.CategPGr->verticalScrollBar()->setValue(0);
}

void TMainFormResults::ToolButtonIzbrParClick() {
    // Tag nonzero refills the normal grid, with bJustLang true when there is no examination; tag 0
    // sets tag 1 and shows the set. applyFill resets the tag, so clicks alternate.
    if (tagOf(ToolButtonIzbrPar) != 0) {
        PreparePrint(iCurExamID <= 0, bColorMode != 0);
        return;
    }
    setTag(ToolButtonIzbrPar, 1);
    QStringList entries;
    QListWidget* dest = mf().ListBoxDest;
    for (int i = 0; i < dest->count(); ++i)
        entries << dest->item(i)->text();
    resultgrid::ShowSelectedSet(ResultGrid(), entries, iCurExamID > 0);
}

// ---------------------------------------------------------------------------------------------
// Conclusion, logo and report lines

void TMainFormResults::SaveDopDiagn() {
    // Nothing is stored without a user name and positive user and examination IDs; only
    // RichEditDiagn's text is saved.
    if (sCurUserFIO.isEmpty() || iCurUserID <= 0 || iCurExamID <= 0)
        return;
    const QString text = RichEditDiagn->toPlainText();
    Db().exec(QStringLiteral("UPDATE exams SET exam_diagn = :par_exam_diagn WHERE exam_id = :par_exam_id"),
              {{QStringLiteral("par_exam_diagn"), text}, {QStringLiteral("par_exam_id"), iCurExamID}});
    // Updating CurrentExam lets a later LoadFromExam show the saved text; empty text becomes an
    // empty list, not one empty line.
    CurrentExam.DiagnLines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMainFormResults::limitEditorText(QTextEdit* edit) {
    // removeSelectedText emits textChanged again, and m_limitingText stops that nested call.
    if (m_limitingText)
        return;
    // Counted as the database counts the column: one character per code point.
    const QString text = edit->toPlainText();
    const qsizetype excess = platform::charCount(text) - kConclusionMaxChars;
    if (excess <= 0)
        return;
    m_limitingText = true;
    QTextCursor c = edit->textCursor();
    const qsizetype end = c.position();
    qsizetype from = end;
    // Steps back excess code points from the cursor, a surrogate pair counting once: with excess 3
    // and "ab" plus one pair before the cursor, from moves back 4 units.
    for (qsizetype n = 0; n < excess && from > 0; ++n)
        from -= from >= 2 && QChar::isLowSurrogate(text[from - 1].unicode()) &&
                        QChar::isHighSurrogate(text[from - 2].unicode())
                    ? 2
                    : 1;
    // Typed or pasted text stands before the cursor; a text loaded whole loses its end. Either way the
    // cut falls where a whole character ends.
    if (platform::charCount(QStringView(text).sliced(from, end - from)) >= excess) {
        // Backing up to a cluster boundary may remove more than the excess, never less.
        while (from > 0 && !platform::isClusterBoundary(text, from))
            --from;
        c.setPosition(int(end));
        c.setPosition(int(from), QTextCursor::KeepAnchor);
    } else {
        // Keeps the first kConclusionMaxChars characters as cutToChars counts them and removes the
        // rest up to the end.
        c.setPosition(int(platform::cutToChars(text, kConclusionMaxChars).size()));
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    m_limitingText = false;
}

void TMainFormResults::ChBoxDiagnClick() {
    // A hidden checkbox's size hint is used in place of its height. Checked gives the panel 160
    // pixels, unchecked just the checkbox plus 6; with a 563-pixel total, checked yields 403 and
    // 160.
    const int boxHeight = ChBoxDiagn->isVisible() ? ChBoxDiagn->height() : ChBoxDiagn->sizeHint().height();
    int h = ChBoxDiagn->isChecked() ? 160 : boxHeight + 6;
    if (h < 1)
        h = 160;
    const QList<int> sizes = SplitterPrint->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    SplitterPrint->setSizes({std::max(0, total - h), h});
}

void TMainFormResults::showLogo(const QImage& picture, QSize size) {
    const QSize panel = mf().Panellogo->size();
    // Centred with upward rounding: a 310-pixel panel and a 101-pixel logo give top ceil(104.5) =
    // 105.
    const int top = int(std::ceil((panel.height() - size.height()) / 2.0));
    const int left = int(std::ceil((panel.width() - size.width()) / 2.0));
    ImageLogo->setGeometry(left, top, size.width(), size.height());
    ImageLogo->setPixmap(QPixmap::fromImage(picture));
    // m_logoPicture keeps the picture now shown.
    m_logoPicture = picture;
}

void TMainFormResults::DrawLogo() {
    try {
        QImage picture;
        // With no row an empty picture is shown; bytes IsOperatorLogo rejects show the built-in
        // logo fitted to the panel, and bytes that are no BMP throw and show it at
        // kLogoFallbackSize.
        const auto rows = Db().select(QStringLiteral("SELECT f5 FROM dop;"));
        if (!rows.isEmpty()) {
            const QByteArray stored = rows.first().value(0).toByteArray();
            if (!IsOperatorLogo(stored))
                picture = m_builtInLogo;
            else if (!picture.loadFromData(stored, "BMP"))
                throw std::runtime_error("the stored logo is no bitmap");
        }
        showLogo(picture, FitLogo(picture.size(), mf().Panellogo->size()).size());
    } catch (const std::exception&) {
        showLogo(m_builtInLogo, kLogoFallbackSize);
    }
    // Lets pending events run before returning, the label's repaint among them.
    QCoreApplication::processEvents();
}

void TMainFormResults::BtnSetLogoClick() {
    // Cancelling changes nothing; otherwise the file's bytes are stored unchecked, and DrawLogo
    // decides whether they load.
    const QString file =
        platform::dialogs().openFileName(QString(), QString(), {QStringLiteral("Bitmaps (*.bmp)")});
    if (file.isEmpty())
        return;
    ImageLogo->clear();
    m_logoPicture = QImage();
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the logo file cannot be read");
        const QByteArray bytes = f.readAll();
        Db().exec(QStringLiteral("UPDATE dop SET f5 = :p_f5;"), {{QStringLiteral("p_f5"), bytes}});
        DrawLogo();
    } catch (const std::exception&) {
        showLogo(m_builtInLogo, kLogoFallbackSize);
    }
}

void TMainFormResults::CheckBoxBoldClick(int line) {
    if (line < 0 || line > 3)
        return;
    QCheckBox* box = mf().CheckBoxBold[size_t(line)];
    QLineEdit* edit = mf().EditLogoStr[size_t(line)];
    const bool bold = box->isChecked();
    // The box and the edit both take the weight, so the edit previews the line and ReportInput
    // reads its font.
    QFont bf = box->font();
    bf.setBold(bold);
    box->setFont(bf);
    QFont ef = edit->font();
    ef.setBold(bold);
    edit->setFont(ef);
}

void TMainFormResults::TBSelectFontClick() {
    // Only family and point size pass to the grid and both editors, other font attributes stay;
    // rows become pointSize + 11 high, 19 for 8 points.
    if (!FontDialog1Execute)
        return;
    const std::optional<QFont> chosen = FontDialog1Execute(FontDialog1);
    if (!chosen)
        return;
    FontDialog1 = *chosen;
    for (QWidget* w : {static_cast<QWidget*>(StringGridParam), static_cast<QWidget*>(RichEditDiagn),
                       static_cast<QWidget*>(RichEditDopDiagn)}) {
        QFont font = w->font();
        font.setFamily(chosen->family());
        font.setPointSize(chosen->pointSize());
        w->setFont(font);
    }
    StringGridParam->verticalHeader()->setDefaultSectionSize(chosen->pointSize() + 11);
}

std::array<TMainFormResults::TReportHeaderLine, 4> TMainFormResults::ReportHeaderLines() const {
    // const_cast reaches the non-const mf; the widgets are only read.
    auto& f = const_cast<TMainFormResults*>(this)->mf();
    std::array<TReportHeaderLine, 4> lines;
    for (size_t i = 0; i < 4; ++i)
        lines[i] = {f.EditLogoStr[i]->text(), f.CheckBoxBold[i]->isChecked()};
    return lines;
}

bool TMainFormResults::PrintConclusion() const { return ChBoxDiagn->isChecked(); }

// Plain text of the conclusion editor, which ReportInput splits into lines.
QString TMainFormResults::ConclusionText() const { return RichEditDiagn->toPlainText(); }
