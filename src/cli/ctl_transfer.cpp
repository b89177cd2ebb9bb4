// SPDX-License-Identifier: MIT
#include "cli/ctl_transfer.h"

#include "core/transfer_display.h"

#include <algorithm>

// Runs one point-memory transfer between the instrument and the program's copy, then shows the
// hint on how it ended. In both directions the display lives in an inner block, so it is destroyed
// before the hint is shown.
CtlTransfer ReadMemoryShown(ArbMemory memory)
{
    const ArbMemoryLayout& layout = LayoutOf(memory);
    CtlTransfer result;
    {
        const TransferDisplay display(layout.progressMaximum, layout.readText);
        result.read =
            ReadArbMemory(memory, ProgramPoints(memory), BadPointAction::Stop, ShowProgressOnView);
    }
    // This runs for a stopped read too.
    std::ranges::copy(result.read.points, ProgramPoints(memory).begin());
    result.stopped = result.read.stopped;
    ShowTransferHint(result.read.hint);
    return result;
}

CtlTransfer SendMemoryShown(ArbMemory memory)
{
    const ArbMemoryLayout& layout = LayoutOf(memory);
    ArbSendReport sent;
    {
        const TransferDisplay display(layout.progressMaximum, layout.sendText);
        sent = SendArbMemory(memory, ProgramPoints(memory), ShowProgressOnView);
    }
    ShowTransferHint(sent.hint);
    return {{}, sent.stopped};
}
