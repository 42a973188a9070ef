#include "platform/QtDialogService.h"

#include "platform/TextRules.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>

namespace platform {
namespace {
QWidget* parentWindow() { return QApplication::activeWindow(); }

// @p text broken into lines of at most @p width pixels in @p font: at blanks where it has them, and
// between whole characters where a run without blanks is wider. Its own line breaks stay.
QString wrappedText(const QString& text, const QFont& font, int width) {
    QStringList out;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : splitLines(text)) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        out << lines.join(QLatin1Char('\n'));
    }
    return out.join(QLatin1Char('\n'));
}

// Messages carry names, identifiers and service replies: they are shown as they are, never as markup,
// and whole: a long one is wrapped to a width the box keeps within the screen.
void setMessageText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // The box grows to half the screen, at most 500 pixels, before it wraps at blanks; its icon and
    // margins take part of that.
    const int width = std::max(120, std::min(room.width() / 2, 500) - 140);
    box.setText(wrappedText(text, box.font(), width));
}

int plainMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parentWindow());
    setMessageText(box, text);
    return box.exec();
}
} // namespace

MsgResult QtDialogService::messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                      MsgIcon icon) {
    QMessageBox box(parentWindow());
    setMessageText(box, text);
    box.setWindowTitle(caption);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    case MsgButtons::YesCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: return MsgResult::Cancel;
    }
}

void QtDialogService::warningDialog(const QString& text) { plainMessage(QMessageBox::Warning, m_title, text); }
void QtDialogService::errorDialog(const QString& text) { plainMessage(QMessageBox::Critical, m_title, text); }
void QtDialogService::informationDialog(const QString& text) { plainMessage(QMessageBox::Information, m_title, text); }
void QtDialogService::beep() { QApplication::beep(); }

bool QtDialogService::inputText(const QString& caption, const QString& prompt, QString& value, bool password) {
    bool ok = false;
    const QString v = QInputDialog::getText(parentWindow(), caption, prompt,
                                            password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

namespace {
// Qt's own save dialog, whose handling of a typed name is known: the extension goes onto the name
// before the dialog looks for a file to replace, so its question is about the file that is written.
class TSaveDialog final : public QFileDialog {
public:
    TSaveDialog(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                QString extension)
        : QFileDialog(parent, caption, folder, filter), m_extension(std::move(extension)) {
        setOption(QFileDialog::DontUseNativeDialog);
        setAcceptMode(QFileDialog::AcceptSave);
    }

    void accept() override {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit && !m_extension.isEmpty()) {
            const QString typed = edit->text();
            // A folder's name opens the folder, as without an extension.
            if (!typed.trimmed().isEmpty() && !QFileInfo(directory().absoluteFilePath(typed)).isDir())
                edit->setText(withExtension(typed, m_extension));
        }
        QFileDialog::accept();
    }

private:
    QString m_extension;
};
} // namespace

QString QtDialogService::saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                                      const QStringList& filters, int* filterIndex, const QString& extension) {
    TSaveDialog dialog(parentWindow(), caption, folder, filters.join(QStringLiteral(";;")), extension);
    dialog.selectNameFilter(filters.value(filterIndex ? *filterIndex : 0));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (filterIndex)
        *filterIndex = std::max<int>(0, int(filters.indexOf(dialog.selectedNameFilter())));
    const QString name = dialog.selectedFiles().value(0);
    return name.isEmpty() || extension.isEmpty() ? name : withExtension(name, extension);
}

QString QtDialogService::openFileName(const QString& caption, const QString& folder, const QStringList& filters) {
    return QFileDialog::getOpenFileName(parentWindow(), caption, folder, filters.join(QStringLiteral(";;")));
}
} // namespace platform
