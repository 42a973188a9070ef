/*
 * Converts measurement colour values into QColor and applies colours to widgets. Each setter
 * copies the widget's palette, changes only the named roles and sets the palette back, so every
 * other role keeps its value.
 */
#include "device/gui/MeasureUi.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <initializer_list>

namespace {
void setPaletteColor(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& c) {
    QPalette p = w->palette();
    for (QPalette::ColorRole role : roles)
        p.setColor(role, c);
    w->setPalette(p);
}
} // namespace

QColor ColorOf(measure::TColorValue c) {
    return QColor(measure::ColorRed(c), measure::ColorGreen(c), measure::ColorBlue(c));
}

void SetBackground(QWidget* w, const QColor& c) { setPaletteColor(w, {QPalette::Base}, c); }

void SetLabelTextColor(QLabel* label, const QColor& c) { setPaletteColor(label, {QPalette::WindowText}, c); }

void SetEditTextColor(QLineEdit* edit, const QColor& c) {
    setPaletteColor(edit, {QPalette::Text, QPalette::WindowText}, c);
}

QLabel* EditLabel(QWidget* parent, QLineEdit* edit) {
    auto* l = new QLabel(parent);
    // The caption's name comes from the edit's name, so LEditAge gives LEditAgeLabel; the edit
    // must already be named.
    l->setObjectName(edit->objectName() + QStringLiteral("Label"));
    l->setBuddy(edit);
    return l;
}
