/*
 * Implements the language side of the main window: it builds the flag-marked language menu,
 * chooses the language at start-up and on a menu click, and puts the current language's texts on
 * the window's controls. SetupLangUi creates the menu actions in kLangItems order, and
 * SetupLangMenu then stores each item's language tag in its data. The start-up path and LangClick
 * both decide by that tag. LangClick sets CurLang, loads that language's data, stores the choice
 * under "Lang" and calls PrepereInterface. PrepereInterface relabels every control listed in
 * kBindings through Mess and rebuilds the parts that depend on the language. Spanish (Chile) hides
 * the mode button and disables both SI commands.
 */
#include "app/gui/MainForm.h"

#include "app/Settings.h"
#include "app/UnitGlobalVar.h"
#include "app/gui/AboutForm.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Indicators.h"
#include "catalogue/NormTables.h"
#include "catalogue/Norms.h"
#include "lang/LangMess.h"
#include "platform/KeyValueLines.h"
#include "reports/ResultGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFormLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTextEdit>

namespace {

// Selects the edition of the about window; runAboutEdition maps each value to one InfoType call.
enum class TAbout { KELDO, FOLIRE, QUB, QUB_UA };

// name becomes the action's object name, tag is the language index stored in the action's data and
// written to CurLang, and picture indexes ImListFlags.
struct TLangItem {
    const char* name;
    const char* caption; // UTF-8, the language's own name
    int tag;
    int picture;
    TAbout about;
};

// Menu order.
constexpr TLangItem kLangItems[] = {
    {"Nru", "Русский", 1, 8, TAbout::QUB},
    {"Nukr", "Українська", 2, 13, TAbout::QUB_UA},
    {"Nen", "English", 10, 14, TAbout::KELDO},
    {"Nro", "Română", 9, 7, TAbout::KELDO},
    {"Nslo", "Slovenčina", 3, 9, TAbout::KELDO},
    {"Nslov", "Slovenščina", 8, 10, TAbout::KELDO},
    {"Npo", "Polski", 11, 6, TAbout::KELDO},
    {"Nita", "Italiano", 6, 5, TAbout::KELDO},
    {"Nmag", "Magyar", 5, 4, TAbout::KELDO},
    {"Ncz", "Čeština", 4, 2, TAbout::KELDO},
    {"Nspa", "Español", 12, 11, TAbout::FOLIRE},
    {"NspaEU", "Français", 19, 19, TAbout::KELDO},
    {"Ngem", "Deutsch", 7, 3, TAbout::KELDO},
    {"Nuae", "UAE", 14, 12, TAbout::KELDO},
    {"Nind", "Български", 15, 15, TAbout::KELDO},
    {"Nchi", "中文", 16, 16, TAbout::QUB},
    {"Ntrk", "Türkçe", 17, 17, TAbout::KELDO},
    {"NViet", "Tiếng việt ", 18, 18, TAbout::KELDO},
    {"Nspachile", "Español(Chile)", 20, 20, TAbout::FOLIRE},
    {"NSrpski", "Srpski", 21, 21, TAbout::KELDO},
    {"NHrvatski", "Hrvatski", 22, 22, TAbout::KELDO},
    {"NJP", "日本語", 23, 23, TAbout::KELDO},
    {"NGreec", "Ελλάδα", 24, 24, TAbout::KELDO},
};

// Language index of Spanish (Chile), the one language that several functions below handle in a
// branch of its own.
constexpr int kChile = 20;

// A language with a menu item of its own other than English and Spanish (Chile).
bool isOwnLanguageTag(int tag) {
    // Tags 10, 13, 14 and 20, and anything outside 1..24, give false. Callers treat 20 separately
    // and send everything else, including the item with tag 14 and the tag 0 of an unset action,
    // to English.
    return (tag >= 1 && tag <= 9) || tag == 11 || tag == 12 || (tag >= 15 && tag <= 19) || (tag >= 21 && tag <= 24);
}

// Flag pictures: colour bands, with one simple mark where bands alone say too little.
enum class TMark { None, LeftTriangle, LeftBand, Canton, Disc, Cross };
// bands are painted in order as stripes of near-equal size, top to bottom, or left to right when
// vertical. mark is painted over them in markColour. picture is the ImListFlags index the icon
// goes to.
struct TFlag {
    int picture;
    bool vertical;
    QList<QRgb> bands;
    TMark mark = TMark::None;
    QRgb markColour = 0;
};

// Pictures 0 and 1 have no entry here, so they stay null icons in ImListFlags.
const TFlag kFlags[] = {
    {2, false, {0xffffff, 0xd7141a}, TMark::LeftTriangle, 0x11457e},
    {3, false, {0x000000, 0xdd0000, 0xffce00}},
    {4, false, {0xce2939, 0xffffff, 0x477050}},
    {5, true, {0x009246, 0xffffff, 0xce2b37}},
    {6, false, {0xffffff, 0xdc143c}},
    {7, true, {0x002b7f, 0xfcd116, 0xce1126}},
    {8, false, {0xffffff, 0x0039a6, 0xd52b1e}},
    {9, false, {0xffffff, 0x0b4ea2, 0xee1c25}, TMark::Disc, 0xee1c25},
    {10, false, {0xffffff, 0x005da4, 0xed1c24}, TMark::Canton, 0x005da4},
    {11, false, {0xaa151b, 0xf1bf00, 0xf1bf00, 0xaa151b}},
    {12, false, {0x00732f, 0xffffff, 0x000000}, TMark::LeftBand, 0xff0000},
    {13, false, {0x0057b7, 0xffd700}},
    {14, false, {0x012169}, TMark::Cross, 0xc8102e},
    {15, false, {0xffffff, 0x00966e, 0xd62612}},
    {16, false, {0xee1c25}, TMark::Canton, 0xffff00},
    {17, false, {0xe30a17}, TMark::Disc, 0xffffff},
    {18, false, {0xda251d}, TMark::Disc, 0xffff00},
    {19, true, {0x0055a4, 0xffffff, 0xef4135}},
    {20, false, {0xffffff, 0xd52b1e}, TMark::Canton, 0x0039a6},
    {21, false, {0xc6363c, 0x0c4076, 0xffffff}},
    {22, false, {0xff0000, 0xffffff, 0x171796}, TMark::Disc, 0xff0000},
    {23, false, {0xffffff}, TMark::Disc, 0xbc002d},
    {24, false, {0x0d5eaf, 0xffffff, 0x0d5eaf, 0xffffff, 0x0d5eaf}, TMark::Canton, 0x0d5eaf},
};

// Paints a 20 by 14 icon in three layers: the bands, then the mark, then a one-pixel grey frame.
QIcon flagIcon(const TFlag& f) {
    constexpr int w = 20, h = 14;
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    QPainter p(&pm);
    const int n = int(f.bands.size());
    int i = 0;
    for (QRgb c : f.bands) {
        // Integer edges leave no gaps between stripes. Three horizontal bands on h = 14 start at
        // 0, 4 and 9 and end at 14, so their heights are 4, 5 and 5. Three vertical bands on w =
        // 20 are 6, 7 and 7 wide.
        const QRect band = f.vertical ? QRect(i * w / n, 0, (i + 1) * w / n - i * w / n, h)
                                      : QRect(0, i * h / n, w, (i + 1) * h / n - i * h / n);
        p.fillRect(band, QColor(c));
        ++i;
    }
    const QColor mark(f.markColour);
    // Antialiasing affects only the triangle and the disc. It is switched off again before the
    // frame, so the frame is drawn without it.
    p.setRenderHint(QPainter::Antialiasing);
    switch (f.mark) {
    case TMark::LeftTriangle: {
        const QPointF tri[3] = {QPointF(0, 0), QPointF(w / 2.0, h / 2.0), QPointF(0, h)};
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawPolygon(tri, 3);
        break;
    }
    case TMark::LeftBand: p.fillRect(QRect(0, 0, w / 4, h), mark); break;
    // The canton covers the top-left 8 by 7 pixels: two fifths of the width and half the height.
    case TMark::Canton: p.fillRect(QRect(0, 0, w * 2 / 5, h / 2), mark); break;
    case TMark::Disc:
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // The disc is centred at (10, 7) with radius 3.5, a quarter of the height.
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), h / 4.0, h / 4.0);
        break;
    case TMark::Cross:
        // A white cross 4 pixels wide goes down first, then the coloured cross 2 pixels wide on
        // its centre. This leaves a one-pixel white edge on each side.
        p.fillRect(QRect(w / 2 - 2, 0, 4, h), Qt::white);
        p.fillRect(QRect(0, h / 2 - 2, w, 4), Qt::white);
        p.fillRect(QRect(w / 2 - 1, 0, 2, h), mark);
        p.fillRect(QRect(0, h / 2 - 1, w, 2), mark);
        break;
    case TMark::None: break;
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    // With w - 1 and h - 1 the frame covers columns 0..19 and rows 0..13, so all four sides fall
    // inside the pixmap.
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    return QIcon(pm);
}

