/*
 * Fits a dialog to its screen, using the primary screen when the dialog has none and doing nothing
 * when there is no screen at all. The dialog's client size shrinks until that size plus the window
 * frame fits the screen's available area. The framed rectangle is then centred, and its top-left
 * corner is kept inside that area.
 */
#include "service/gui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void KeepOnScreen(QWidget& dialog) {
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window system draws around the dialog (none before it was first shown).
    const QMargins frame(dialog.geometry().left() - dialog.frameGeometry().left(),
                         dialog.geometry().top() - dialog.frameGeometry().top(),
                         dialog.frameGeometry().right() - dialog.geometry().right(),
                         dialog.frameGeometry().bottom() - dialog.geometry().bottom());
    // For example, an available area of 1920x1040 and a frame of 8, 31, 8, 8 leave room for
    // 1904x1001, so a 2000x600 dialog becomes 1904x600.
    const QSize room = area.marginsRemoved(frame).size();
    const QSize size = dialog.size().boundedTo(room);
    if (size != dialog.size())
        dialog.resize(size);
    QRect placed(QPoint(), dialog.size().grownBy(frame));
    placed.moveCenter(area.center());
    placed.moveTopLeft(QPoint(std::max(placed.left(), area.left()), std::max(placed.top(), area.top())));
    dialog.move(placed.topLeft());
}
