// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// What the link needs of a port: the serial port, or a stand-in that plays the instrument
// inside the program (tests of the logic above the line).
class LinkPort
{
public:
    enum class Opened
    {
        Yes,
        No,
        SettingsRefused // the device opened but did not take the settings text
    };

    LinkPort() = default;
    virtual ~LinkPort() = default;
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;

    virtual Opened open(const QString& device, const QString& settings) = 0;
    // Gives what is still queued a moment to reach the line, then closes.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The device went away or reported a fault: nothing more will come.
    virtual bool failed() const = 0;
    virtual void clearInput() = 0;
    // Hands bytes to the line; false when the write failed or stalled.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual bool hasInput() const = 0;
    // Waits at most `wait` for input; false when none came in that time.
    virtual bool waitForInput(std::chrono::milliseconds wait) = 0;
    virtual std::optional<char> readByte() = 0;
    // Bytes handed over but not yet on the line, and those of them still in the program.
    virtual qint64 queuedBytes() const = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual void waitForBytesWritten(std::chrono::milliseconds wait) = 0;
};

// The port the link talks through: the serial port unless one was put in its place.
LinkPort& Port();
// Puts `port` in the serial port's place; nullptr gives the serial port back.
void UsePort(LinkPort* port);
