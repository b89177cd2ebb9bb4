// SPDX-License-Identifier: MIT
#pragma once

#include "web/web_access.h"
#include "web/web_backend.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QThreadPool>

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
//   POST /api/memory/4k|16k/import
//                             reads a waveform file (the body) and fits it into the memory
//                             as `memory import` does; answers what it found and the points,
//                             sends nothing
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
    // A waveform file to import: the reader's own bound, with room for the headers. Only
    // kMaxImports of them arrive or are read at once.
    static constexpr qint64 kMaxImportBytes = (16 << 20) + (64 << 10);
    static constexpr int kMaxImports = 2;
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
    // Files are read and fitted beside the event loop, one at a time, so that a large one
    // holds up neither the instrument's work nor the other requests.
    QThreadPool m_importPool;
};
