// SPDX-License-Identifier: MIT
#pragma once

#include "core/dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>

// Records every dialog and answers from a queue; never blocks.
class ScriptedDialogs final : public DialogSeam
{
public:
    struct Call
    {
        QString kind; // "message", "open", "save"
        QString text;
        QString title;
        MessageButtons buttons = MessageButtons::Ok;
        FileDialogState file;
    };

    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons) override;
    std::optional<QString> openFile(FileDialogState& state) override;
    std::optional<QString> saveFile(FileDialogState& state) override;

    // Answers to Yes/No questions in turn; when none is queued the answer is No.
    std::deque<MessageAnswer> answers;
    // Results of file dialogs in turn; an empty optional is Cancel, as is an empty queue.
    std::deque<std::optional<QString>> files;

    QList<Call> calls;
    QStringList messageTexts() const;
    int messageCount(const QString& title) const;
};
