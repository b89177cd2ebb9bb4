// SPDX-License-Identifier: MIT
#pragma once

#include "transfer/arb_transfer.h"

// A memory transfer as tg5740ctl shows it: the console's bar while it runs, and the hint on
// how it ended (a warning line) after it.

struct CtlTransfer
{
    ArbReadReport read; // a send leaves it empty
    bool stopped = false;
};

// Reads the memory into the program's copy; the first bad point ends the read.
CtlTransfer ReadMemoryShown(ArbMemory memory);
// Sends the program's copy of the memory.
CtlTransfer SendMemoryShown(ArbMemory memory);
