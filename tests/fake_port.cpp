// SPDX-License-Identifier: MIT
#include "fake_port.h"

#include <QThread>

#include <utility>

// Plays the instrument synchronously, with a script in place of a device. write gathers bytes up
// to a carriage return, records the command and puts the script's reply into m_input before it
// returns; readByte then hands that reply out byte by byte.
FakePort::FakePort(Script script) : m_script(std::move(script))
{
}

FakePort::~FakePort()
{
    // Only a port still in place is taken out; another one installed since then stays.
    if (&Port() == this) {
        UsePort(nullptr);
    }
}

LinkPort::Opened FakePort::open(const QString& /*device*/, const QString& /*settings*/)
{
    m_open = !refuseOpen;
    return m_open ? Opened::Yes : Opened::No;
}

void FakePort::close()
{
    m_open = false;
}

bool FakePort::isOpen() const
{
    return m_open;
}

bool FakePort::failed() const
{
    return false;
}

void FakePort::clearInput()
{
    m_input.clear();
}

bool FakePort::write(const QByteArray& bytes)
{
    // Checked once per call: with failWritesFrom at 2, commands 0 and 1 arrive and the next write
    // fails, but one write holding several commands passes whole.
    if (!m_open || (failWritesFrom && received.size() >= *failWritesFrom)) {
        return false;
    }
    written += bytes;
    for (const char c : bytes) {
        if (c != '\r') {
            m_line += c;
            continue;
        }
        // The exchange empties m_line, so the next command starts afresh; an unfinished one stays
        // there for the next write.
        const QString command = QString::fromLatin1(std::exchange(m_line, {}));
        received << command;
        if (const std::optional<QByteArray> reply = m_script(command)) {
            m_input += *reply;
        }
    }
    return true;
}

bool FakePort::hasInput() const
{
    return !m_input.isEmpty();
}

bool FakePort::waitForInput(std::chrono::milliseconds wait)
{
    if (hasInput()) {
        return true;
    }
    // Nothing more comes while the link waits: the wait passes as it would on a line.
    QThread::msleep(static_cast<unsigned long>(wait.count()));
    return false;
}

std::optional<char> FakePort::readByte()
{
    if (m_input.isEmpty()) {
        return std::nullopt;
    }
    const char c = m_input.front();
    m_input.remove(0, 1);
    return c;
}

qint64 FakePort::queuedBytes() const
{
    return 0;
}

qint64 FakePort::bytesToWrite() const
{
    return 0;
}

void FakePort::waitForBytesWritten(std::chrono::milliseconds /*wait*/)
{
}
