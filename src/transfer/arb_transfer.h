// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <chrono>
#include <cstddef>

// Reading and sending the instrument's two arbitrary point memories.

enum class ArbMemory
{
    Arb4k,
    Arb16k
};

struct ArbMemoryLayout
{
    int lastAddress;      // 4095 or 16384
    QString prefix;       // "arp4:" or "arp16:"
    QString startCommand; // "arc4" or "arc16"
    int progressStep;     // 50 or 100
    int progressMaximum;  // 4095 or 16384
    QString readText;
    QString sendText;
};
const ArbMemoryLayout& LayoutOf(ArbMemory memory);

// Bytes allowed to wait ahead of the line during a send, so the progress shows what the
// instrument has been sent rather than what is queued.
inline constexpr qint64 kMaxQueuedBytes = 1024;
inline constexpr std::chrono::milliseconds kFinalDrainTimeout{60000};
// On the line a character is a start bit, 8 data bits and 2 stop bits.
inline constexpr int kBitsPerCharacter = 11;

// How many bytes a line at `baudRate` can have carried in `elapsed`.
qint64 BytesLineCarries(std::int32_t baudRate, std::chrono::nanoseconds elapsed);
// How long the line needs for `bytes`.
std::chrono::nanoseconds LineTimeFor(std::int32_t baudRate, qint64 bytes);

// "Read stopped at point N of M": N points were transferred of the memory's M.
QString StoppedHint(bool reading, int done, int total);

// The value of a point reply such as "arp4:100=1234": the leading number after the first
// "=" (the whole reply when there is none), to the nearest whole number. Nothing when it
// is no point value.
std::optional<std::int16_t> PointValueFromReply(const QString& reply);

void ReadArbMemory(ArbMemory memory);
void SendArbMemory(ArbMemory memory);

inline void ReadArb4k()
{
    ReadArbMemory(ArbMemory::Arb4k);
}
inline void ReadArb16k()
{
    ReadArbMemory(ArbMemory::Arb16k);
}
inline void SendArb4k()
{
    SendArbMemory(ArbMemory::Arb4k);
}
inline void SendArb16k()
{
    SendArbMemory(ArbMemory::Arb16k);
}
