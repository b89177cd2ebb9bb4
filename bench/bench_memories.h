// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "core/memory_layout.h"

#include <cstddef>
#include <cstdint>

// Both point memories filled with values that change at every address, so no run writes
// what a table already holds.
inline void FillBenchMemories(AppState& state)
{
    for (int a = 0; a < kArb16Size; ++a) {
        state.Arb16Points[static_cast<std::size_t>(a)] =
            static_cast<std::int16_t>((a * 37) % 4095 - 2047);
        if (a < kArb4Size) {
            state.Arb4Points[static_cast<std::size_t>(a)] =
                static_cast<std::int16_t>((a * 11) % 4095 - 2047);
        }
    }
}
