// Dialogs that never reach beyond the screen, whatever their texts.
#pragma once

class QWidget;

namespace platform {

enum class ScreenPlacement {
    Centred, // centred on the screen's free area
    InPlace, // where it is, moved only as far as it must
};

/// Shrinks @p window, with its frame, to the free area of its screen where it is larger, and places it
/// there as @p placement says.
void keepOnScreen(QWidget& window, ScreenPlacement placement);

} // namespace platform
