// The main window as the operator meets it in each language: every bound text in its control and
// fitting it, no English where the language has its own text, tool buttons as pictures, headers one
// line tall, the menu bar's corner and the help menu after a switch, the reset from Spanish (Chile).
#include "app/Settings.h"
#include "reports/gui/ResultGridView.h"
#include "tests/langswitch/FormFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolButton>

using langtest::StartedForm;

namespace {
// Designed window width, used with kHeight by showAtDesignedSize and as one of the sizes the fit
// and header tests use; headersAreOneLineTall checks that all 14 rows fit only when the height is
// at least kHeight.
constexpr int kWidth = 1024;
constexpr int kHeight = 700;

// Builds a settings text with a "Lang" line and the number on the next, each ending in CRLF; for
// example, 16 gives "Lang\r\n16\r\n". Tests hand it to StartedForm so the window starts with that
// Lang value instead of being switched through the menu.
QByteArray langSetting(int lang) { return "Lang\r\n" + QByteArray::number(lang) + "\r\n"; }

// The languages everyLanguageFitsTheWindow walks, in this order, on one window, so each switch
// starts from the language before it; 13 and 14 are not in the list.
const QList<int> kLanguages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Menu item of each language.
QString itemName(int lang) {
    // Built once on first call; every number in kLanguages has an entry, and chooseLanguage looks
    // the QAction up by this object name.
    static const QHash<int, QString> names{
        {1, "Nru"},     {2, "Nukr"},  {3, "Nslo"},  {4, "Ncz"},       {5, "Nmag"},     {6, "Nita"},
        {7, "Ngem"},    {8, "Nslov"}, {9, "Nro"},   {10, "Nen"},      {11, "Npo"},     {12, "Nspa"},
        {15, "Nind"},   {16, "Nchi"}, {17, "Ntrk"}, {18, "NViet"},    {19, "NspaEU"},  {20, "Nspachile"},
        {21, "NSrpski"}, {22, "NHrvatski"}, {23, "NJP"}, {24, "NGreec"}};
    return names.value(lang);
}

// Which text of a control a Bound entry checks; shown() maps each value to the getter that reads
// it.
enum class Prop { Caption, Hint, Text, Label, Section };
// One expected text: the control with object name @c name must show LangMess[lang][slot] through
// property @c prop.
struct Bound {
    // Object name searched with findChild over the whole form, so it may match a widget, an action
    // or a menu.
    const char* name;
    Prop prop;
    // Index into the language's row of LangMess; several entries share a slot, for example the day
    // and period hints both use 104.
    int slot;
    // Header section index, read only for Prop::Section and left at 0 otherwise.
    int section = 0;
};

// The main window's texts as the operator is meant to see them, control by control.
const Bound kBound[] = {
    {"EditFind", Prop::Text, 32}, {"EditFind", Prop::Hint, 51}, {"LabelFilter", Prop::Caption, 103},
    {"RBtnDay", Prop::Caption, 139}, {"RBtnPreriod", Prop::Caption, 140},
    {"DateTimeFilterPacientsFrom", Prop::Hint, 104}, {"DateTimeFilterPacientsTill", Prop::Hint, 104},
    {"BtnCancelFilter", Prop::Hint, 105}, {"BtnFilter", Prop::Hint, 106},
    {"GroupBoxExamList", Prop::Caption, 40}, {"GroupBoxMPok", Prop::Caption, 41},
    {"HeaderControlMPok", Prop::Section, 42, 0}, {"HeaderControlMPok", Prop::Section, 23, 1},
    {"ToolBtnGroop", Prop::Hint, 46}, {"ToolBtnAdd", Prop::Hint, 47}, {"ToolBtnEdit", Prop::Hint, 48},
    {"ToolBtnDel", Prop::Hint, 49}, {"ToolBtnMegre", Prop::Hint, 99}, {"ToolBtnDelExam", Prop::Hint, 50},
    {"ToolBtnWWWExamSI", Prop::Hint, 127}, {"ToolBtnWWWExamSGS", Prop::Hint, 127},
    {"ToolBtnBalans", Prop::Hint, 133}, {"TreeAdd_", Prop::Caption, 47}, {"TreeEdit_", Prop::Caption, 48},
    {"TreeDelete_", Prop::Caption, 49}, {"TreeMegre_", Prop::Caption, 99}, {"ExamAdd_", Prop::Caption, 4},
    {"ExamDelete_", Prop::Caption, 50}, {"ExamWWW_SI", Prop::Caption, 126}, {"ExamWWW_SGS", Prop::Caption, 126},
    {"RGroupInterv", Prop::Caption, 43}, {"RGroupInterv", Prop::Hint, 52},
    {"LEdLSA", Prop::Label, 14}, {"LEdPSA", Prop::Label, 15}, {"LEdLPV", Prop::Label, 16},
    {"LEdPPV", Prop::Label, 17}, {"LEdABD", Prop::Label, 18}, {"LEdLSA", Prop::Hint, 53},
    {"LEdPSA", Prop::Hint, 54}, {"LEdLPV", Prop::Hint, 55}, {"LEdPPV", Prop::Hint, 56},
    {"LEdABD", Prop::Hint, 57}, {"Elsapsa", Prop::Label, 44}, {"Elpvppv", Prop::Label, 45},
    {"Elsapsa", Prop::Hint, 58}, {"Elpvppv", Prop::Hint, 59}, {"PBoxLSA", Prop::Hint, 60},
    {"PBoxPSA", Prop::Hint, 61}, {"PBoxLPV", Prop::Hint, 62}, {"PBoxPPV", Prop::Hint, 63},
    {"PBoxABD", Prop::Hint, 64}, {"Chart", Prop::Hint, 65}, {"Stop_", Prop::Caption, 119},
    {"ToolBtnPrint", Prop::Hint, 66}, {"ToolBtnHTML", Prop::Hint, 67}, {"ToolButtonCh_UnCh", Prop::Hint, 68},
    {"ToolButtonIzbrPar", Prop::Hint, 150}, {"StringGridParam", Prop::Hint, 71},
    {"HeaderControlPrint", Prop::Section, 20, 0}, {"HeaderControlPrint", Prop::Section, 21, 1},
    {"HeaderControlPrint", Prop::Section, 22, 2}, {"HeaderControlPrint", Prop::Section, 23, 3},
    {"RichEditDiagn", Prop::Hint, 69}, {"ChBoxDiagn", Prop::Caption, 138},
    {"TabSheetAllPar", Prop::Caption, 149}, {"TabSheetIzbrPar", Prop::Caption, 147},
    {"CategoryPanel1", Prop::Caption, 35}, {"CategoryPanel2", Prop::Caption, 141},
    {"CategoryPanel4", Prop::Caption, 38}, {"CategPanelIzbrParSet", Prop::Caption, 147},
    {"CategPanelNorms", Prop::Caption, 165}, {"LabelLogoStr", Prop::Caption, 72},
    {"LabelLogo", Prop::Caption, 73}, {"LabelImLogo", Prop::Caption, 33}, {"BtnSetLogo", Prop::Caption, 75},
    {"CheckBoxBold0", Prop::Caption, 83}, {"CheckBoxBold1", Prop::Caption, 83},
    {"CheckBoxBold2", Prop::Caption, 83}, {"CheckBoxBold3", Prop::Caption, 83},
    {"GroupBoxServer", Prop::Caption, 144}, {"LabelServer", Prop::Caption, 142},
    {"LabelPort", Prop::Caption, 143}, {"GroupBoxProxy", Prop::Caption, 114},
    {"LabelProxyServer", Prop::Caption, 115}, {"LabelProxyPort", Prop::Caption, 116},
    {"LabelProxyLogin", Prop::Caption, 117}, {"LabelProxyPass", Prop::Caption, 118},
    {"CBBasicAuthentication", Prop::Caption, 145}, {"LabelUpd3", Prop::Caption, 79},
    {"BtnUpdate", Prop::Caption, 81}, {"LabelDef", Prop::Caption, 82}, {"ButtonSetDef", Prop::Caption, 74},
    {"LabelIzPAr", Prop::Caption, 148}, {"LabelAllPar", Prop::Caption, 149}, {"BtnClrNorms", Prop::Caption, 74},
    {"Lang_", Prop::Caption, 97}, {"Exit_", Prop::Caption, 96}, {"VORNAHelp_", Prop::Caption, 108},
    {"About_", Prop::Caption, 107},
};

// Controls of the list that the window does not build, and why.
const QHash<QString, QString> kAbsent{
    {"TabSheetAllPar", "tab of the indicator tile view, which sits on the page whose tab is never shown"},
    {"TabSheetIzbrPar", "tab of the indicator tile view, which sits on the page whose tab is never shown"},
};

// Returns the first QLabel under @p root, in findChildren order, whose buddy is @p field; with
// none, shown() falls back to a form layout's label.
QLabel* labelOf(QWidget* root, QWidget* field) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->buddy() == field)
            return l;
    return nullptr;
}

