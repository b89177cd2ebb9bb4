// SPDX-License-Identifier: MIT
// The "sta?" status reply.
#include "commands/queries.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Applies the input, one Latin-1 character for each byte, to a fresh settings record that is then
// dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InstrumentSettings s;
    ApplyStatusReply(
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), s);
    return 0;
}
