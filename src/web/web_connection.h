// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>

class QTcpSocket;

// A connection's bounds, watched before the HTTP parser sees its bytes: a request larger than
// the limit, or one that is not complete within kRequestTime, gets 413 or 408 and the
// connection closes; nothing of it reaches the instrument.
class WebConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRequestTime{30};
    // A kept-alive connection that asks nothing for this long is closed, so that idle ones
    // do not hold the places of those to come.
    static constexpr std::chrono::seconds kIdleTime{60};

    WebConnection(QTcpSocket* socket, qint64 maxRequestBytes);
    // The request is whole: its answer may take as long as its work.
    void requestComplete() { m_timer.stop(); }
    // The connection became the feed's WebSocket, which keeps its own bounds.
    void upgraded();
    static WebConnection* of(QTcpSocket* socket);

private:
    void received();
    void answered();
    void refuse(const QByteArray& statusLine, const QByteArray& reason);

    QTcpSocket* m_socket;
    qint64 m_maxRequestBytes;
    qint64 m_pending = 0; // bytes since the last answer
    QTimer m_timer;
    QTimer m_idle;
};

// Takes connections from admitted peers only, and only so many at once.
class WebTcpServer : public QTcpServer
{
public:
    using Admits = std::function<bool(const QHostAddress&)>;
    WebTcpServer(Admits admits, int maxConnections, qint64 maxRequestBytes,
                 QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    Admits m_admits;
    int m_maxConnections;
    qint64 m_maxRequestBytes;
    int m_open = 0;
};