// The text the operator reads on @p o for property @p p; null when the control has no such text.
std::optional<QString> shown(TMainForm& f, QObject* o, const Bound& b) {
    // A std::nullopt result means the control has no text of that kind, which
    // everyLanguageFitsTheWindow reports as a failure through has_value().
    switch (b.prop) {
    // An action's tool tip is read from the action itself; any other object is cast to QWidget
    // here.
    case Prop::Hint:
        if (auto* a = qobject_cast<QAction*>(o))
            return a->toolTip();
        return static_cast<QWidget*>(o)->toolTip();
    // Only a line edit's current text counts; any other control type yields nullopt.
    case Prop::Text:
        return qobject_cast<QLineEdit*>(o) ? std::optional(qobject_cast<QLineEdit*>(o)->text()) : std::nullopt;
    // First, a buddy label anywhere in the form; then each ancestor in turn, from the nearest up,
    // whose layout is a QFormLayout holding a label for this field; the first found wins.
    case Prop::Label:
        if (QLabel* l = labelOf(&f, static_cast<QWidget*>(o)))
            return l->text();
        if (auto* w = qobject_cast<QWidget*>(o))
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* form = qobject_cast<QFormLayout*>(p->layout()))
                    if (auto* l = qobject_cast<QLabel*>(form->labelForField(w)))
                        return l->text();
        return std::nullopt;
    // Reads the section given by b.section, so two entries for the same header check two different
    // sections.
    case Prop::Section:
        if (auto* h = qobject_cast<THeaderControl*>(o))
            return h->sectionText(b.section);
        return std::nullopt;
    // Casts are tried in a fixed order and the first match decides, so a category panel's
    // caption() is used even if its class also derives from one of the later types.
    case Prop::Caption:
        if (auto* a = qobject_cast<QAction*>(o))
            return a->text();
        if (auto* m = qobject_cast<QMenu*>(o))
            return m->title();
        if (auto* p = qobject_cast<TCategoryPanel*>(o))
            return p->caption();
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return g->title();
        if (auto* btn = qobject_cast<QAbstractButton*>(o))
            return btn->text();
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        return std::nullopt;
    }
    return std::nullopt;
}

