// SPDX-License-Identifier: MIT
#include "core/transfer_display.h"

#include "core/hint_line.h"
#include "core/main_view.h"

// Ties the main view's progress bar and the hint line's text to an object's lifetime; free
// functions move the bar and show a non-empty closing hint.
TransferDisplay::TransferDisplay(int maximum, const QString& text)
{
    View().showProgress(maximum);
    Hint().setPlainText(text);
}

TransferDisplay::~TransferDisplay()
{
    View().hideProgress();
    Hint().setPlainText(QString());
}

void ShowProgressOnView(int address)
{
    View().setProgress(address);
}

void ShowTransferHint(const QString& hint)
{
    if (!hint.isEmpty()) {
        ShowHint(hint);
    }
}
