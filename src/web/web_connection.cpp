// SPDX-License-Identifier: MIT
#include "web/web_connection.h"

#include <QTcpSocket>

WebConnection::WebConnection(QTcpSocket* socket, qint64 maxRequestBytes)
    : QObject(socket), m_socket(socket), m_maxRequestBytes(maxRequestBytes)
{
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

WebConnection* WebConnection::of(QTcpSocket* socket)
{
    return socket->findChild<WebConnection*>(QStringLiteral("webConnection"),
                                             Qt::FindDirectChildrenOnly);
}

void WebConnection::upgraded()
{
    m_timer.stop();
    m_idle.stop();
    disconnect(m_socket, nullptr, this, nullptr);
}

void WebConnection::received()
{
    m_idle.stop();
    if (m_pending == 0) {
        m_timer.start();
    }
    m_pending += m_socket->bytesAvailable();
    if (m_pending > m_maxRequestBytes) {
        refuse("413 Content Too Large", QByteArray("the request is larger than ") +
                                            QByteArray::number(m_maxRequestBytes) + " bytes");
    }
}

void WebConnection::answered()
{
    m_pending = 0;
    m_timer.stop();
    m_idle.start();
}

void WebConnection::refuse(const QByteArray& statusLine, const QByteArray& reason)
{
    m_timer.stop();
    m_idle.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    const QByteArray body = "{\"error\":\"" + reason + "\"}";
    m_socket->write("HTTP/1.1 " + statusLine +
                    "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    m_socket->flush();
    // What is left of the request is dropped unread, and the parser gets nothing more.
    m_socket->abort();
}

WebTcpServer::WebTcpServer(Admits admits, int maxConnections, qint64 maxRequestBytes,
                           QObject* parent)
    : QTcpServer(parent), m_admits(std::move(admits)), m_maxConnections(maxConnections),
      m_maxRequestBytes(maxRequestBytes)
{
}

void WebTcpServer::incomingConnection(qintptr handle)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    if (m_open >= m_maxConnections || (m_admits && !m_admits(socket->peerAddress()))) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    new WebConnection(socket, m_maxRequestBytes);
    addPendingConnection(socket);
}