// Why @p w does not show its whole text at its present size; empty when it does.
QString clipped(QWidget* w) {
    // Measured in the widget's own font; labels, tab bars and menu bars use it, while headers take
    // their own metrics below.
    const QFontMetrics fm(w->font());
    // Returns empty when the text fits and a message otherwise; for example, need 120 and have 100
    // give `X "abc" needs 120 px, has 100`.
    auto over = [w](const QString& text, int need, int have) {
        return need <= have ? QString()
                            : QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(w->objectName(), text).arg(need).arg(have);
    };
    // Labels with no text or with a picture are not measured.
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        // A wrapping label is judged on height: the height its text needs at the current content
        // width against the height it has.
        if (l->wordWrap())
            return over(l->text(), l->heightForWidth(l->contentsRect().width()), l->contentsRect().height());
        // A one-line label needs its text advance plus both margins, plus both indents only when
        // the indent is positive; a negative indent is multiplied by false and adds nothing.
        // Advance 80, margin 2 and indent -1 give 84.
        return over(l->text(), fm.horizontalAdvance(l->text()) + 2 * l->margin() + 2 * l->indent() * (l->indent() > 0),
                    l->contentsRect().width());
    }
    // The style places the title; label.right() + 1 is the first column past it. For example, a
    // label rect at x 8 and 100 wide needs a box at least 108 wide.
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return over(g->title(), label.right() + 1, g->width());
    }
    // Icon-only tool buttons are skipped because their text is not drawn; other buttons must be at
    // least as wide as their size hint.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        if (auto* tb = qobject_cast<QToolButton*>(w); tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return over(b->text(), b->sizeHint().width(), b->width());
    }
    // Each section with width and non-blank text needs its text advance plus the style's header
    // margin on both sides; the first section that does not fit is the one reported, and after
    // that the header must be one font line tall.
    if (auto* h = qobject_cast<THeaderControl*>(w)) {
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        const QFontMetrics hm(h->font());
        for (int s = 0; s < h->sectionCount(); ++s) {
            if (h->sectionWidth(s) == 0 || h->sectionText(s).trimmed().isEmpty())
                continue;
            const QString why = over(h->sectionText(s), hm.horizontalAdvance(h->sectionText(s)) + 2 * margin,
                                     h->sectionWidth(s));
            if (!why.isEmpty())
                return why;
        }
        return over(QStringLiteral("(header)"), hm.height(), h->height());
    }
    // Only visible tabs with text are checked; the need is the text advance plus the icon width,
    // compared with the tab's own rectangle.
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && !bar->tabText(i).isEmpty()) {
                const int need = fm.horizontalAdvance(bar->tabText(i)) + bar->iconSize().width();
                const QString why = over(bar->tabText(i), need, bar->tabRect(i).width());
                if (!why.isEmpty())
                    return why;
            }
        return {};
    }
    // Each bar entry must have a non-empty geometry lying inside the bar; mnemonic '&' signs are
    // removed before measuring because they are not drawn.
    if (auto* menuBar = qobject_cast<QMenuBar*>(w)) {
        for (QAction* a : menuBar->actions()) {
            const QRect r = menuBar->actionGeometry(a);
            const QString text = QString(a->text()).remove(QLatin1Char('&'));
            if (r.isEmpty() || !menuBar->rect().contains(r))
                return QStringLiteral("%1 \"%2\" is not on the bar").arg(menuBar->objectName(), text);
            const QString why = over(text, fm.horizontalAdvance(text), r.width());
            if (!why.isEmpty())
                return why;
        }
        // A visible extension button means the bar could not lay out all its entries.
        if (auto* ext = menuBar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button")); ext && ext->isVisible())
            return menuBar->objectName() + QStringLiteral(" shows its extension button");
        return {};
    }
    // Other widget types are never reported.
    return {};
}

