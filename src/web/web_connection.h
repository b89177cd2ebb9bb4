// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

// How large a request may be. One kind of request (a waveform file sent to be read) may be
// larger, known by its request line; only so many of those arrive or wait at once, so that
// the memory they hold stays bounded whatever the number of connections.
struct WebRequestBounds
{
    qint64 maxBytes = 0;
    qint64 maxLargeBytes = 0;
    std::function<bool(QByteArrayView requestLine)> large;
    int maxLarge = 0;
};

// A connection's bounds, watched before the HTTP parser sees its bytes: a request larger than
// its limit, or one that is not complete within kRequestTime, gets 413 or 408 (503 for a
// large one while others hold every place) and the connection closes; nothing of it reaches
// the instrument.
class WebConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kRequestTime{30};
    // A kept-alive connection that asks nothing for this long is closed, so that idle ones
    // do not hold the places of those to come.
    static constexpr std::chrono::seconds kIdleTime{60};

    WebConnection(QTcpSocket* socket, const WebRequestBounds& bounds,
                  std::shared_ptr<int> largeRequests);
    ~WebConnection() override;
    // The request is whole: its answer may take as long as its work.
    void requestComplete() { m_timer.stop(); }
    // The connection became the feed's WebSocket, which keeps its own bounds.
    void upgraded();
    static WebConnection* of(QTcpSocket* socket);

private:
    void received();
    void answered();
    void readRequestLine();
    void releaseLarge();
    void refuse(const QByteArray& statusLine, const QByteArray& reason);

    QTcpSocket* m_socket;
    WebRequestBounds m_bounds;
    std::shared_ptr<int> m_largeRequests; // shared by the server's connections
    qint64 m_pending = 0;                 // bytes since the last answer
    qint64 m_limit = 0;                   // of the request arriving
    QByteArray m_head;                    // its first bytes, until the request line is whole
    bool m_headRead = false;
    bool m_large = false;      // holds one of the large requests' places
    bool m_largeWaits = false; // would be large, but every place is taken
    QTimer m_timer;
    QTimer m_idle;
};

// Takes connections from admitted peers only, and only so many at once.
class WebTcpServer : public QTcpServer
{
public:
    using Admits = std::function<bool(const QHostAddress&)>;
    WebTcpServer(Admits admits, int maxConnections, WebRequestBounds bounds,
                 QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    Admits m_admits;
    int m_maxConnections;
    WebRequestBounds m_bounds;
    std::shared_ptr<int> m_largeRequests = std::make_shared<int>(0);
    int m_open = 0;
};
