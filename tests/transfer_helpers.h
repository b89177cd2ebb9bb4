// SPDX-License-Identifier: MIT
#pragma once

#include "core/operation.h"
#include "core/transfer_display.h"
#include "transfer/arb_transfer.h"

#include <algorithm>

// A memory read into the program's copy, and the copy sent, as the window does it: the bar,
// the transfer's hint and the pointer around the transfer, the hint on how it ended after.
inline void ReadIntoProgram(ArbMemory memory)
{
    if (OperationRunning()) {
        return;
    }
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbReadReport report;
    {
        const TransferDisplay display(layout.progressMaximum, layout.readText);
        report =
            ReadArbMemory(memory, ProgramPoints(memory), BadPointAction::Count, ShowProgressOnView);
    }
    std::ranges::copy(report.points, ProgramPoints(memory).begin());
    ShowTransferHint(report.hint);
}
inline void SendFromProgram(ArbMemory memory)
{
    if (OperationRunning()) {
        return;
    }
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbSendReport report;
    {
        const TransferDisplay display(layout.progressMaximum, layout.sendText);
        report = SendArbMemory(memory, ProgramPoints(memory), ShowProgressOnView);
    }
    ShowTransferHint(report.hint);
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