// Every clipped text among the visible controls under @p root.
QStringList clippedUnder(QWidget* root) {
    // Collects a message for each visible control that clips; the same message can come back when
    // the caller measures nested roots, which is why callers remove duplicates.
    QStringList found;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // The root is included so that a root tab bar or menu bar is measured itself.
    all.prepend(root);
    // Both tests are needed: the widget must be visible relative to its window and actually shown
    // now, so controls on pages that are not current are skipped.
    for (QWidget* w : all)
        if (w->isVisibleTo(root->window()) && w->isVisible())
            if (const QString why = clipped(w); !why.isEmpty())
                found << why;
    return found;
}

// Controls under @p root that cover one another or stick out of the control they sit in (the contents of
// a scrolled view aside, which it shows in part by design).
QStringList overlapsUnder(QWidget* root) {
    // Compares siblings only, one parent at a time, so a control and a grandchild of its sibling
    // are never compared directly.
    QStringList found;
    QList<QWidget*> parents = root->findChildren<QWidget*>();
    parents.prepend(root);
    // Windows, hidden widgets and Qt's own helpers, whose names start with qt_, are not laid out
    // by the form and are left out.
    const auto shownChild = [](QWidget* w) {
        return w->isVisible() && !w->isWindow() && !w->objectName().startsWith(QLatin1String("qt_"));
    };
    // Unnamed widgets are reported by class name so the message still points somewhere.
    const auto name = [](QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    for (QWidget* p : parents) {
        // Children of a scroll area's viewport may extend past it by design, so that parent is
        // skipped.
        if (!p->isVisible() || p->objectName() == QLatin1String("qt_scrollarea_viewport"))
            continue;
        QList<QWidget*> kids;
        for (QObject* o : p->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && shownChild(w))
                kids << w;
        for (qsizetype i = 0; i < kids.size(); ++i) {
            // Geometry is in parent coordinates and the parent's rect() starts at 0,0, so
            // contains() tests that the child lies inside the parent.
            const QRect g = kids[i]->geometry();
            if (!p->rect().contains(g))
                found << QStringLiteral("%1 %2,%3 %4x%5 sticks out of %6 (%7x%8)")
                             .arg(name(kids[i]))
                             .arg(g.x())
                             .arg(g.y())
                             .arg(g.width())
                             .arg(g.height())
                             .arg(name(p))
                             .arg(p->width())
                             .arg(p->height());
            // Each pair is checked once because j starts after i; rectangles that share only an
            // edge do not intersect, so a control at 0,0 20 tall and one at 0,20 pass.
            for (qsizetype j = i + 1; j < kids.size(); ++j)
                if (g.intersects(kids[j]->geometry()))
                    found << QStringLiteral("%1 and %2 overlap").arg(name(kids[i]), name(kids[j]));
        }
    }
    return found;
}

// The texts the operator reads on the visible controls under @p root (tool tips aside).
QStringList visibleTexts(QWidget* root) {
    // Gathers one text source per widget; because of the else-if chain, a widget matching an
    // earlier type contributes only that text. Tool tips and typed line-edit text are not
    // collected.
    QStringList texts;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << g->title();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        else if (auto* h = qobject_cast<THeaderControl*>(w)) {
            for (int s = 0; s < h->sectionCount(); ++s)
                texts << h->sectionText(s);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    texts << bar->tabText(i);
        } else if (auto* mb = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : mb->actions())
                texts << a->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // For a line edit, only the placeholder counts as read text.
            texts << e->placeholderText();
        }
    }
    // Empty entries, such as unnamed buttons, are dropped so they never count as foreign words.
    texts.removeAll(QString());
    return texts;
}

