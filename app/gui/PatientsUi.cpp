#include "app/gui/PatientsUi.h"

#include "app/gui/MainForm.h"
#include "platform/TextLimit.h"
#include "platform/TextRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>
#include <QValidator>
#include <QWidget>

#include <algorithm>

static void initPatientResources() { Q_INIT_RESOURCE(patients); }

namespace {
QIcon loadIcon(const QString& file) {
    static bool loaded = false;
    if (!loaded) {
        initPatientResources();
        loaded = true;
    }
    return QIcon(QStringLiteral(":/patients/icons/") + file + QStringLiteral(".png"));
}
} // namespace

QIcon PatientImage(int index) {
    static QHash<int, QIcon> icons;
    if (icons.isEmpty()) {
        icons.insert(0, loadIcon(QStringLiteral("female")));
        icons.insert(1, loadIcon(QStringLiteral("male")));
        icons.insert(2, loadIcon(QStringLiteral("group")));
        icons.insert(11, loadIcon(QStringLiteral("exam-new")));
        icons.insert(17, loadIcon(QStringLiteral("exam-measured")));
        icons.insert(22, loadIcon(QStringLiteral("exam-sgs")));
        icons.insert(23, loadIcon(QStringLiteral("exam-si")));
    }
    return icons.value(index);
}

QIcon PatientPicture(const char* name) { return loadIcon(QString::fromLatin1(name)); }

void SetItemImage(QTreeWidgetItem* item, int index) {
    item->setData(0, kImageIndexRole, index);
    item->setIcon(0, PatientImage(index));
}

void PaintCream(QWidget* w, bool cream) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, cream ? CreamColor() : QApplication::palette(w).color(QPalette::Base));
    w->setPalette(p);
}

void RunGuarded(const std::function<void()>& handler) {
    if (MainForm)
        MainForm->guarded(handler);
    else
        handler();
}

namespace {
class TCharLimitValidator : public QValidator {
public:
    TCharLimitValidator(int maxChars, QLineEdit* edit) : QValidator(edit), m_max(maxChars), m_edit(edit) {
        m_last = edit->text();
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_last = t; });
    }
    State validate(QString& input, int& pos) const override {
        // A one-line field: the line breaks of a pasted text become blanks, as everywhere else a text
        // is made one line.
        if (std::any_of(input.cbegin(), input.cend(), platform::isLineBreak)) {
            pos = int(platform::oneLine(QStringView(input).first(std::clamp<qsizetype>(pos, 0, input.size()))).size());
            input = platform::oneLine(input);
        }
        if (platform::charCount(input) <= m_max)
            return Acceptable;
        // A set text has no undo step; a typed or pasted one has, and what the field held stays.
        if (!m_edit->isUndoAvailable()) {
            input = platform::cutToChars(input, m_max);
            pos = int(input.size());
            return Acceptable;
        }
        // What was just put in ends at the cursor and begins where the text held before differs.
        const qsizetype at = std::clamp<qsizetype>(pos, 0, input.size());
        const QStringView tail = QStringView(input).mid(at);
        if (!QStringView(m_last).endsWith(tail))
            return Invalid;
        const qsizetype before = m_last.size() - tail.size();
        qsizetype start = 0;
        while (start < at && start < before && input.at(start) == m_last.at(start))
            ++start;
        const QStringView head = QStringView(input).first(start);
        const QStringView added = QStringView(input).sliced(start, at - start);
        const qsizetype room = m_max - platform::charCount(head) - platform::charCount(tail);
        // The longest start of what was put in that fits and ends where a whole character of it ends.
        const QString typed = head.toString() + added.toString();
        qsizetype k = 0, chars = 0;
        for (qsizetype i = 0; i < added.size() && chars < room;) {
            i += QChar::isHighSurrogate(added[i].unicode()) && i + 1 < added.size() &&
                         QChar::isLowSurrogate(added[i + 1].unicode())
                     ? 2
                     : 1;
            ++chars;
            if (platform::isClusterBoundary(typed, start + i))
                k = i;
        }
        if (k == 0)
            return Invalid; // the field undoes the keystroke or the paste
        input = head.toString() + added.first(k).toString() + tail.toString();
        pos = int(start + k);
        return Acceptable;
    }

private:
    int m_max;
    QLineEdit* m_edit;
    QString m_last; // the text the field held before this change
};
} // namespace

void LimitChars(QLineEdit* edit, int maxChars) {
    // The edit's own limit counts UTF-16 units, which a character outside the basic plane takes two of.
    edit->setMaxLength(32767);
    edit->setValidator(new TCharLimitValidator(maxChars, edit));
}

namespace {
// The room the style gives an entry's text, as it draws it.
int textRoom(const QStyleOptionViewItem& option) {
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &option, w);
    return r.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
}
} // namespace

bool TElidedTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool shortened = opt.fontMetrics.horizontalAdvance(opt.text) > textRoom(opt);
    if (!shortened || opt.text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), opt.text, view->viewport(), view->visualRect(index));
    return true;
}

QSize TElidedTipDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        s.setWidth(std::min(s.width(), view->viewport()->width()));
    return s;
}

void ElideEntries(QAbstractItemView* list) {
    list->setItemDelegate(new TElidedTipDelegate(list));
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
