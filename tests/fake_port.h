// SPDX-License-Identifier: MIT
#pragma once

#include "link/link_port.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

// The instrument played inside the program, behind the port the link talks through: each
// command that arrives (up to its carriage return) gets the reply the script gives, or
// none. Nothing ever waits on a device; a silent instrument still costs the link's reply
// time-out on the clock.
class FakePort final : public LinkPort
{
public:
    // The reply to a command (without its terminator), as the bytes the instrument sends;
    // nothing for an instrument that stays silent.
    using Script = std::function<std::optional<QByteArray>(const QString& command)>;

    explicit FakePort(Script script);
    // A port the link still uses when it goes is taken out of the link's place first, so
    // that nothing calls a port that is gone.
    ~FakePort() override;
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    // Every command as it arrived, without its terminator.
    QStringList received;
    // Every byte written, as it was written.
    QByteArray written;
    // Writes fail from the command with this index on (a vanished device).
    std::optional<int> failWritesFrom;
    // A device that may not be opened.
    bool refuseOpen = false;

    Opened open(const QString& device, const QString& settings) override;
    void close() override;
    bool isOpen() const override;
    bool failed() const override;
    void clearInput() override;
    bool write(const QByteArray& bytes) override;
    bool hasInput() const override;
    bool waitForInput(std::chrono::milliseconds wait) override;
    std::optional<char> readByte() override;
    qint64 queuedBytes() const override;
    qint64 bytesToWrite() const override;
    void waitForBytesWritten(std::chrono::milliseconds wait) override;

private:
    Script m_script;
    bool m_open = false;
    QByteArray m_line;  // the command arriving
    QByteArray m_input; // what the instrument sent, not yet read
};

// Puts a port in the serial port's place for the scope.
class ScopedPort final
{
public:
    explicit ScopedPort(LinkPort& port) { UsePort(&port); }
    ~ScopedPort() { UsePort(nullptr); }
    ScopedPort(const ScopedPort&) = delete;
    ScopedPort& operator=(const ScopedPort&) = delete;
};
