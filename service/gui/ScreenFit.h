// The service dialogs open centred on the screen and never reach beyond it, whatever their texts.
#pragma once

class QWidget;

/// Centres @p dialog on its screen's available area and shrinks it to that area where it is larger.
void KeepOnScreen(QWidget& dialog);
