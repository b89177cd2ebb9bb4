// SPDX-License-Identifier: MIT
// Formulas as a person or a script may type them: every text gives values within the point
// range, one for each address, or an error with a message.
#include "waveshape/wave_request.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte picks the range, the rest is the formula.
    const AddressRange range{data[0] * 16, 1 + (data[0] % 64)};
    WaveRequest request;
    request.useFormula = true;
    request.formula = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                        static_cast<qsizetype>(size - 1));
    const WaveOutcome out = GenerateWave(request, range);
    if (out.error) {
        if (out.error->message.isEmpty() || !out.result.values.empty()) {
            std::abort();
        }
        return 0;
    }
    if (static_cast<int>(out.result.values.size()) != range.count ||
        std::any_of(out.result.values.begin(), out.result.values.end(),
                    [](std::int16_t v) { return v < -2047 || v > 2047; })) {
        std::abort();
    }
    return 0;
}
