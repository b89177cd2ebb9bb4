// SPDX-License-Identifier: MIT
#pragma once

#include "core/dialogs.h"
#include "core/main_view.h"

#include <QElapsedTimer>
#include <QString>

// What the link and transfer code show a person, written to stderr: nothing ever waits on
// an answer (a question is answered No).
class ConsoleDialogs final : public DialogSeam
{
public:
    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons) override;
    std::optional<QString> openFile(FileDialogState&) override { return std::nullopt; }
    std::optional<QString> saveFile(FileDialogState&) override { return std::nullopt; }

    int errors = 0;
    QString lastError;
};

// Progress of a transfer on stderr: a bar on a terminal, percentage lines otherwise.
class ConsoleView final : public MainView
{
public:
    explicit ConsoleView(bool quiet);
    void setRemoteChecked(bool) override {}
    void setCaption(const QString&) override {}
    void closeSerialSetup() override {}
    void refreshFromRecord() override {}
    void showProgress(int maximum) override;
    void setProgress(int value) override;
    void hideProgress() override;
    // A transfer that went through to its end: its last step and "done".
    void finished();
    // Ctrl+C asked the transfer to stop: whatever it reaches, it did not go through.
    void noteStopAsked() { m_stopAsked = true; }
    bool stopAsked() const { return m_stopAsked; }
    // A send is under way: a stop lets what is queued ahead of the line go out first.
    void noteSending() { m_sending = true; }
    bool sending() const { return m_sending; }

private:
    bool m_quiet;
    bool m_terminal;
    int m_maximum = 0;
    int m_lastPercent = -1;
    int m_lastDecade = -1; // the last ten told on a line of its own
    bool m_stopAsked = false;
    bool m_sending = false;
};

// One line without control characters, as the tool prints messages.
QString OneLine(const QString& text);
void PrintError(const QString& text);
// How many error lines have been printed so far.
int ErrorsPrinted();