// Searches the static table, not the menu actions. It returns null for a tag that no item has, and
// runAboutEdition treats that case as KELDO.
const TLangItem* itemByTag(int tag) {
    for (const TLangItem& it : kLangItems)
        if (it.tag == tag)
            return &it;
    return nullptr;
}

// ---- The binding table of the main window's texts.

enum class TBind { Caption, Hint, Text, Label, Section };

// Each entry holds a control's object name, how the text is applied, the Mess slot and, for
// Section only, the header section index. Several entries may name one control with different
// kinds.
struct TBinding {
    const char* name;
    TBind kind;
    int slot;
    int section = 0;
};

// applyControlTexts walks this table in order. A name with no matching child is warned about and
// skipped, and the remaining entries still apply.
const TBinding kBindings[] = {
    {"EditFind", TBind::Text, 32},
    {"EditFind", TBind::Hint, 51},
    {"LabelFilter", TBind::Caption, 103},
    {"RBtnDay", TBind::Caption, 139},
    {"RBtnPreriod", TBind::Caption, 140},
    {"DateTimeFilterPacientsFrom", TBind::Hint, 104},
    {"DateTimeFilterPacientsTill", TBind::Hint, 104},
    {"BtnCancelFilter", TBind::Hint, 105},
    {"BtnFilter", TBind::Hint, 106},
    {"GroupBoxExamList", TBind::Caption, 40},
    {"GroupBoxMPok", TBind::Caption, 41},
    {"HeaderControlMPok", TBind::Section, 42, 0},
    {"HeaderControlMPok", TBind::Section, 23, 1},
    {"ToolBtnGroop", TBind::Hint, 46},
    {"ToolBtnAdd", TBind::Hint, 47},
    {"ToolBtnEdit", TBind::Hint, 48},
    {"ToolBtnDel", TBind::Hint, 49},
    {"ToolBtnMegre", TBind::Hint, 99},
    {"ToolBtnDelExam", TBind::Hint, 50},
    {"ToolBtnWWWExamSI", TBind::Hint, 127},
    {"ToolBtnWWWExamSGS", TBind::Hint, 127},
    {"ToolBtnBalans", TBind::Hint, 133},
    {"TreeAdd_", TBind::Caption, 47},
    {"TreeEdit_", TBind::Caption, 48},
    {"TreeDelete_", TBind::Caption, 49},
    {"TreeMegre_", TBind::Caption, 99},
    {"ExamAdd_", TBind::Caption, 4},
    {"ExamDelete_", TBind::Caption, 50},
    {"ExamWWW_SI", TBind::Caption, 126},
    {"ExamWWW_SGS", TBind::Caption, 126},
    {"RGroupInterv", TBind::Caption, 43},
    {"RGroupInterv", TBind::Hint, 52},
    {"LEdLSA", TBind::Label, 14},
    {"LEdPSA", TBind::Label, 15},
    {"LEdLPV", TBind::Label, 16},
    {"LEdPPV", TBind::Label, 17},
    {"LEdABD", TBind::Label, 18},
    {"LEdLSA", TBind::Hint, 53},
    {"LEdPSA", TBind::Hint, 54},
    {"LEdLPV", TBind::Hint, 55},
    {"LEdPPV", TBind::Hint, 56},
    {"LEdABD", TBind::Hint, 57},
    {"Elsapsa", TBind::Label, 44},
    {"Elpvppv", TBind::Label, 45},
    {"Elsapsa", TBind::Hint, 58},
    {"Elpvppv", TBind::Hint, 59},
    {"PBoxLSA", TBind::Hint, 60},
    {"PBoxPSA", TBind::Hint, 61},
    {"PBoxLPV", TBind::Hint, 62},
    {"PBoxPPV", TBind::Hint, 63},
    {"PBoxABD", TBind::Hint, 64},
    {"Chart", TBind::Hint, 65},
    {"Stop_", TBind::Caption, 119},
    {"ToolBtnPrint", TBind::Hint, 66},
    {"ToolBtnHTML", TBind::Hint, 67},
    {"ToolButtonCh_UnCh", TBind::Hint, 68},
    {"ToolButtonIzbrPar", TBind::Hint, 150},
    {"StringGridParam", TBind::Hint, 71},
    {"HeaderControlPrint", TBind::Section, 20, 0},
    {"HeaderControlPrint", TBind::Section, 21, 1},
    {"HeaderControlPrint", TBind::Section, 22, 2},
    {"HeaderControlPrint", TBind::Section, 23, 3},
    {"RichEditDiagn", TBind::Hint, 69},
    {"ChBoxDiagn", TBind::Caption, 138},
    // TabSheetAllPar (149) and TabSheetIzbrPar (147) are the tabs of the indicator tile view, which
    // sits on the page whose tab is never shown and is not built: they have no control to carry them.
    {"CategoryPanel1", TBind::Caption, 35},
    {"CategoryPanel2", TBind::Caption, 141},
    {"CategoryPanel4", TBind::Caption, 38},
    {"CategPanelIzbrParSet", TBind::Caption, 147},
    {"CategPanelNorms", TBind::Caption, 165},
    {"LabelLogoStr", TBind::Caption, 72},
    {"LabelLogo", TBind::Caption, 73},
    {"LabelImLogo", TBind::Caption, 33},
    {"BtnSetLogo", TBind::Caption, 75},
    {"CheckBoxBold0", TBind::Caption, 83},
    {"CheckBoxBold1", TBind::Caption, 83},
    {"CheckBoxBold2", TBind::Caption, 83},
    {"CheckBoxBold3", TBind::Caption, 83},
    {"GroupBoxServer", TBind::Caption, 144},
    {"LabelServer", TBind::Caption, 142},
    {"LabelPort", TBind::Caption, 143},
    {"GroupBoxProxy", TBind::Caption, 114},
    {"LabelProxyServer", TBind::Caption, 115},
    {"LabelProxyPort", TBind::Caption, 116},
    {"LabelProxyLogin", TBind::Caption, 117},
    {"LabelProxyPass", TBind::Caption, 118},
    {"CBBasicAuthentication", TBind::Caption, 145},
    {"LabelUpd3", TBind::Caption, 79},
    {"BtnUpdate", TBind::Caption, 81},
    {"LabelDef", TBind::Caption, 82},
    {"ButtonSetDef", TBind::Caption, 74},
    {"LabelIzPAr", TBind::Caption, 148},
    {"LabelAllPar", TBind::Caption, 149},
    {"BtnClrNorms", TBind::Caption, 74},
    {"Lang_", TBind::Caption, 97},
    {"VORNAHelp_", TBind::Caption, 108},
    {"About_", TBind::Caption, 107},
};

