/*
 * Fits a window, frame included, into the free area of its screen. It first shrinks the client
 * size by the frame margins, then clamps the frame's top-left corner so the whole frame lies
 * inside the area, centring it first when asked.
 */
#include "platform/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

void keepOnScreen(QWidget& window, ScreenPlacement placement) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window system draws around the window (none before it was first shown).
    const QRect inner = window.geometry(), outer = window.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize size = window.size().boundedTo(area.marginsRemoved(frame).size());
    if (size != window.size())
        window.resize(size); // never below the window's minimum size
    // Built from the frame's position after any resize, with the frame margins added back to the
    // client size.
    QRect placed(window.frameGeometry().topLeft(), window.size().grownBy(frame));
    if (placement == ScreenPlacement::Centred)
        placed.moveCenter(area.center());
    // Example: an area 1920 wide starting at 0 and a frame 1000 wide at left 1500 give min(1500,
    // 920) = 920 and max(0, 920) = 920.
    const int x = std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width()));
    const int y = std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height()));
    // The window moves only when the position changed, so an InPlace window that already fits is
    // left alone.
    if (QPoint(x, y) != window.frameGeometry().topLeft())
        window.move(x, y);
}

} // namespace platform