// Opens the language menu with the mouse and clicks the item of @p lang.
void chooseLanguage(TMainForm& f, int lang) {
    // The item is found by the object name from itemName(); a missing item fails here before any
    // click.
    QAction* item = f.findChild<QAction*>(itemName(lang));
    QVERIFY(item);
    // Clicks the centre of the language menu's entry on the menu bar, so the switch goes through
    // the same mouse path an operator uses.
    QTest::mouseClick(f.MainMenu, Qt::LeftButton, {}, f.MainMenu->actionGeometry(f.Lang_->menuAction()).center());
    // The popup opens asynchronously, so the test waits for it.
    QTRY_VERIFY(f.Lang_->isVisible());
    const QRect r = f.Lang_->actionGeometry(item);
    // The item must lie inside the open popup; otherwise the click below would land elsewhere.
    QVERIFY(f.Lang_->rect().contains(r));
    // Hovering first makes the item the active one, as a real pointer would, before the press and
    // release.
    QTest::mouseMove(f.Lang_, r.center());
    QTest::mouseClick(f.Lang_, Qt::LeftButton, {}, r.center());
    // The menu closes once the item is triggered; waiting here lets the switch finish.
    QTRY_VERIFY(!f.Lang_->isVisible());
    // 14 is expected to leave CurLang at 10; every other number is expected to be set as chosen.
    QCOMPARE(CurLang, lang == 14 ? 10 : lang);
}

// Switches pages by clicking the tab itself and waits until that page is current.
void clickTab(TMainForm& f, QWidget* page) {
    QTabBar* bar = f.PageCtrl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(f.PageCtrl->indexOf(page)).center());
    QTRY_COMPARE(f.PageCtrl->currentWidget(), page);
}

// Resizes before showing, then waits for exposure and for the size to settle, because the window
// system may apply the size later.
void showAtSize(StartedForm& f, QSize size) {
    f->resize(size);
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTRY_COMPARE(f->size(), size);
}

void showAtDesignedSize(StartedForm& f) { showAtSize(f, QSize(kWidth, kHeight)); }

// Non-transparent pixels of a picture.
int inkOf(const QIcon& icon, QSize size) {
    // Converted to ARGB32 so qAlpha reads a real alpha value whatever format the pixmap had.
    const QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += qAlpha(img.pixel(x, y)) > 128;
    return ink;
}
} // namespace

// The test functions below share no state; each builds its own StartedForm.
class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and restores the shared format settings to
    // commaFormatSettings(), so each test starts from the same value.
    void init() { platform::formatSettings() = platform::commaFormatSettings(); }

    void everyLanguageFitsTheWindow_data();
    void everyLanguageFitsTheWindow();
    void noEnglishWhereTheLanguageHasItsOwnText_data();
    void noEnglishWhereTheLanguageHasItsOwnText();
    void toolButtonsArePicturesWithTheirHints();
    void helpMenuCaptionIsAQuestionMark();
    void exitKeepsItsCornerAfterASwitch_data();
    void exitKeepsItsCornerAfterASwitch();
    void resetFromSpanishChileIsEnglishThroughout_data();
    void resetFromSpanishChileIsEnglishThroughout();
    void headersAreOneLineTall();
};

// Runs the fit check at the designed size and at 795 by 560.
void TestWindowTexts::everyLanguageFitsTheWindow_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed size") << QSize(kWidth, kHeight);
    QTest::newRow("smallest size") << QSize(795, 560);
}

// One window is switched through every language at the fetched size, and each language is checked
// both for the expected texts and for fit.
void TestWindowTexts::everyLanguageFitsTheWindow() {
    QFETCH(QSize, size);
    StartedForm f;
    QVERIFY(f.started);
    showAtSize(f, size);
    // The panels are expanded one by one later, because their contents are not visible while
    // collapsed.
    TCategoryPanel* panels[] = {f->CategoryPanel1, f->CategoryPanel2, f->CategoryPanel4, f->CategPanelIzbrParSet,
                                f->CategPanelNorms};
    for (int lang : kLanguages) {
        // The switch uses the menu, so the check covers what the menu's language change leaves
        // behind.
        chooseLanguage(*f.form, lang);
        // Every control of the list carries its text, or is known to be absent.
        for (const Bound& b : kBound) {
            QObject* o = f->findChild<QObject*>(QString::fromLatin1(b.name));
            // A control that is missing must be listed in kAbsent, and a control that exists must
            // not be, which keeps kAbsent accurate.
            if (!o) {
                QVERIFY2(kAbsent.contains(b.name), b.name);
                continue;
            }
            QVERIFY2(!kAbsent.contains(b.name), b.name);
            const auto text = shown(*f.form, o, b);
            QVERIFY2(text.has_value(), b.name);
            // On failure, the message names the control, the language and the text actually shown.
            QVERIFY2(*text == LangMess[lang][b.slot],
                     qPrintable(QStringLiteral("%1 in %2: \"%3\"").arg(b.name).arg(lang).arg(*text)));
        }
        // Every text fits its control, page by page and panel by panel.
        QStringList bad = clippedUnder(f->MainMenu) + clippedUnder(f->PageCtrl->tabBar());
        // ExitBar is checked only when the form has one.
        if (f->ExitBar)
            bad += clippedUnder(f->ExitBar);
        // Each page is made current before it is measured, since clippedUnder skips controls that
        // are not visible.
        for (QWidget* page : {f->TabShMain, f->TabShExam, f->TabShPrint}) {
            clickTab(*f.form, page);
            bad += clippedUnder(page);
        }
        // The measurement page: no control covers another or is cut by the edge of the one it sits in.
        clickTab(*f.form, f->TabShExam);
        bad += overlapsUnder(f->TabShExam);
        clickTab(*f.form, f->TabShProper);
        bad += clippedUnder(f->TabShProper);
        // Each panel is opened through its header button, named after the panel with "Header"
        // appended; the click must leave it expanded.
        for (TCategoryPanel* p : panels) {
            QToolButton* header = p->findChild<QToolButton*>(p->objectName() + "Header");
            QTest::mouseClick(header, Qt::LeftButton);
            QVERIFY(!p->collapsed());
            // Lets the expanded panel lay out before its texts are measured.
            QCoreApplication::processEvents();
            bad += clippedUnder(p);
        }
        // Returns to the main page so the next language starts from the same page.
        clickTab(*f.form, f->TabShMain);
        // A panel lies on TabShProper, so its clipped texts are reported by both clippedUnder
        // calls; duplicates are removed before reporting.
        bad.removeDuplicates();
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("language %1: ").arg(lang) + bad.join("; ")));
    }
}

