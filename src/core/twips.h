// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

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

// The 16-bit field a placement is stored in; nothing when the position does not fit there
// (a window far out on a second screen).
inline std::optional<std::int16_t> StoredTwips(double pixels, double logicalDpi)
{
    const double twips = PixelsToTwips(pixels, logicalDpi);
    if (!(twips >= std::numeric_limits<std::int16_t>::min() &&
          twips <= std::numeric_limits<std::int16_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(twips);
}
