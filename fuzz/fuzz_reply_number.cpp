// SPDX-License-Identifier: MIT
// The leading-number reader of the instrument's replies and of point replies.
#include "core/numbers.h"
#include "transfer/arb_transfer.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static_cast<void>(ParseLeadingNumber(text));
    static_cast<void>(PointValueFromReply(text));
    static_cast<void>(ParseUserNumber(text, u','));
    return 0;
}