// Languages checked for stray English.
void TestWindowTexts::noEnglishWhereTheLanguageHasItsOwnText_data() {
    QTest::addColumn<int>("lang");
    for (int lang : {1, 2, 15, 16, 23, 24})
        QTest::addRow("%d", lang) << lang;
}

// The window is started directly in the language through the settings text, not switched through
// the menu.
void TestWindowTexts::noEnglishWhereTheLanguageHasItsOwnText() {
    QFETCH(int, lang);
    StartedForm f(langSetting(lang));
    QVERIFY(f.started);
    showAtDesignedSize(f);
    QSet<QString> ownTexts;
    // Any text of the language's own row is accepted, even one made of Latin letters.
    for (int s = 0; s < kLangSlots; ++s)
        ownTexts << LangMess[lang][s];
    // Each language item shows that language's own name, so these are accepted too.
    for (QAction* a : f->Lang_->actions())
        ownTexts << a->text(); // the languages' own names
    // Slot 120 is also accepted in trimmed form, the form the check below may compare.
    ownTexts << LangMess[lang][120].trimmed();
    // A word is two or more ASCII letters in a row, so single letters, digits and non-Latin
    // scripts pass; "PSA" would count, "x 2" would not.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    auto look = [&](QWidget* root) {
        for (const QString& t : visibleTexts(root)) {
            const QString plain = QString(t).remove(QLatin1Char('&'));
            // Compared both with and without '&', since the row may store the text either way.
            if (!ownTexts.contains(plain) && !ownTexts.contains(t) && latinWord.match(plain).hasMatch())
                english << plain;
        }
    };
    look(f->MainMenu);
    look(f->PageCtrl->tabBar());
    if (f->ExitBar)
        look(f->ExitBar);
    // Each page is made current so its controls are visible to visibleTexts.
    for (QWidget* page : {f->TabShMain, f->TabShExam, f->TabShPrint, f->TabShProper}) {
        clickTab(*f.form, page);
        look(page);
    }
    // The panels are opened with expand() here, not through their header.
    for (TCategoryPanel* p : {f->CategoryPanel1, f->CategoryPanel2, f->CategoryPanel4, f->CategPanelIzbrParSet,
                              f->CategPanelNorms}) {
        p->expand();
        QCoreApplication::processEvents();
        look(p);
    }
    english.removeDuplicates();
    QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
    // The first tab's caption must come from slot 39 of the language.
    QCOMPARE(f->PageCtrl->tabText(0), LangMess[lang][39]);
}