// The checks run from specific to general. A QMenu is itself a widget and would otherwise reach
// the last branch, which treats a widget as a tab page or a window. A widget that is neither a tab
// page nor a window gets no caption.
void setCaption(QObject* o, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
    } else if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
    } else if (auto* panel = qobject_cast<TCategoryPanel*>(o)) {
        panel->setCaption(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(text);
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
        // A page of a tab widget: the caption is its tab's text.
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setTabText(tabs->indexOf(w), text);
        else if (w->isWindow())
            w->setWindowTitle(text);
    }
}

// Actions get their own tooltip and other widgets the widget tooltip. An object that is neither is
// ignored.
void setHint(QObject* o, const QString& text) {
    if (auto* a = qobject_cast<QAction*>(o))
        a->setToolTip(text);
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(text);
}

// The caption attached to an edit: a label naming it as its buddy, or its label in a form layout.
QLabel* attachedLabel(const QWidget* root, QWidget* field) {
    // Buddy labels are searched across the whole window first. After that, each ancestor's form
    // layout is asked for the field's label. A null result makes a Label binding do nothing.
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->buddy() == field)
            return l;
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget())
        if (auto* form = qobject_cast<QFormLayout*>(p->layout()))
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(field)))
                return l;
    return nullptr;
}

} // namespace

