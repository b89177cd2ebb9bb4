// SPDX-License-Identifier: MIT
#include "web/web_connection.h"

#include <QTcpSocket>

namespace {
// A request line longer than this is no large request's.
constexpr qsizetype kMaxHeadBytes = 512;
} // namespace

// The socket is the parent, so this object is deleted with it. Two single-shot timers take turns:
// m_timer runs while a request arrives, m_idle while none does, starting now. The counter of large
// requests is shared, so each increment made here must be given back through releaseLarge.
WebConnection::WebConnection(QTcpSocket* socket, const WebRequestBounds& bounds,
                             std::shared_ptr<int> largeRequests)
    : QObject(socket), m_socket(socket), m_bounds(bounds),
      m_largeRequests(std::move(largeRequests)), m_limit(bounds.maxBytes)
{
    // The name of() searches for; the two must stay the same.
    setObjectName(QStringLiteral("webConnection"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRequestTime);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { refuse("408 Request Timeout", "the request did not arrive whole in time"); });
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleTime);
    connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    m_idle.start();
    // Connected before the HTTP server's own handler, so the bytes are counted before it
    // parses them.
    connect(socket, &QTcpSocket::readyRead, this, &WebConnection::received);
    connect(socket, &QTcpSocket::bytesWritten, this, &WebConnection::answered);
}

// Gives back the slot of a large request whose connection ends before an answer.
WebConnection::~WebConnection()
{
    releaseLarge();
}

// Null when the socket has no such child.
WebConnection* WebConnection::of(QTcpSocket* socket)
{
    return socket->findChild<WebConnection*>(QStringLiteral("webConnection"),
                                             Qt::FindDirectChildrenOnly);
}

// Ends the supervision: later bytes are neither counted nor timed. The idle timer is connected to
// the socket itself, which the disconnect below does not cover, so it has to be stopped.
void WebConnection::upgraded()
{
    releaseLarge();
    m_timer.stop();
    m_idle.stop();
    disconnect(m_socket, nullptr, this, nullptr);
}

void WebConnection::received()
{
    m_idle.stop();
    // Zero marks the first bytes of a new request, as answered() resets it; whatever the last
    // request left behind is cleared here.
    if (m_pending == 0) {
        m_timer.start();
        m_head.clear();
        m_headRead = false;
        m_largeWaits = false;
        m_limit = m_bounds.maxBytes;
    }
    if (!m_headRead) {
        readRequestLine();
    }
    // Counts each byte once only if the handler that runs after this one empties the socket every
    // time.
    m_pending += m_socket->bytesAvailable();
    if (m_pending > m_limit) {
        // A large request that found no slot keeps the smaller bound: it passes if it fits, and
        // otherwise gets 503 rather than 413, since a later try may succeed.
        if (m_largeWaits) {
            refuse("503 Service Unavailable",
                   "other large files are being received or read; try again soon");
        } else {
            refuse("413 Content Too Large", QByteArray("the request is larger than ") +
                                                QByteArray::number(m_limit) + " bytes");
        }
    }
}

// The request line decides the bound; until it is whole, and for one that is not a large
// request's, the smaller bound holds.
void WebConnection::readRequestLine()
{
    // Peeking leaves the bytes for the HTTP parser.
    m_head += m_socket->peek(kMaxHeadBytes - m_head.size());
    const qsizetype end = m_head.indexOf('\n');
    if (end < 0 && m_head.size() < kMaxHeadBytes) {
        return;
    }
    m_headRead = true;
    if (end < 0 || !m_bounds.large || !m_bounds.large(QByteArrayView(m_head).first(end))) {
        return;
    }
    if (*m_largeRequests >= m_bounds.maxLarge) {
        m_largeWaits = true;
        return;
    }
    // Count and flag change together; the flag tells releaseLarge that this connection holds a
    // slot.
    ++*m_largeRequests;
    m_large = true;
    m_limit = m_bounds.maxLargeBytes;
}

// Reached from several ends of a request; the flag makes sure the slot is returned only once.
void WebConnection::releaseLarge()
{
    if (m_large) {
        m_large = false;
        --*m_largeRequests;
    }
}

// Runs whenever bytes of an answer go out, so a long answer keeps restarting the idle time.
void WebConnection::answered()
{
    m_pending = 0;
    m_timer.stop();
    m_idle.start();
    releaseLarge();
}

// The reason goes into the JSON unescaped and must contain no quotes or backslashes.
void WebConnection::refuse(const QByteArray& statusLine, const QByteArray& reason)
{
    releaseLarge();
    m_timer.stop();
    m_idle.stop();
    // Before the write, whose bytesWritten would otherwise call answered() and start the idle
    // timer again.
    disconnect(m_socket, nullptr, this, nullptr);
    const QByteArray body = "{\"error\":\"" + reason + "\"}";
    m_socket->write("HTTP/1.1 " + statusLine +
                    "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Hands the answer to the system, because abort() discards what is still in the socket's
    // buffer.
    m_socket->flush();
    // What is left of the request is dropped unread, and the parser gets nothing more.
    m_socket->abort();
}

WebTcpServer::WebTcpServer(Admits admits, int maxConnections, WebRequestBounds bounds,
                           QObject* parent)
    : QTcpServer(parent), m_admits(std::move(admits)), m_maxConnections(maxConnections),
      m_bounds(std::move(bounds))
{
}

void WebTcpServer::incomingConnection(qintptr handle)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // A socket turned away here was not counted yet, so it must not reach the decrement connected
    // below. An empty m_admits lets every address in.
    if (m_open >= m_maxConnections || (m_admits && !m_admits(socket->peerAddress()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // Must come before addPendingConnection: slots run in the order they were connected, and this
    // one has to see the bytes before the HTTP server takes them.
    new WebConnection(socket, m_bounds, m_largeRequests);
    addPendingConnection(socket);
}
