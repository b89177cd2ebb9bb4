// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <deque>

// What each connection keeps of its own: its error queue, its event status register and the
// form memories are answered in.

// First in, first out. When it is full, the newest entry is replaced by -350, as SCPI
// keeps the oldest errors and says that some were lost.
class ScpiErrorQueue
{
public:
    static constexpr std::size_t kCapacity = 32;

    void push(int code, const QString& text);
    // "-113,\"Undefined header\"", or 0,"No error" when empty.
    QString next();
    std::size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        int code;
        QString text;
    };
    std::deque<Entry> m_entries;
};

// The standard event status register's bits.
namespace EventStatus {
inline constexpr std::uint8_t kOperationComplete = 1 << 0;
inline constexpr std::uint8_t kQueryError = 1 << 2;
inline constexpr std::uint8_t kDeviceError = 1 << 3;
inline constexpr std::uint8_t kExecutionError = 1 << 4;
inline constexpr std::uint8_t kCommandError = 1 << 5;
} // namespace EventStatus

// The status byte's bits.
namespace StatusByte {
inline constexpr std::uint8_t kErrorAvailable = 1 << 2;
inline constexpr std::uint8_t kEventSummary = 1 << 5;
inline constexpr std::uint8_t kMasterSummary = 1 << 6;
} // namespace StatusByte

struct ScpiSession
{
    ScpiErrorQueue errors;
    std::uint8_t esr = 0; // the event status register
    std::uint8_t ese = 0; // its enable mask
    bool binary = false;  // FORMat:DATA INTeger: memories answered as a block
    bool swapped = false; // FORMat:BORDer SWAPped: a block's 16-bit values little-endian

    // Queues the error and sets the event bit of its class.
    void error(int code, const QString& text);
    std::uint8_t statusByte() const;
};