// This static_cast compiles only because TMainForm derives from TMainFormLang. It is valid only
// when the object really is a TMainForm.
TMainForm& TMainFormLang::mf() { return static_cast<TMainForm&>(*this); }
const TMainForm& TMainFormLang::mf() const { return static_cast<const TMainForm&>(*this); }

// ImListFlags gets 25 entries so that a picture number 0..24 can be used directly as its index.
// Pictures with no flag stay null icons.
void TMainFormLang::SetupLangUi() {
    ImListFlags.clear();
    for (int i = 0; i <= 24; ++i)
        ImListFlags << QIcon();
    for (const TFlag& f : kFlags)
        ImListFlags[f.picture] = flagIcon(f);

    QMenu* menu = mf().Lang_;
    for (const TLangItem& it : kLangItems) {
        // value() returns a null icon for a picture outside the list.
        QAction* a = menu->addAction(ImListFlags.value(it.picture), QString::fromUtf8(it.caption));
        a->setObjectName(QString::fromLatin1(it.name));
        LangItems << a;
        // Only the Chinese item is routed to NchiClick. Both handlers simply call LangClick, so
        // every item ends in the same code.
        const bool chinese = qstrcmp(it.name, "Nchi") == 0;
        // The actions are created without data. Their tags arrive only with SetupLangMenu, and
        // LangItemTag reads 0 until then.
        mf().on(a, &QAction::triggered, [this, a, chinese] { chinese ? NchiClick(a) : NenClick(a); });
    }
}

