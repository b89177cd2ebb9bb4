// SPDX-License-Identifier: MIT
// The 5740.def decoder, and the encoder on what it decoded.
#include "storage/default_settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoredDefaults values;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (DecodeDefaults(bytes, values).complete) {
        StoredDefaults again;
        if (!DecodeDefaults(EncodeDefaults(values), again).complete || again.port != values.port ||
            again.baud != values.baud) {
            std::abort(); // what was read must read back the same
        }
    }
    return 0;
}
