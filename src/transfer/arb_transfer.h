// SPDX-License-Identifier: MIT
#pragma once

#include "core/memory_layout.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Reading and sending the instrument's two arbitrary point memories.

enum class ArbMemory
{
    Arb4k,
    Arb16k
};

struct ArbMemoryLayout
{
    int lastAddress;      // kArb4LastAddress or kArb16LastAddress
    QString prefix;       // "arp4:" or "arp16:"
    QString startCommand; // "arc4" or "arc16"
    int progressStep;     // 50 or 100
    int progressMaximum;  // the last address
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

struct PointReply
{
    // What the memory takes: nothing keeps the point as it was.
    std::optional<std::int16_t> value;
    // Whether the reply held a number in -2047..+2047.
    bool valid = false;
};

// A point reply such as "arp4:100=1234": the leading number after the first "=" (the whole
// reply when there is none), to the nearest whole number. A reply without a number reads as
// 0, a number beyond the range is held to it, one too large for a double gives nothing.
PointReply PointValueFromReply(const QString& reply);
// The same for the reply to the query of `point` ("arp4:17"): a reply that names a point
// before its "=" must name that one, else it is of no value and not valid.
PointReply PointValueFromReply(const QString& reply, QStringView point);

// "12 of 4096 points were not numbers in -2047..+2047"
QString BadPointsHint(int bad, int total);

struct ArbReadReport
{
    // The memory as read, addresses 0 to the last; a point whose query failed, or that
    // another point's reply came for, keeps the value it had before.
    std::vector<std::int16_t> points;
    int badPoints = 0; // replies that were no number in -2047..+2047, or of another point
    QString firstBadCommand;
    QString firstBadReply;
    bool firstBadNamesAnother = false; // the first bad reply named another point
    bool stopped = false;              // the user stopped it before the last point
    // What the hint line says on how it ended: where it was stopped, or, for a read that
    // counts, how many points were bad; empty for neither.
    QString hint;
};

struct ArbSendReport
{
    int sent = 0;         // points handed to the line
    bool stopped = false; // the user stopped it before the last point
    QString hint;         // where it was stopped; empty when it was not
};

enum class BadPointAction
{
    Count, // read on, and say how many there were at the end (the window)
    Stop   // end the read at the first (the command-line tool)
};

// Told the address a transfer has come to, every progress step.
using TransferProgress = std::function<void(int address)>;

// The transfers run as one instrument operation (none when another one runs) and show
// nothing: the caller shows the bar (core/transfer_display.h) and the report's hint.

// Reads the memory point by point; `before` holds its values before the read (addresses 0 to
// the last at least).
ArbReadReport ReadArbMemory(ArbMemory memory, std::span<const std::int16_t> before,
                            BadPointAction action = BadPointAction::Count,
                            const TransferProgress& progress = {});
// Sends `points` (addresses 0 to the last at least) and closes the memory.
ArbSendReport SendArbMemory(ArbMemory memory, std::span<const std::int16_t> points,
                            const TransferProgress& progress = {});

// The program's copy of a memory, addresses 0 to the last: what the window and the
// command-line tool send, and where they put what was read.
std::span<std::int16_t> ProgramPoints(ArbMemory memory);
