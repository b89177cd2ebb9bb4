// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "transfer/arb_transfer.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class DialogSeam;

// The instrument as the network front ends (the SCPI server, the web page) see it: the one
// connection to it and the one operation at a time, a state applied as `set --json` applies
// it (sending only what changed and what the rules couple to it), the state as
// `read --json` prints it, the point memories with progress and cancel, and the finding
// again of an instrument that was lost.
//
// Every call is one unit of work. A call made while another runs (from an event the
// link's waits let through) does nothing and says Busy: callers queue their work.

// Why a unit of work did not do what it was asked.
enum class ServiceFault
{
    None,
    Busy,         // another unit of work is running
    Usage,        // a name or value that is not known: nothing was sent
    NotConnected, // no instrument: nothing was sent
    Link,         // the instrument stopped answering or the device went on the way
    Unreadable,   // the instrument answered what is no value
    Count,        // a memory of the wrong number of points: nothing was sent
    Cancelled     // a memory transfer stopped after its point, as asked
};

struct ServiceResult
{
    ServiceFault fault = ServiceFault::None;
    QString error;       // one line, for a fault
    QStringList changes; // the values the limits and rules held, as `set` names them
    // Values of a mode that is off, kept and sent when the mode goes on ("not sent: ...").
    QStringList kept;
    QStringList hints; // the rules' own texts, as the window shows them
    bool ok() const { return fault == ServiceFault::None; }
};

struct MemoryResult : ServiceResult
{
    std::vector<std::int16_t> points; // a read: the memory, addresses 0 to the last
    int done = 0;                     // points moved before a stop
};

class InstrumentService final : public QObject
{
    Q_OBJECT

public:
    // The few seconds between two tries to find a lost instrument.
    static constexpr std::chrono::milliseconds kReconnectInterval{3000};

    explicit InstrumentService(QObject* parent = nullptr);
    ~InstrumentService() override;
    InstrumentService(const InstrumentService&) = delete;
    InstrumentService& operator=(const InstrumentService&) = delete;

    // Finds the instrument on the configured port (as `identify` does) and reads its state.
    ServiceResult open();
    // Hands the instrument back to local control and closes the port; no reconnect follows.
    void close();

    bool connected() const;
    bool busy() const;
    // The unit as it names itself ("TG5740"), its firmware version, the device, the rate.
    QString unit() const { return m_unit; }
    QString version() const { return m_version; }
    QString device() const { return m_device; }
    std::int32_t baudRate() const;
    // Why the instrument is not connected, when it is not.
    QString lossReason() const { return m_lossReason; }

    // The state the instrument was last read at or sent, as `read --json` prints it.
    InstrumentSettings state() const;
    QJsonObject stateJson() const;
    // Reads the whole state from the instrument.
    ServiceResult readState();
    // Applies names and values as `set --json` takes them (a part of the state), through the
    // limits and rules, and sends what changed.
    ServiceResult applyState(const QJsonObject& partial);
    // The program's default settings, sent whole as "Set" sends them.
    ServiceResult applyDefaults();

    // A memory as "Read Arb." reads it and as "Send Arb." sends it. `progress` is told the
    // address every progress step; cancel() stops the transfer after its point.
    using Progress = std::function<void(int address, int total)>;
    MemoryResult readMemory(ArbMemory memory, const Progress& progress = {});
    MemoryResult sendMemory(ArbMemory memory, std::span<const std::int16_t> points,
                            const Progress& progress = {});
    void cancel();
    static int memorySize(ArbMemory memory);

    // Tries to find a lost instrument now, when the last try is a few seconds past.
    void tryReconnect();

signals:
    // After a unit of work changed the state (a setting, a read, a reconnection).
    void stateChanged(const QJsonObject& state);
    // The instrument was lost (with the reason) or found again.
    void connectionChanged(bool connected, const QString& reason);
    // One line for the server's log: a loss, a try to find it, a finding.
    void logMessage(const QString& line);

private:
    bool begin(ServiceResult& result);
    void afterLink(ServiceResult& result, const InstrumentSettings& before);
    void lost(const QString& reason);
    bool identify();
    QString takeLinkError();

    std::unique_ptr<DialogSeam> m_previousDialogs;
    DialogSeam* m_dialogs = nullptr;
    bool m_running = false;
    bool m_wanted = false; // open() was called and close() not yet
    bool m_connected = false;
    QString m_unit;
    QString m_version;
    QString m_device;
    QString m_lossReason;
    QTimer m_reconnect;
    std::chrono::steady_clock::time_point m_lastTry{};
};

// The commands a change from `before` to `after` needs: only the groups that changed and
// those the rules couple to them. Sends them; `after` may be adjusted as sending does (the
// range follows the level, a triangle's frequency its limit).
void SendChangedSettings(const InstrumentSettings& before, InstrumentSettings& after);
