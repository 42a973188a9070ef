#include "platform/QtDialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {
QWidget* parentWindow() { return QApplication::activeWindow(); }

// Messages carry names, identifiers and service replies: they are shown as they are, never as markup.
int plainMessage(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    return box.exec();
}
} // namespace

MsgResult QtDialogService::messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                      MsgIcon icon) {
    QMessageBox box(parentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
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

QString QtDialogService::saveFileName(const QString& caption, const QString& folder, const QString& proposedName,
                                      const QStringList& filters, int* filterIndex) {
    QString selected = filters.value(filterIndex ? *filterIndex : 0);
    const QString start = folder.isEmpty() ? proposedName : folder + QLatin1Char('/') + proposedName;
    const QString name = QFileDialog::getSaveFileName(parentWindow(), caption, start, filters.join(QStringLiteral(";;")),
                                                      &selected);
    if (filterIndex)
        *filterIndex = std::max<int>(0, int(filters.indexOf(selected)));
    return name;
}

QString QtDialogService::openFileName(const QString& caption, const QString& folder, const QStringList& filters) {
    return QFileDialog::getOpenFileName(parentWindow(), caption, folder, filters.join(QStringLiteral(";;")));
}
} // namespace platform
