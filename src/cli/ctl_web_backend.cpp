// SPDX-License-Identifier: MIT
#include "cli/ctl_web_backend.h"

#include "cli/ctl_changes.h"
#include "cli/ctl_set_names.h"
#include "cli/ctl_settings.h"
#include "commands/queries.h"
#include "commands/setting_commands.h"
#include "core/app_state.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "transfer/arb_transfer.h"

#include <QJsonArray>

#include <algorithm>

namespace {
// Answers the page's requests with the program's own read, set and transfer procedures on the one
// connected instrument. They share the program's record and memory copies, so only one request may
// work at a time: the state requests hold an InstrumentOperation, while the memory requests check
// that none is running. Each request tests the link before its work and again after it, since it
// can drop in between. Each calls `done` exactly once, before it returns: 400 for a bad document,
// 409 for busy or stopped, 502 for an unreadable reply, 503 for no link.
ArbMemory ArbOf(WebMemory memory)
{
    return memory == WebMemory::Arb4k ? ArbMemory::Arb4k : ArbMemory::Arb16k;
}

WebAnswer Error(int status, const QString& reason)
{
    return WebAnswer{status, QJsonObject{{"error", reason}}};
}

WebAnswer Busy()
{
    return Error(409, QStringLiteral("the instrument is busy with other work; try again when it "
                                     "is done"));
}

QJsonArray Lines(const QStringList& lines)
{
    QJsonArray array;
    for (const QString& line : lines) {
        array.append(line);
    }
    return array;
}
} // namespace

CtlWebBackend::CtlWebBackend(QObject* parent) : WebBackend(parent)
{
}

bool CtlWebBackend::start()
{
    ConnectInstrument();
    if (App().Connected != 1) {
        return false;
    }
    // The unit's reply is asked for once here and kept, while identity() takes its other values
    // afresh on each call.
    m_unit = Ask(QStringLiteral("ID?")).text.trimmed();
    // Being connected is not enough: one unreadable reply also makes the start fail, with the port
    // still open until stop() is called.
    return !readWholeState().has_value() && App().Connected == 1;
}

void CtlWebBackend::stop()
{
    // Only a connected instrument is sent back to local control, but the port is closed in either
    // case, so this also suits a failed start.
    if (App().Connected == 1) {
        GoLocal();
    }
    CloseComPort();
}

QJsonObject CtlWebBackend::identity() const
{
    const AppState& app = App();
    return QJsonObject{{"unit", m_unit},
                       {"version", app.InstrumentVersion},
                       {"device", ResolvePortDevice(app.PortNumber)},
                       {"baud", app.BaudRate},
                       {"answering", app.Connected == 1}};
}

QJsonObject CtlWebBackend::state() const
{
    return StateJson(Record());
}

QJsonArray CtlWebBackend::names() const
{
    QJsonArray rows;
    for (const SetName& n : SetNames()) {
        QJsonObject row{{"name", n.name}, {"meaning", n.meaning}, {"unit", n.unit}};
        // A row carries either `words` or `numbers`, not both; a setting with a word list is
        // described by that list alone.
        if (!n.words.isEmpty()) {
            row.insert(QStringLiteral("words"), QJsonArray::fromStringList(n.words));
        } else {
            row.insert(QStringLiteral("numbers"), n.numbers);
        }
        rows.append(row);
    }
    return rows;
}

int CtlWebBackend::memorySize(WebMemory memory) const
{
    // Addresses count from 0, so a last address of 4095 means 4096 points.
    return LayoutOf(ArbOf(memory)).lastAddress + 1;
}

std::optional<WebAnswer> CtlWebBackend::unavailable() const
{
    if (App().Connected != 1) {
        return Error(503, QStringLiteral("the instrument does not answer"));
    }
    return std::nullopt;
}

std::optional<QString> CtlWebBackend::readWholeState()
{
    const bool sweepWasOff = Record().bmWobbel == 0;
    std::optional<UnreadableReply> unreadable = ReadAllFromInstrument();
    // A read asks for the sweep fields before the status, and skips them while the record says the
    // sweep is off. If the status then reports SL1, bmWobbel goes from 0 to 1 with start, stop and
    // time never asked for; the second pass fetches them.
    if (!unreadable && App().Connected == 1 && sweepWasOff && Record().bmWobbel != 0) {
        unreadable = ReadAllFromInstrument();
    }
    // Sent even after an unreadable reply, because the other replies may already have changed the
    // record.
    emit stateChanged();
    if (unreadable) {
        return QStringLiteral("%1 answered \"%2\"").arg(unreadable->query, unreadable->reply);
    }
    return std::nullopt;
}

QJsonObject CtlWebBackend::stateAnswer() const
{
    return QJsonObject{{"identity", identity()}, {"state", state()}};
}

