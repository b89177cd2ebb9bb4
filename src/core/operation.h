// SPDX-License-Identifier: MIT
#pragma once

// One operation at a time that waits on the instrument or another program. Connecting,
// "Read", "Set", the time and the output commands, the memory transfers and the fetch from
// the oscilloscope program each run inside one of these; while one runs no other can
// start, and the windows ignore the user except to stop a memory transfer.
class InstrumentOperation final
{
public:
    enum class Kind
    {
        Plain,
        Transfer // the user may stop it after the point in progress
    };

    explicit InstrumentOperation(Kind kind = Kind::Plain);
    ~InstrumentOperation();
    InstrumentOperation(const InstrumentOperation&) = delete;
    InstrumentOperation& operator=(const InstrumentOperation&) = delete;

    // False when another operation was running: this one must not run.
    bool started() const { return m_started; }

private:
    bool m_started = false;
};

bool OperationRunning();
bool TransferRunning();
// Asks the running operation to stop at its next point; a transfer honours it.
void RequestStop();
bool StopRequested();