// Pairs actions with table rows by position. This requires that LangItems was filled by
// SetupLangUi in kLangItems order with nothing else appended. Every item is enabled again here.
void TMainFormLang::SetupLangMenu() {
    for (int i = 0; i < LangItems.size(); ++i) {
        LangItems[i]->setData(kLangItems[i].tag);
        LangItems[i]->setEnabled(true);
    }
}

// Returns 0 for a null action or one without data. isOwnLanguageTag rejects 0, so LangClick treats
// it as English.
int TMainFormLang::LangItemTag(const QAction* item) { return item ? item->data().toInt() : 0; }

QAction* TMainFormLang::LangItemByTag(int tag) const {
    for (QAction* a : LangItems)
        if (LangItemTag(a) == tag)
            return a;
    return nullptr;
}

void TMainFormLang::setSiCommandsEnabled(bool enabled) {
    mf().ToolBtnWWWExamSI->setEnabled(enabled);
    mf().ExamWWW_SI->setEnabled(enabled);
}

// Sets the start-up language from the stored "Lang" value. The stored language is used only when
// its menu item is found and enabled; anything else falls back to English. For example, a stored
// 13 is neither an own language nor Chile, so the result is 10.
void TMainFormLang::EnableDisableLang() {
    const int value = ReadIniPar(QStringLiteral("Lang"));
    setSiCommandsEnabled(true);
    int chosen = kLangEnglish;
    if (isOwnLanguageTag(value)) {
        const QAction* item = LangItemByTag(value);
        if (item && item->isEnabled())
            chosen = value;
    } else if (value == kChile) {
        // Spanish (Chile) is looked up by object name, the name SetupLangUi gave its action,
        // rather than by tag.
        const QAction* item = mf().findChild<QAction*>(QStringLiteral("Nspachile"));
        if (item && item->isEnabled())
            chosen = kChile;
    }
    CurLang = chosen;
    // The language's names, headings and report variant, then its unit suffixes.
    LoadLanguageCatalogue(CurLang);
    if (CurLang == kChile) {
        setSiCommandsEnabled(false);
        // The mode button is hidden under this language from the start, as the menu choice hides it.
        mf().TBNumericOrColor->setVisible(false);
    }
    setAIHint();
}

