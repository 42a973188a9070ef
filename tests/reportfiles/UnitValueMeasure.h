// A measure for wrap tests: each UTF-16 unit is 1 + (its value mod 8) wide, so letters, marks and the
// halves of a surrogate pair differ in width.
#pragma once
#include "reports/ReportText.h"

class TUnitValueMeasure final : public TTextMeasure {
public:
    double TextWidth(const QString& text) const override {
        double w = 0;
        for (QChar c : text)
            w += 1 + c.unicode() % 8;
        return w;
    }
};
