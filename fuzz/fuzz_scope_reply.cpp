// SPDX-License-Identifier: MIT
// The reading and scaling of the oscilloscope program's item text.
#include "editor_model/scope_reply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<ScopeBuffer> b = ReadScopeSamples(text)) {
        for (std::size_t i = 1; i < b->size(); ++i) {
            if ((*b)[i] < -32768 || (*b)[i] > 32767) {
                std::abort();
            }
        }
    }
    return 0;
}
