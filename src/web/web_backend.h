// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// What the page's server asks of the instrument's service: one instrument, one unit of work
// at a time. Each piece of work answers once, through `done`, with an HTTP status and a JSON
// body ({"error": ...} when it failed); work refused because other work runs answers 409.
struct WebAnswer
{
    int status = 200;
    QJsonObject body;
};

enum class WebMemory
{
    Arb4k,
    Arb16k
};

class WebBackend : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(WebAnswer)>;
    using QObject::QObject;

    // unit, version, device, baud, answering
    virtual QJsonObject identity() const = 0;
    // The state as `tg5740ctl read --json` prints it, as last read.
    virtual QJsonObject state() const = 0;
    // The names the state takes: name, words or numbers (the range), meaning, unit.
    virtual QJsonArray names() const = 0;
    // How many points a memory's transfer reads and sends.
    virtual int memorySize(WebMemory memory) const = 0;

    // A whole or partial state, applied as `set --json` applies it; answers the new state,
    // the values the rules changed ("changes") and the rules' hints.
    virtual void applyState(const QJsonObject& document, Done done) = 0;
    // Reads the state from the instrument; answers it.
    virtual void readState(Done done) = 0;
    // Reads a memory from the instrument; answers {"points": [...]}.
    virtual void readMemory(WebMemory memory, Done done) = 0;
    // Sends `points` (memorySize of them, held to the point range) to a memory.
    virtual void sendMemory(WebMemory memory, std::vector<std::int16_t> points, Done done) = 0;
    // Stops a transfer after the point in progress.
    virtual void cancelTransfer() = 0;

signals:
    // The state or the identity changed: by this server, another client or a new read.
    void stateChanged();
    // A transfer's progress; `finished` once it ended, however.
    void transferProgress(WebMemory memory, bool sending, int done, int total, bool finished);
};

inline QString MemoryName(WebMemory memory)
{
    return memory == WebMemory::Arb4k ? QStringLiteral("4k") : QStringLiteral("16k");
}
