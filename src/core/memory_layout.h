// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QString>

// The instrument's two point memories as the program keeps, stores and sends them.
//
// 4K: the instrument holds addresses 0..4095; a settings file stores those 4096 rows and a
// transfer reads and sends the same 4096 points. A signal's last point is at 4095.
// 16K: a settings file stores addresses 0..16383, but a signal ends at 16384 and a
// transfer reads and sends 0..16384, 16385 points.
// The arrays in memory have one entry more than the 4K memory needs (index 0..4096) so
// that both can be indexed up to a signal's last address.

// Every point value lies in kPointMin..kPointMax.
inline constexpr int kPointMax = 2047;
inline constexpr int kPointMin = -kPointMax;
inline const QString kPointRangeText = QStringLiteral("-2047..+2047");

inline constexpr int kArb4StoredPoints = 4096;
inline constexpr int kArb4LastAddress = 4095;
inline constexpr int kArb4SentPoints = kArb4LastAddress + 1;
inline constexpr int kArb4Size = 4097; // index 0..4096

inline constexpr int kArb16StoredPoints = 16384;
inline constexpr int kArb16LastAddress = 16384;
inline constexpr int kArb16SentPoints = kArb16LastAddress + 1;
inline constexpr int kArb16Size = kArb16SentPoints; // index 0..16384

// A construction file's signal runs from address 0 to the memory's last address.
inline constexpr int kArb4LastConstruction = kArb4LastAddress;
inline constexpr int kArb16LastConstruction = kArb16LastAddress;

// Table names. ARB4 and ARB16 hold a settings file's memories and a construction file's
// signals; a settings file also carries ARB_CON4 and ARB_CON16, created empty and never used.
inline constexpr QLatin1StringView kArb4Table{"ARB4"};
inline constexpr QLatin1StringView kArb16Table{"ARB16"};
inline constexpr QLatin1StringView kArb4ConstructionTable{"ARB_CON4"};
inline constexpr QLatin1StringView kArb16ConstructionTable{"ARB_CON16"};

static_assert(kArb4SentPoints == kArb4StoredPoints);
static_assert(kArb16SentPoints == kArb16StoredPoints + 1);
static_assert(kArb4Size > kArb4LastAddress && kArb16Size > kArb16LastAddress);
