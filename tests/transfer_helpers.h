// SPDX-License-Identifier: MIT
#pragma once

#include "transfer/arb_transfer.h"

#include <algorithm>

// A memory read into the program's copy, and the copy sent, as the window does it.
inline void ReadIntoProgram(ArbMemory memory)
{
    const ArbReadReport report = ReadArbMemory(memory, ProgramPoints(memory));
    std::ranges::copy(report.points, ProgramPoints(memory).begin());
}
inline void SendFromProgram(ArbMemory memory)
{
    SendArbMemory(memory, ProgramPoints(memory));
}
inline void ReadArb4k()
{
    ReadIntoProgram(ArbMemory::Arb4k);
}
inline void ReadArb16k()
{
    ReadIntoProgram(ArbMemory::Arb16k);
}
inline void SendArb4k()
{
    SendFromProgram(ArbMemory::Arb4k);
}
inline void SendArb16k()
{
    SendFromProgram(ArbMemory::Arb16k);
}
