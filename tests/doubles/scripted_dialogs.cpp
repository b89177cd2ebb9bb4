// SPDX-License-Identifier: MIT
#include "doubles/scripted_dialogs.h"

// Plays the user in tests: each dialog is recorded in `calls` and answered at once from queues the
// test fills. Questions draw on `answers`, while open and save dialogs share `files`, so results
// must be queued in the order the dialogs appear. The message helpers then filter the record.
MessageAnswer ScriptedDialogs::message(const QString& text, const QString& title,
                                       MessageButtons buttons)
{
    calls.append({QStringLiteral("message"), text, title, buttons, {}});
    // An Ok box returns before the queue is touched, so it uses up no queued answer.
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    if (answers.empty()) {
        return MessageAnswer::No;
    }
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

namespace {
std::optional<QString> Take(std::deque<std::optional<QString>>& files, FileDialogState& state)
{
    if (files.empty()) {
        return std::nullopt;
    }
    std::optional<QString> result = files.front();
    files.pop_front();
    // A queued Cancel is consumed but leaves the state's file name as it was.
    if (result) {
        state.fileName = *result;
    }
    return result;
}
} // namespace

std::optional<QString> ScriptedDialogs::openFile(FileDialogState& state)
{
    // Recorded before Take changes `state`, so the call shows what the dialog was opened with.
    calls.append({QStringLiteral("open"), state.fileName, state.title, MessageButtons::Ok, state});
    return Take(files, state);
}

std::optional<QString> ScriptedDialogs::saveFile(FileDialogState& state)
{
    calls.append({QStringLiteral("save"), state.fileName, state.title, MessageButtons::Ok, state});
    return Take(files, state);
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Call& call : calls) {
        if (call.kind == u"message") {
            texts << call.text;
        }
    }
    return texts;
}

int ScriptedDialogs::messageCount(const QString& title) const
{
    int count = 0;
    for (const Call& call : calls) {
        if (call.kind == u"message" && call.title == title) {
            ++count;
        }
    }
    return count;
}
