// SPDX-License-Identifier: MIT
#include "scpi/scpi_server.h"

#include "remote/instrument_service.h"
#include "scpi/scpi_parser.h"

#include <QTcpSocket>

#include <algorithm>

namespace {
// What Qt reads ahead of a connection's lines: it stops reading the socket beyond it.
constexpr qint64 kReadAhead = 256 * 1024;
// The timer's step, so a connection may outlive its idle limit by about a second.
constexpr std::chrono::seconds kIdleCheck{1};
} // namespace

ScpiServer::ScpiServer(InstrumentService& service, ScpiServerOptions options, QObject* parent)
    : QObject(parent), m_service(service), m_options(std::move(options)), m_tree(service)
{
    m_server.setMaxPendingConnections(m_options.maxClients);
    connect(&m_server, &QTcpServer::newConnection, this, &ScpiServer::accept);
    connect(&m_idleTimer, &QTimer::timeout, this, &ScpiServer::checkIdle);
}

ScpiServer::~ScpiServer()
{
    // Our slots are disconnected before abort(), which can emit disconnected() at once; drop()
    // would then erase from m_clients while this loop walks it.
    for (auto& [id, client] : m_clients) {
        client->socket->disconnect(this);
        client->socket->abort();
        client->socket->deleteLater();
    }
}

bool ScpiServer::listen(QString& error)
{
    if (!m_server.listen(m_options.address, m_options.port)) {
        error = m_server.errorString();
        return false;
    }
    // An idle limit of zero leaves the timer stopped, so connections are never closed for being
    // idle.
    if (m_options.idle.count() > 0) {
        m_idleTimer.start(kIdleCheck);
    }
    return true;
}

bool ScpiServer::allowedPeer(const QHostAddress& peer) const
{
    // An empty list admits every peer; the subnets restrict only once there is at least one.
    if (m_options.allowed.isEmpty()) {
        return true;
    }
    // An IPv4 peer reached through an IPv6 socket comes as ::ffff:a.b.c.d.
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    // A mapped peer is tested in both forms, so an IPv4 subnet matches it even when the server
    // listens on IPv6.
    return std::ranges::any_of(m_options.allowed, [&](const QPair<QHostAddress, int>& subnet) {
        return peer.isInSubnet(subnet) || (mapped && v4.isInSubnet(subnet));
    });
}

void ScpiServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QString peer =
            socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
        if (m_stopping || !allowedPeer(socket->peerAddress())) {
            emit logMessage(QStringLiteral("refused %1: not in --allow").arg(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (clientCount() >= m_options.maxClients) {
            emit logMessage(QStringLiteral("refused %1: %2 connection(s) already")
                                .arg(peer)
                                .arg(clientCount()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The slots and the queue keep this number rather than a pointer. Numbers are not reused,
        // so a late signal or queued line of a closed connection finds no client instead of a
        // wrong one.
        const std::uint64_t id = m_nextId++;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = peer;
        client->lastInput = std::chrono::steady_clock::now();
        socket->setParent(this);
        socket->setReadBufferSize(kReadAhead);
        // A reply goes out at once, not held back for more to come.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Entered before the signals are connected, because the slots look the client up by its
        // id.
        m_clients.emplace(id, std::move(client));
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, id] { drop(id, QStringLiteral("closed by the client")); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, id] { readFrom(id); });
        emit logMessage(QStringLiteral("connection from %1").arg(peer));
    }
}

void ScpiServer::drop(std::uint64_t id, const QString& why)
{
    // A second call for the same id does nothing, so callers need not know whether the client is
    // already gone.
    const auto it = m_clients.find(id);
    if (it == m_clients.end()) {
        return;
    }
    // Taken out of the map first: the peer's name and the socket are still needed below, while
    // whatever the log signal calls already sees the client gone.
    std::unique_ptr<Client> client = std::move(it->second);
    m_clients.erase(it);
    // Its lines not yet run go with it: a half-sent block is never sent to the instrument.
    std::erase_if(m_queue, [id](const Work& w) { return w.client == id; });
    emit logMessage(QStringLiteral("%1: %2").arg(client->peer, why));
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
}

void ScpiServer::readFrom(std::uint64_t id)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end() || m_stopping) {
        return;
    }
    Client& c = *it->second;
    // A client that sends queries without reading the answers would make the write buffer grow
    // without bound; past this size it is closed.
    if (c.socket->bytesToWrite() > kMaxUnreadReplyBytes) {
        drop(id, QStringLiteral("closed: replies left unread"));
        return;
    }
    // With the queue share used up, further input waits in the socket, whose limited read buffer
    // in turn holds the sender back. runNext() calls here again once a line is done.
    while (c.queued < kMaxQueuedLines) {
        if (c.socket->bytesAvailable() > 0) {
            // One byte more than the limit is let in, so that FindUnitEnd() can reach the limit
            // and report the line as too long.
            const qint64 room = kMaxLineBytes + 1 - c.buffer.size();
            if (room > 0) {
                c.buffer += c.socket->read(std::min(room, c.socket->bytesAvailable()));
                c.lastInput = std::chrono::steady_clock::now();
            }
        }
        const UnitEnd end = FindUnitEnd(c.buffer, kMaxLineBytes);
        if (end.tooLong) {
            drop(id, QStringLiteral("closed: a line longer than %1 bytes").arg(kMaxLineBytes));
            return;
        }
        if (!end.terminator) {
            // Goes round again only while there is both input and room for it; otherwise the part
            // of the line stays in the buffer until the next call.
            if (c.socket->bytesAvailable() > 0 && c.buffer.size() <= kMaxLineBytes) {
                continue;
            }
            break;
        }
        QByteArray line = c.buffer.left(*end.terminator);
        // The terminator goes too, and what follows it remains as the start of the next line.
        c.buffer.remove(0, *end.terminator + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Counts this client's lines in m_queue; runNext() takes one off for each line it starts.
        ++c.queued;
        m_queue.push_back(Work{id, std::move(line)});
    }
    schedule();
}

void ScpiServer::schedule()
{
    // At most one timer is pending, and none is set while a line runs; runNext() calls here again
    // afterwards.
    if (m_scheduled || m_running || m_queue.empty()) {
        return;
    }
    m_scheduled = true;
    // From the event loop, not from inside a wait of the unit before.
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        runNext();
    });
}

