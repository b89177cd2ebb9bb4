// SPDX-License-Identifier: MIT
#pragma once

// The steps of the memory subcommands: read, send and generate here, import and export
// (cli/ctl_wavefile.h) on the same steps.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class ConsoleView;
struct CtlOptions;

// The arguments every memory subcommand names, for a usage error.
QString MemoryUsage();
// The size ("4k" or "16k") at `sizeAt`, `count` arguments in all (the name "memory" first;
// 0: any), -o with a name. The usage status when not.
std::optional<int> CheckMemoryArguments(const QStringList& args, int sizeAt, qsizetype count,
                                        const CtlOptions& options);
// The program's copy of the 4K or 16K memory, the addresses the instrument holds.
std::span<std::int16_t> MemoryFor(bool small);
// The memory as CSV to standard output ("-" or none) or a file; kOk or the failure's status.
int WriteMemory(bool small, const std::optional<QString>& output);
// A memory made on this side (generate, import): the values held warned of, its CSV written
// unless it is only sent. The status to end with, or nothing when it is to be sent.
std::optional<int> AfterMemoryMade(bool small, int held, const CtlOptions& options);

struct MemoryTransferEnd
{
    std::optional<int> failed; // the status when the points did not come across whole
    bool stopped = false;      // Ctrl+C stopped it after a point
};
// Connects, reads or sends the memory with the console's bar, disconnects. `afterRead` asks
// more while still connected after a read.
MemoryTransferEnd TransferMemory(bool small, bool send, ConsoleView& view,
                                 const std::function<void()>& afterRead = {});
// The status of a memory subcommand that went through; the view says it finished.
int EndMemoryCommand(bool stopped, ConsoleView& view);
