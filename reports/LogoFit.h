// The report logo: which stored bytes count as the operator's own logo, and how it is fitted into its panel.
#pragma once
#include <QByteArray>
#include <QRect>
#include <QSize>

/// Stored logos of this many bytes or fewer (also none at all) mean "no logo of the operator's".
inline constexpr int kLogoMaxPlaceholderBytes = 800;
/// Size the picture takes when the logo cannot be read.
inline constexpr QSize kLogoFallbackSize{280, 157};

inline bool IsOperatorLogo(const QByteArray& stored) { return stored.size() > kLogoMaxPlaceholderBytes; }

/// Place of a picture of @p picture pixels in a panel of @p panel pixels: shrunk to fit inside the panel
/// less a 10-pixel margin (never enlarged), both sides rounded up, centred (offsets rounded up).
QRect FitLogo(QSize picture, QSize panel);
