// SPDX-License-Identifier: MIT
#include "web/web_feed.h"

#include <QJsonDocument>
#include <QWebSocket>

WebFeed::WebFeed(WebBackend& backend, QObject* parent) : QObject(parent), m_backend(backend)
{
    m_timer.setSingleShot(true);
    // A coarse timer may end early, and the bound is a promise to the pages.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFeedInterval);
    connect(&m_timer, &QTimer::timeout, this, &WebFeed::flush);
    connect(&m_backend, &WebBackend::stateChanged, this, &WebFeed::stateChanged);
    connect(&m_backend, &WebBackend::transferProgress, this, &WebFeed::progress);
}

WebFeed::~WebFeed()
{
    for (QWebSocket* socket : std::as_const(m_clients)) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void WebFeed::add(std::unique_ptr<QWebSocket> socket)
{
    if (m_clients.size() >= kMaxClients) {
        socket->close(QWebSocketProtocol::CloseCodeTooMuchData,
                      QStringLiteral("too many pages open"));
        socket.release()->deleteLater();
        return;
    }
    QWebSocket* client = socket.release();
    client->setParent(this);
    // A page only listens; whatever it sends is dropped, and much of it ends the connection.
    client->setMaxAllowedIncomingMessageSize(4096);
    client->setMaxAllowedIncomingFrameSize(4096);
    connect(client, &QWebSocket::disconnected, this, [this, client] {
        m_clients.removeOne(client);
        client->deleteLater();
    });
    m_clients.append(client);
    client->sendTextMessage(
        QString::fromUtf8(QJsonDocument(stateMessage()).toJson(QJsonDocument::Compact)));
    // The new page's first message counts: the next one for all waits its interval.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void WebFeed::stateChanged()
{
    m_statePending = true;
    if (!m_timer.isActive()) {
        flush();
    }
}

void WebFeed::progress(WebMemory memory, bool sending, int done, int total, bool finished)
{
    m_progressPending = QJsonObject{{"type", "progress"},
                                    {"memory", MemoryName(memory)},
                                    {"direction", sending ? "send" : "read"},
                                    {"done", done},
                                    {"total", total},
                                    {"finished", finished}};
    // A transfer's end replaces what was pending of it: the page hides its bar then.
    if (!m_timer.isActive()) {
        flush();
    }
}

// One message each interval: the state first, then a transfer's progress, each the latest.
void WebFeed::flush()
{
    if (m_statePending) {
        m_statePending = false;
        sendAll(stateMessage());
    } else if (!m_progressPending.isEmpty()) {
        sendAll(m_progressPending);
        m_progressPending = {};
    } else {
        return;
    }
    m_timer.start();
}

QJsonObject WebFeed::stateMessage() const
{
    return QJsonObject{
        {"type", "state"}, {"identity", m_backend.identity()}, {"state", m_backend.state()}};
}

void WebFeed::sendAll(const QJsonObject& message)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    for (QWebSocket* client : std::as_const(m_clients)) {
        // A page that reads nothing is let go before what waits for it grows without end.
        if (client->bytesToWrite() > kMaxQueuedBytes) {
            client->abort();
            continue;
        }
        client->sendTextMessage(text);
    }
}
