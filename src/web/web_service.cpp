// SPDX-License-Identifier: MIT
#include "web/web_service.h"

#include "core/operation.h"
#include "remote/instrument_service.h"
#include "remote/set_names.h"

#include <QJsonArray>

namespace {
// Answers the page's requests by running units of work on the shared instrument service and
// turning each outcome into an HTTP status and a JSON body. Reading and applying the state and the
// two memory transfers go through whenFree, which runs the work at once or retries it from a
// timer, so `done` may be called before the method returns or much later from the event loop. Each
// such work calls the service first, then builds its body, adds the result's texts with AddResult
// and takes the status from StatusOf. Identity, state, names and memory size are answered
// directly, without waiting for the service.
ArbMemory ArbOf(WebMemory memory)
{
    return memory == WebMemory::Arb4k ? ArbMemory::Arb4k : ArbMemory::Arb16k;
}

// The HTTP status of a unit of work's outcome.
int StatusOf(ServiceFault fault)
{
    // There is no default case, so a compiler that checks enum switches can point out a fault left
    // unmapped; a value that matches no case ends at 500.
    switch (fault) {
    case ServiceFault::None:
        return 200;
    case ServiceFault::Usage:
    case ServiceFault::Count:
        return 400;
    case ServiceFault::Busy:
    case ServiceFault::Cancelled:
        return 409;
    case ServiceFault::Unreadable:
        return 502;
    case ServiceFault::NotConnected:
    case ServiceFault::Link:
        return 503;
    }
    return 500;
}

QJsonArray Lines(const QStringList& lines)
{
    return QJsonArray::fromStringList(lines);
}

// A result's texts beside what the answer already holds.
void AddResult(QJsonObject& body, const ServiceResult& result)
{
    body.insert(QStringLiteral("changes"), Lines(result.changes));
    body.insert(QStringLiteral("kept"), Lines(result.kept));
    body.insert(QStringLiteral("hints"), Lines(result.hints));
    // The `error` key is there only for a failed result; the three lists are inserted either way,
    // empty or not.
    if (!result.ok()) {
        body.insert(QStringLiteral("error"), result.error);
    }
}
} // namespace

WebService::WebService(InstrumentService& service, QObject* parent)
    : WebBackend(parent), m_service(service)
{
    // Both signals are passed on as the one stateChanged, so a change of connection makes
    // listeners look again just as a change of state does.
    connect(&m_service, &InstrumentService::stateChanged, this, &WebBackend::stateChanged);
    connect(&m_service, &InstrumentService::connectionChanged, this, &WebBackend::stateChanged);
}

QJsonObject WebService::identity() const
{
    QJsonObject identity{{"unit", m_service.unit()},
                         {"version", m_service.version()},
                         {"device", m_service.device()},
                         {"baud", m_service.baudRate()},
                         {"answering", m_service.connected()}};
    if (!m_service.connected()) {
        identity.insert(QStringLiteral("reason"), m_service.lossReason());
    }
    return identity;
}

QJsonObject WebService::state() const
{
    return m_service.stateJson();
}

QJsonArray WebService::names() const
{
    QJsonArray rows;
    for (const SetName& n : SetNames()) {
        QJsonObject row{{"name", n.name}, {"meaning", n.meaning}, {"unit", n.unit}};
        // A row carries either `words` or `numbers`, never both: a name with a list of words does
        // not report its numbers.
        if (!n.words.isEmpty()) {
            row.insert(QStringLiteral("words"), QJsonArray::fromStringList(n.words));
        } else {
            row.insert(QStringLiteral("numbers"), n.numbers);
        }
        rows.append(row);
    }
    return rows;
}

int WebService::memorySize(WebMemory memory) const
{
    return InstrumentService::memorySize(ArbOf(memory));
}

void WebService::whenFree(std::function<void()> work, const Done& done,
                          std::chrono::milliseconds waited)
{
    if (!m_service.busy()) {
        work();
        return;
    }
    // `waited` adds up the nominal retry delays, not clock time: 0, 20, 40 and so on, with the
    // refusal at 15000 after 750 retries. Late timers stretch the real wait. Each waiting request
    // has its own timer, so whichever retry first finds the service free runs first, whatever the
    // order of arrival.
    if (waited >= kBusyWait) {
        done(WebAnswer{409, QJsonObject{{"error", QStringLiteral("the instrument is busy with "
                                                                 "other work; try again when "
                                                                 "it is done")}}});
        return;
    }
    // `done` is copied, as the caller's reference may be gone when the timer fires; `mutable` lets
    // `work` be moved on to the next try instead of copied. With `this` as context, the retry is
    // dropped if the object is destroyed.
    QTimer::singleShot(kBusyRetry, this, [this, work = std::move(work), done, waited]() mutable {
        whenFree(std::move(work), done, waited + kBusyRetry);
    });
}

void WebService::applyState(const QJsonObject& document, Done done)
{
    // The captures are by value because the work may run after this method has returned.
    whenFree(
        [this, document, done] {
            const ServiceResult result = m_service.applyState(document);
            // Identity and state are taken after the service call, so the body shows how things
            // stand afterwards, also when the work failed.
            QJsonObject body{{"identity", identity()}, {"state", state()}};
            AddResult(body, result);
            done(WebAnswer{StatusOf(result.fault), body});
        },
        done);
}

void WebService::readState(Done done)
{
    whenFree(
        [this, done] {
            const ServiceResult result = m_service.readState();
            QJsonObject body{{"identity", identity()}, {"state", state()}};
            AddResult(body, result);
            done(WebAnswer{StatusOf(result.fault), body});
        },
        done);
}

void WebService::readMemory(WebMemory memory, Done done)
{
    whenFree(
        [this, memory, done] {
            const MemoryResult result =
                m_service.readMemory(ArbOf(memory), [this, memory](int address, int total) {
                    emit transferProgress(memory, false, address, total, false);
                });
            // The closing signal, with its last argument true, is sent on failure too, so a
            // listener sees the transfer end. The second argument is the direction: false for
            // reading, true for sending.
            emit transferProgress(memory, false, result.done, memorySize(memory), true);
            QJsonObject body{{"memory", MemoryName(memory)}};
            // Points go out only for a successful read; a cancelled or broken one answers without
            // the `points` key.
            if (result.ok()) {
                QJsonArray points;
                for (const std::int16_t v : result.points) {
                    points.append(v);
                }
                body.insert(QStringLiteral("points"), points);
            }
            AddResult(body, result);
            done(WebAnswer{StatusOf(result.fault), body});
        },
        done);
}

void WebService::sendMemory(WebMemory memory, std::vector<std::int16_t> points, Done done)
{
    whenFree(
        [this, memory, points = std::move(points), done] {
            const MemoryResult result =
                m_service.sendMemory(ArbOf(memory), points, [this, memory](int address, int total) {
                    emit transferProgress(memory, true, address, total, false);
                });
            emit transferProgress(memory, true, result.done, memorySize(memory), true);
            // `sent` is given whether or not the transfer succeeded.
            QJsonObject body{{"memory", MemoryName(memory)}, {"sent", result.done}};
            AddResult(body, result);
            done(WebAnswer{StatusOf(result.fault), body});
        },
        done);
}

// Goes straight to the service: whenFree would hold the stop back until the transfer it is meant
// to end was over.
void WebService::cancelTransfer()
{
    // A stop asked with no transfer running would stop the next one.
    if (TransferRunning()) {
        m_service.cancel();
    }
}
