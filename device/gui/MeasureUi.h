// Shared pieces of the measurement page and the new-examination dialog: colours of the measurement as
// widget colours, and the captions of labelled edits.
#pragma once
#include "device/MeasureData.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QWidget;

/// A colour value of the measurement (red in the low byte, blue in the third) as a QColor.
QColor ColorOf(measure::TColorValue c);

/// The background of an edit (palette role Base).
void SetBackground(QWidget* w, const QColor& c);

/// The text colour of a label: only WindowText, the role a label draws its text with.
void SetLabelTextColor(QLabel* label, const QColor& c);

/// The text colour of an edit: Text, the role an edit draws its text with, and WindowText as well.
void SetEditTextColor(QLineEdit* edit, const QColor& c);

/// The caption of a labelled edit: a label named after its edit (object name + "Label"), with the edit as
/// its buddy.
QLabel* EditLabel(QWidget* parent, QLineEdit* edit);