// Starts in language 16, then switches to 7 on the same window, so the pictures and hints are
// checked both at start-up and after a switch.
void TestWindowTexts::toolButtonsArePicturesWithTheirHints() {
    StartedForm f(langSetting(16));
    showAtDesignedSize(f);
    const QHash<QString, int> hints{{"ToolBtnGroop", 46},  {"ToolBtnAdd", 47},         {"ToolBtnEdit", 48},
                                    {"ToolBtnDel", 49},    {"ToolBtnMegre", 99},       {"ToolBtnDelExam", 50},
                                    {"ToolBtnWWWExamSI", 127}, {"ToolBtnWWWExamSGS", 127}, {"ToolBtnBalans", 133},
                                    {"ToolBtnPrint", 66},  {"ToolBtnHTML", 67},        {"ToolButtonCh_UnCh", 68},
                                    {"ToolButtonIzbrPar", 150}};
    for (int lang : {16, 7}) {
        // On the first pass the window already runs 16, so no switch is made.
        if (lang != CurLang)
            chooseLanguage(*f.form, lang);
        for (QWidget* page : {f->TabShMain, f->TabShPrint}) {
            clickTab(*f.form, page);
            // Each page has its own tool bar; the page is clicked first so its bar is drawn.
            QWidget* bar = page == f->TabShMain ? f->ToolBarMain : f->ToolBarPrint;
            // One grab of the bar serves all its buttons; button geometry is in bar coordinates,
            // the same as the image.
            const QImage shot = bar->grab().toImage();
            for (QToolButton* b : bar->findChildren<QToolButton*>()) {
                if (!b->isVisible())
                    continue;
                const QString name = b->objectName();
                // A button may keep text only if it is set to show the icon alone.
                QVERIFY2(b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly, qPrintable(name));
                // The icon itself must have more than 40 opaque pixels at the button's icon size.
                QVERIFY2(inkOf(b->icon(), b->iconSize()) > 40, qPrintable(name));
                // The picture is on screen, not just in the button: its area is not blank.
                const QRect r = b->geometry().intersected(shot.rect());
                // The top-left pixel of the button is taken as the background; more than 80
                // differing pixels count as a drawn picture.
                const QRgb background = shot.pixel(r.topLeft());
                int drawn = 0;
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        drawn += shot.pixel(x, y) != background;
                QVERIFY2(drawn > 80, qPrintable(name));
                // Only buttons in the hints table have their tool tip compared; the rest are
                // checked only as pictures.
                if (hints.contains(name))
                    QCOMPARE(b->toolTip(), LangMess[lang][hints.value(name)]);
            }
        }
    }
    // The two states of the artificial-intelligence switch look different.
    const QImage off = f->ToolBottonAI->icon().pixmap(32, 32).toImage();
    // Calls the handler directly to toggle the switch, then compares the new icon with the one
    // grabbed before.
    f->ToolBottonAIClick();
    QVERIFY(f->ToolBottonAI->icon().pixmap(32, 32).toImage() != off);
    // The loop ended in language 7, so the tool tip is read from that row.
    QCOMPARE(f->ToolBottonAI->toolTip(), LangMess[7][177]);
    // The page tabs: pictures, and the patients tab also its caption.
    for (QWidget* page : {f->TabShMain, f->TabShExam, f->TabShPrint, f->TabShProper})
        QVERIFY(inkOf(f->PageCtrl->tabIcon(f->PageCtrl->indexOf(page)), QSize(16, 16)) > 20);
}

// Each start language gets a fresh window, and each then switches to 7 and 16.
void TestWindowTexts::helpMenuCaptionIsAQuestionMark() {
    for (int start : {10, 1}) {
        StartedForm f(langSetting(start));
        showAtDesignedSize(f);
        // The help menu's title stays "?" in every language checked, while its two items follow
        // the language.
        QCOMPARE(f->Help1->title(), QString("?"));
        QCOMPARE(f->VORNAHelp_->text(), LangMess[start][108]);
        QCOMPARE(f->About_->text(), LangMess[start][107]);
        for (int lang : {7, 16}) {
            chooseLanguage(*f.form, lang);
            QCOMPARE(f->Help1->title(), QString("?"));
            QCOMPARE(f->VORNAHelp_->text(), LangMess[lang][108]);
            QCOMPARE(f->About_->text(), LangMess[lang][107]);
            // Shown on the bar itself.
            QVERIFY(!f->MainMenu->actionGeometry(f->Help1->menuAction()).isEmpty());
        }
    }
}

// Each row starts in one language and switches to another.
void TestWindowTexts::exitKeepsItsCornerAfterASwitch_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("to");
    QTest::newRow("Russian to German") << 1 << 7;
    QTest::newRow("Chinese to Slovenian") << 16 << 8;
    QTest::newRow("English to Bulgarian") << 10 << 15;
}

void TestWindowTexts::exitKeepsItsCornerAfterASwitch() {
    QFETCH(int, start);
    QFETCH(int, to);
    StartedForm f(langSetting(start));
    showAtDesignedSize(f);
    chooseLanguage(*f.form, to);
    // Lets layout that runs after the switch happen before the corner is measured.
    QCoreApplication::processEvents();
    QVERIFY(f->ExitBar && f->ExitBar->isVisible());
    QCOMPARE(f->Exit_->text(), LangMess[to][96]);
    // No resize in between: the corner has its new width at once, and the whole caption shows.
    const QRect r = f->ExitBar->actionGeometry(f->Exit_);
    QVERIFY2(f->ExitBar->rect().contains(r), qPrintable(QStringLiteral("%1 in %2 wide").arg(r.width()).arg(f->ExitBar->width())));
    // The entry must be at least as wide as its caption in the bar's font.
    QVERIFY(r.width() >= QFontMetrics(f->ExitBar->font()).horizontalAdvance(f->Exit_->text()));
    const QStringList bad = clippedUnder(f->ExitBar);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join("; ")));
    // It sits at the right end of the bar, inside the window.
    const QRect onBar(f->ExitBar->mapTo(f->MainMenu, QPoint(0, 0)), f->ExitBar->size());
    QVERIFY(f->MainMenu->rect().contains(onBar));
    // The bar's right edge must lie within 12 px of the menu bar's end; with a 1024 wide bar,
    // right must be at least 1012.
    QVERIFY(onBar.right() >= f->MainMenu->width() - 12);
}

