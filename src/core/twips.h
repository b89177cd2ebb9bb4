// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

// Window placements are kept in twips: 1440 per logical inch.
inline constexpr double kTwipsPerInch = 1440.0;

// Whole twips, the nearest value with halves to even.
inline double PixelsToTwips(double pixels, double logicalDpi)
{
    return std::nearbyint(pixels * kTwipsPerInch / logicalDpi);
}

inline int TwipsToPixels(double twips, double logicalDpi)
{
    return static_cast<int>(std::lround(twips * logicalDpi / kTwipsPerInch));
}