void ScpiServer::runNext()
{
    if (m_running) {
        return;
    }
    if (m_stopping) {
        finishShutdown();
        return;
    }
    if (m_queue.empty()) {
        return;
    }
    // One queue serves all connections in order of arrival, one line per turn of the event loop,
    // so lines of two clients never run at the same time.
    const Work work = std::move(m_queue.front());
    m_queue.pop_front();
    const auto it = m_clients.find(work.client);
    if (it == m_clients.end()) {
        schedule();
        return;
    }
    --it->second->queued;
    m_running = true;
    m_current = work.client;
    // The session is the connection's own: a copy runs, and goes back if it is still there.
    ScpiSession session = it->second->session;
    // Events may be handled while the line runs, and the client may be dropped meanwhile. `it`
    // must not be used after this call, which is why the client is looked up again; if it is gone,
    // the reply is discarded.
    QByteArray reply = m_tree.run(work.line, session);
    m_running = false;
    if (const auto after = m_clients.find(work.client); after != m_clients.end()) {
        Client& c = *after->second;
        c.session = std::move(session);
        // A line without a query sends nothing back, not even an empty line.
        if (!reply.isEmpty()) {
            c.socket->write(reply + '\n');
        }
        readFrom(work.client);
    }
    if (m_stopping) {
        finishShutdown();
        return;
    }
    schedule();
}

void ScpiServer::shutdown()
{
    if (m_stopping) {
        return;
    }
    // Set first, since accept(), readFrom() and runNext() all look at it to take on no more work.
    m_stopping = true;
    m_server.close();
    m_queue.clear();
    // The running line still uses the service, so closing is left to runNext(), which calls
    // finishShutdown() once the line returns.
    if (m_running) {
        m_service.cancel(); // a memory transfer stops after its point
        return;
    }
    finishShutdown();
}

void ScpiServer::finishShutdown()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_idleTimer.stop();
    // drop() erases from m_clients, so the ids are copied before any client is closed.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, client] : m_clients) {
        ids.push_back(id);
    }
    for (const std::uint64_t id : ids) {
        const auto it = m_clients.find(id);
        // drop() aborts the socket and with it any unsent bytes; flush() first hands over what the
        // system will take without waiting.
        it->second->socket->flush();
        drop(id, QStringLiteral("closed: the server ends"));
    }
    emit finished();
}

void ScpiServer::checkIdle()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::uint64_t> idle;
    for (const auto& [id, client] : m_clients) {
        // A client whose lines are waiting or running is not idle, however long ago it last sent.
        // The running one needs its own test because its line has already left the queued count.
        if (now - client->lastInput > m_options.idle && client->queued == 0 &&
            !(m_running && id == m_current)) {
            idle.push_back(id);
        }
    }
    for (const std::uint64_t id : idle) {
        drop(id, QStringLiteral("closed: idle for %1 s").arg(m_options.idle.count()));
    }
}