void TMainFormLang::NenClick(QAction* Sender) { LangClick(Sender); }
void TMainFormLang::NchiClick(QAction* Sender) { LangClick(Sender); }

// Resets the Chile-only state first (mode button shown, SI commands enabled), so switching away
// from Spanish (Chile) undoes it. The Chile branch below hides and disables them again.
void TMainFormLang::LangClick(QAction* Sender) {
    QWidget* modeButton = mf().TBNumericOrColor;
    modeButton->setVisible(true);
    setSiCommandsEnabled(true);

    const int tag = LangItemTag(Sender);
    if (isOwnLanguageTag(tag)) {
        // CurLang already holds the new language when InitParFor and runAboutEdition run.
        CurLang = tag;
        InitParFor(tag);
        runAboutEdition(tag);
    } else if (tag == kChile) {
        CurLang = kChile;
        InitParSPAChile();
        runAboutEdition(kChile);
        modeButton->setVisible(false);
        setSiCommandsEnabled(false);
    } else {
        CurLang = kLangEnglish;
        InitParEN();
        runAboutEdition(kLangEnglish);
    }

    // PrepereInterface runs only after CurLang and the stored setting are updated, so its Mess
    // lookups and the print-mark keys it reads use the new language.
    setAIHint();
    InitUnits(CurLang);
    WriteIniPar(QStringLiteral("Lang"), QString::number(CurLang)); // a failed write is not reported
    PrepereInterface();
    mf().TreeExamClick();
}

// Reapplies only the language-dependent command state for the current CurLang, without reloading
// any texts. For any language but Spanish (Chile) it shows the mode button and enables the SI
// commands.
void TMainFormLang::ApplyLanguageCommands() {
    const bool chile = CurLang == kChile;
    mf().TBNumericOrColor->setVisible(!chile);
    setSiCommandsEnabled(!chile);
    setAIHint();
    runAboutEdition(CurLang);
}

void TMainFormLang::setAIHint() {
    QWidget* ai = mf().findChild<QWidget*>(QStringLiteral("ToolBottonAI"));
    if (!ai)
        return;
    // Only image indices 38 and 39 have a hint. With any other index the tooltip keeps its
    // previous text.
    const int picture = mf().ToolBottonAIImageIndex();
    if (picture == 38)
        ai->setToolTip(Mess(176));
    else if (picture == 39)
        ai->setToolTip(Mess(177));
}

void TMainFormLang::runAboutEdition(int tag) {
    TAboutForm* about = AboutForm; // made after the main window; absent while it starts
    if (!about)
        return;
    const TLangItem* it = itemByTag(tag);
    switch (it ? it->about : TAbout::KELDO) {
    case TAbout::KELDO: about->InfoTypeKELDO(); break;
    case TAbout::FOLIRE: about->InfoTypeFOLIRE(); break;
    case TAbout::QUB: about->InfoTypeQUB(); break;
    case TAbout::QUB_UA: about->InfoTypeQUB_UA(); break;
    }
}

