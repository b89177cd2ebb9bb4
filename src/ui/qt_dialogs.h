// SPDX-License-Identifier: MIT
#pragma once

#include "core/dialogs.h"

// Real message boxes and file dialogs.
class QtDialogs final : public DialogSeam
{
public:
    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons) override;
    std::optional<QString> openFile(FileDialogState& state) override;
    std::optional<QString> saveFile(FileDialogState& state) override;
};
