// SPDX-License-Identifier: MIT
// The waveform CSV reader: whatever it accepts lies inside the memory and the value range.
#include "storage/waveform_csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CsvReadResult r = ReadWaveformCsv(bytes, kArb4StoredPoints);
    if (r.ok) {
        std::vector<bool> seen(kArb4StoredPoints, false);
        for (const auto& [address, value] : r.points) {
            if (address < 0 || address >= kArb4StoredPoints ||
                seen[static_cast<std::size_t>(address)] || value < kPointMin || value > kPointMax) {
                std::abort();
            }
            seen[static_cast<std::size_t>(address)] = true;
        }
    }
    return 0;
}