// The numbered steps run in this order. Step 4 must come before step 5 because the print marks are
// restored for every row of the resized grid.
void TMainFormLang::PrepereInterface() {
    TMainForm& f = mf();
    ChangeNorms();                                             // 1
    applyControlTexts();                                       // 2
    for (TCategoryPanel* p : {f.CategoryPanel1, f.CategoryPanel2, f.CategoryPanel4, f.CategPanelIzbrParSet,
                              f.CategPanelNorms})              // 3
        p->collapse();
    // The grid has 155 rows for Chinese (16), 189 for Spanish (Chile) and 171 for every other
    // language.
    f.ResultGrid().setRowCount(CurLang == 16 ? 155 : CurLang == kChile ? 189 : 171);   // 4
    restorePrintMarks();                                       // 5
    // 6. The names-only fill empties the conclusion editor, but the editor is what gets stored for the
    // examination on show (when it is shown again, or the window closes): its text is kept.
    const QString conclusion = f.RichEditDiagn->toPlainText();
    f.PreparePrint(true, bColorMode != 0);
    f.RichEditDiagn->setPlainText(conclusion);

    const int shown = f.NormsGridSystem();                     // 7
    // The norms are reloaded and written back to the grid only when SetSGSorSINormsFromSGtoN
    // returns 0 and SaveNormsGrid returns true. Because of &&, the save is not attempted when the
    // first call returns anything else.
    if (f.SetSGSorSINormsFromSGtoN(shown) == 0 && f.SaveNormsGrid(shown)) {
        SetSGSorSINormsFromDB(shown);
        f.SetNormsFromNtoSG(shown);
    }
    // Runs the pending layout and paint events of the relabelled window before returning.
    QCoreApplication::processEvents();                         // 8
}

// All texts come from Mess, so they follow CurLang. An empty slot gives an empty caption or hint.
void TMainFormLang::applyControlTexts() {
    TMainForm& f = mf();
    f.setWindowTitle(Mess(102));
    for (const TBinding& b : kBindings) {
        QObject* o = f.findChild<QObject*>(QString::fromLatin1(b.name));
        if (!o) {
            qWarning("no control %s for its interface text", b.name);
            continue;
        }
        const QString text = Mess(b.slot);
        switch (b.kind) {
        case TBind::Caption: setCaption(o, text); break;
        case TBind::Hint: setHint(o, text); break;
        case TBind::Text:
            // Text bindings affect only line edits; any other kind of control with that name is
            // left alone.
            if (auto* e = qobject_cast<QLineEdit*>(o))
                e->setText(text);
            break;
        case TBind::Label:
            if (auto* w = qobject_cast<QWidget*>(o))
                if (QLabel* l = attachedLabel(&f, w))
                    l->setText(text);
            break;
        case TBind::Section:
            if (auto* h = qobject_cast<THeaderControl*>(o))
                h->setSectionText(b.section, text);
            break;
        }
    }
    // The page tabs show pictures; the patients tab also its caption.
    f.PageCtrl->setTabText(f.PageCtrl->indexOf(f.TabShMain), Mess(39));
    // The tree's box keeps the patient count its caption carries everywhere else.
    f.GroupBoxTree->setTitle(Mess(39) + QStringLiteral(" (%1):").arg(iUserCount));
    // Only the tree's first top-level item is renamed, and an empty tree is skipped.
    if (f.TreeExam->topLevelItemCount() > 0)
        f.TreeExam->topLevelItem(0)->setText(0, Mess(4));
    // Each interval caption keeps the number from its object name: mid(3, 3) of "int360_" is
    // "360", and Mess(120) follows it.
    for (const char* name : {"int180_", "int360_", "int720_"})
        if (QObject* o = f.findChild<QObject*>(QString::fromLatin1(name)))
            setCaption(o, QString::fromLatin1(name).mid(3, 3) + Mess(120));

    // The menu bar again, Exit at its right end with its new caption, then redrawn.
    f.Exit_->setText(Mess(96));
    f.moveExitRight();
    // Growing and then shrinking by one pixel leaves the size where it started, but the window
    // lays itself out again.
    f.resize(f.width(), f.height() + 1);
    f.resize(f.width(), f.height() - 1);
}

// Each row's mark is stored under "<CurLang>X<row>", for example "10X3" for row 3 in English, so
// every language keeps its own marks. A stored "*" leaves the row unmarked; any other value sets
// kPrintMark.
void TMainFormLang::restorePrintMarks() {
    TResultGrid& grid = mf().ResultGrid();
    const SettingsBatch settings; // one read of the settings file for all rows
    // Uses the row count PrepereInterface set just before, so every row the current language shows
    // is covered.
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QString mark = settings.ReadIniStrPar(QStringLiteral("%1X%2").arg(CurLang).arg(r));
        grid.setCell(rescol::PrintMark, r, mark == QLatin1String("*") ? QString() : QString::fromLatin1(kPrintMark));
    }
}