void CtlWebBackend::applyState(const QJsonObject& document, Done done)
{
    QString error;
    // The document is parsed before the operation is claimed, so a bad one gets its 400 even while
    // the instrument is busy.
    const std::optional<QList<Assignment>> assignments = StateAssignments(document, error);
    if (!assignments) {
        done(Error(400, error));
        return;
    }
    const InstrumentOperation operation;
    if (!operation.started()) {
        done(Busy());
        return;
    }
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    // This has to be a copy: ApplyAssignments changes the record in place, and the comparison
    // below needs the old values.
    const InstrumentSettings before = Record();
    QStringList hints;
    ApplyAssignments(*assignments, Record(), hints);
    // Worked out before sending and reading back, since the read overwrites the record with what
    // the instrument reports.
    const QStringList changes = ChangedValues(document, before, Record());
    SendAllToInstrument();
    const std::optional<QString> unreadable = readWholeState();
    // A lost link leaves no unreadable reply behind, because unanswered queries are simply
    // skipped. Without this second test the old record would go out as a 200.
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    QJsonObject body = stateAnswer();
    body.insert(QStringLiteral("changes"), Lines(changes));
    body.insert(QStringLiteral("hints"), Lines(hints));
    if (unreadable) {
        body.insert(QStringLiteral("error"), *unreadable);
    }
    // Even with 502 the body carries the state, the changes and the hints, next to the error.
    done(WebAnswer{unreadable ? 502 : 200, body});
}

void CtlWebBackend::readState(Done done)
{
    // Held until the function returns, so the state in the answer is put together while the
    // operation still lasts.
    const InstrumentOperation operation;
    if (!operation.started()) {
        done(Busy());
        return;
    }
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    const std::optional<QString> unreadable = readWholeState();
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    QJsonObject body = stateAnswer();
    if (unreadable) {
        body.insert(QStringLiteral("error"), *unreadable);
    }
    done(WebAnswer{unreadable ? 502 : 200, body});
}

void CtlWebBackend::readMemory(WebMemory memory, Done done)
{
    // The transfer is an operation of its own: it must find none running.
    if (OperationRunning()) {
        done(Busy());
        return;
    }
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    const ArbMemory arb = ArbOf(memory);
    const int total = memorySize(memory);
    const ArbReadReport report =
        ReadArbMemory(arb, ProgramPoints(arb), BadPointAction::Stop, [&](int address) {
            emit transferProgress(memory, false, address, total, false);
        });
    // The closing progress signal is sent however the transfer ended; the answer below tells
    // whether it worked.
    emit transferProgress(memory, false, total, total, true);
    // A stop is recognised by the wording of the hint line, so this text must change together with
    // the hint's.
    const bool stopped = Hint().text().contains(QStringLiteral("stopped at point"));
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
    } else if (stopped) {
        done(Error(409, Hint().text()));
    } else if (report.badPoints > 0) {
        done(Error(502, QStringLiteral("%1 answered \"%2\"")
                            .arg(report.firstBadCommand, report.firstBadReply)));
    } else {
        // Only a complete read reaches the program's copy; after a stop, a bad point or a lost
        // link it keeps its earlier points.
        std::ranges::copy(report.points, ProgramPoints(arb).begin());
        QJsonArray points;
        for (const std::int16_t v : report.points) {
            points.append(v);
        }
        done(WebAnswer{200, QJsonObject{{"memory", MemoryName(memory)}, {"points", points}}});
    }
}

void CtlWebBackend::sendMemory(WebMemory memory, std::vector<std::int16_t> points, Done done)
{
    // The transfer is an operation of its own: it must find none running.
    if (OperationRunning()) {
        done(Busy());
        return;
    }
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
        return;
    }
    const ArbMemory arb = ArbOf(memory);
    const int total = memorySize(memory);
    // The copy writes as many values as it is given, so `points` must not be longer than the
    // memory. A shorter list leaves the remaining points as they were, and the whole memory is
    // sent. The new points stay in the program's copy even if the transfer is stopped.
    std::ranges::copy(points, ProgramPoints(arb).begin());
    SendArbMemory(arb, ProgramPoints(arb),
                  [&](int address) { emit transferProgress(memory, true, address, total, false); });
    emit transferProgress(memory, true, total, total, true);
    const bool stopped = Hint().text().contains(QStringLiteral("stopped at point"));
    if (const std::optional<WebAnswer> missing = unavailable()) {
        done(*missing);
    } else if (stopped) {
        done(Error(409, Hint().text()));
    } else {
        done(WebAnswer{200, QJsonObject{{"memory", MemoryName(memory)}, {"sent", total}}});
    }
}

void CtlWebBackend::cancelTransfer()
{
    // This only asks for the stop; the request that runs the transfer gives the 409 answer itself.
    if (TransferRunning()) {
        RequestStop();
    }
}
