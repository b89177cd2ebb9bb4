// SPDX-License-Identifier: MIT
#pragma once

#include "core/busy.h"

#include <QString>

// What a memory transfer shows while it runs, for the scope the window or the command-line
// tool gives it: the main view's progress bar up to `maximum`, `text` on the hint line and
// the busy pointer, all ended together. The transfers themselves show nothing: they tell
// their progress to a callback and return the hint on how they ended.
class TransferDisplay final
{
public:
    TransferDisplay(int maximum, const QString& text);
    ~TransferDisplay();
    TransferDisplay(const TransferDisplay&) = delete;
    TransferDisplay& operator=(const TransferDisplay&) = delete;

private:
    const BusyPointer m_busy; // ends after the bar and the hint are gone
};

// A transfer's progress on the main view's bar: the window's, or the console's.
void ShowProgressOnView(int address);
// The hint a transfer returned on how it ended, if any, once its display is gone.
void ShowTransferHint(const QString& hint);