// Reaches language 20 either at start-up or through the menu, since the reset must undo both.
void TestWindowTexts::resetFromSpanishChileIsEnglishThroughout_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("started in Spanish (Chile)") << false;
    QTest::newRow("chosen from the menu") << true;
}

void TestWindowTexts::resetFromSpanishChileIsEnglishThroughout() {
    QFETCH(bool, fromMenu);
    // The menu row starts in 7 so the switch to 20 is a real change.
    StartedForm f(langSetting(fromMenu ? 7 : 20));
    showAtDesignedSize(f);
    if (fromMenu)
        chooseLanguage(*f.form, 20);
    QCOMPARE(CurLang, 20);
    // In language 20 this button starts disabled; the reset must enable it again.
    QVERIFY(!f->ToolBtnWWWExamSI->isEnabled());
    clickTab(*f.form, f->TabShProper);
    // ButtonSetDef sits in CategoryPanel4, so the panel is opened through its header first.
    QTest::mouseClick(f->CategoryPanel4->findChild<QToolButton*>("CategoryPanel4Header"), Qt::LeftButton);
    QTRY_VERIFY(f->ButtonSetDef->isVisible());
    QTest::mouseClick(f->ButtonSetDef, Qt::LeftButton);
    // The reset switches to 10 at once, with no menu step.
    QCOMPARE(CurLang, 10);
    QCOMPARE(f->windowTitle(), LangMess[10][102]);
    QVERIFY(f->ToolBtnWWWExamSI->isEnabled());
    QVERIFY(f->ExamWWW_SI->isEnabled());
    // isHidden is used because the settings page, not the main page, is current, so isVisible
    // would be false anyway.
    QVERIFY(!f->TBNumericOrColor->isHidden());
    QCOMPARE(f->ToolBottonAI->toolTip(), LangMess[10][176]);
    // The stored Lang setting also becomes 10, so the reset outlasts a restart.
    QCOMPARE(ReadIniPar("Lang"), 10);
}

// One window in language 1 is resized through three sizes; the header checks run again after each
// resize.
void TestWindowTexts::headersAreOneLineTall() {
    StartedForm f(langSetting(1));
    for (const QSize size : {QSize(kWidth, kHeight), QSize(795, 560), QSize(1400, 900)}) {
        f->resize(size);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        QTRY_COMPARE(f->size(), size);
        // The summary box: 14 rows under a one-line header.
        clickTab(*f.form, f->TabShMain);
        // Makes sure there are 14 rows so the fit check below has a row 13 to measure.
        if (f->StrGridPar->rowCount() < 14)
            f->StrGridPar->setRowCount(14);
        QCoreApplication::processEvents();
        // One line of the header's font; the header may be at most 12 px taller than that and no
        // shorter.
        const int line = QFontMetrics(f->HeaderControlMPok->font()).height();
        QVERIFY2(f->HeaderControlMPok->height() <= line + 12, qPrintable(QString::number(f->HeaderControlMPok->height())));
        QVERIFY(f->HeaderControlMPok->height() >= line);
        // Only at heights of at least kHeight must the 14th row end inside the viewport; the
        // smallest size may scroll.
        if (size.height() >= kHeight) {
            const int last = f->StrGridPar->rowViewportPosition(13) + f->StrGridPar->rowHeight(13);
            QVERIFY2(last <= f->StrGridPar->viewport()->height(),
                     qPrintable(QStringLiteral("%1 > %2").arg(last).arg(f->StrGridPar->viewport()->height())));
        }
        // The space from the header's bottom to the grid's bottom must be at least the group box
        // height minus the header height minus 60, so the grid fills most of the box.
        const int underHeader = f->StrGridPar->geometry().bottom() - f->HeaderControlMPok->geometry().bottom();
        QVERIFY(underHeader >= f->GroupBoxMPok->height() - f->HeaderControlMPok->height() - 60);
        // The result grid's header on the results page.
        clickTab(*f.form, f->TabShPrint);
        // The results header is measured in its own font, the same one-line-plus-12 rule as above.
        const int boldLine = QFontMetrics(f->HeaderControlPrint->font()).height();
        QVERIFY2(f->HeaderControlPrint->height() <= boldLine + 12,
                 qPrintable(QString::number(f->HeaderControlPrint->height())));
        // The grid must be more than four header heights tall, so the header does not take the
        // grid's room.
        QVERIFY(f->StringGridParam->height() > 4 * f->HeaderControlPrint->height());
    }
}

// Creates the application object and runs every private slot above, with init before each one.
QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
