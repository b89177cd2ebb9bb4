// SPDX-License-Identifier: MIT
#pragma once

#include "web/web_access.h"
#include "web/web_backend.h"

#include <QAbstractHttpServer>
#include <QHostAddress>

#include <functional>
#include <optional>

class QTcpServer;
class WebFeed;
class WebTcpServer;

// The generator's page and its JSON API on one port, in the program's event loop:
//   GET  /                    the page (from the program's resources)
//   GET  /api/state           {"identity": ..., "state": ...} as last read
//   POST /api/state           a whole or partial state, applied as `set --json` applies it
//   POST /api/read            reads the state from the instrument
//   GET  /api/names           the names the state takes, their words and ranges
//   GET  /api/memory/4k|16k   reads a memory from the instrument (JSON, or CSV for
//                             ?format=csv or Accept: text/csv)
//   POST /api/memory/4k|16k   sends the points (JSON or text/csv); ?check=1 only reads them
//   POST /api/cancel          stops a transfer after its point
//   GET  /api/feed            WebSocket: the state and a transfer's progress as they change
class WebServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // Whether a peer may connect (the --allow list).
    using Admits = std::function<bool(const QHostAddress&)>;
    // The largest request (its headers and body) a connection may send: a 16K memory as CSV
    // with room.
    static constexpr qint64 kMaxRequestBytes = 1 << 20;
    static constexpr int kMaxConnections = 32;

    WebServer(WebBackend& backend, WebAccess access, Admits admits, QObject* parent = nullptr);
    ~WebServer() override;

    // Nothing when it listens, else the reason it cannot.
    std::optional<QString> listenOn(const QHostAddress& address, quint16 port);
    quint16 port() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void takeWebSocket();
    void later(std::function<void()> work);

    WebBackend& m_backend;
    WebAccess m_access;
    WebTcpServer* m_tcp = nullptr;
    WebFeed* m_feed = nullptr;
};
