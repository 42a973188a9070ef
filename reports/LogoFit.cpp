/*
 * Fits a picture into its panel: the larger side ratio against the panel less 10 each way (at
 * least 1) sets the shrink, never an enlargement, and the rounded-up result is centred.
 */
#include "reports/LogoFit.h"

#include <algorithm>
#include <cmath>

QRect FitLogo(QSize picture, QSize panel) {
    const double room_w = std::max(1, panel.width() - 10);
    const double room_h = std::max(1, panel.height() - 10);
    // Picture 600×300, panel 310×210: ratio max(2, 1.5) gives 300×150 at left 5, top 30.
    const double ratio = std::max(picture.width() / room_w, picture.height() / room_h);
    const double scale = ratio >= 1 ? ratio : 1;
    const int w = int(std::ceil(picture.width() / scale));
    const int h = int(std::ceil(picture.height() / scale));
    const int top = int(std::ceil((panel.height() - h) / 2.0));
    const int left = int(std::ceil((panel.width() - w) / 2.0));
    return QRect(left, top, w, h);
}
