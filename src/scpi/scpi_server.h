// SPDX-License-Identifier: MIT
#pragma once

#include "scpi/scpi_commands.h"
#include "scpi/scpi_session.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class InstrumentService;
class QTcpSocket;

struct ScpiServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 5025;
    // Who may connect; empty: anyone who reaches the address.
    QList<QPair<QHostAddress, int>> allowed;
    int maxClients = 8;
    // A connection that sends nothing this long is closed; zero keeps it.
    std::chrono::seconds idle{0};
};

// SCPI over a raw TCP socket: each line a connection sends is one unit of work, run in the
// order the lines arrived, its reply going to the connection that sent it.
class ScpiServer final : public QObject
{
    Q_OBJECT

public:
    // The longest line taken: a 16K memory as a comma list, with room.
    static constexpr qsizetype kMaxLineBytes = 160 * 1024;
    // Replies a connection leaves unread beyond this close it.
    static constexpr qint64 kMaxUnreadReplyBytes = 4 * 1024 * 1024;
    // Lines of one connection waiting their turn; beyond them it is not read from.
    static constexpr int kMaxQueuedLines = 64;

    ScpiServer(InstrumentService& service, ScpiServerOptions options, QObject* parent = nullptr);
    ~ScpiServer() override;

    bool listen(QString& error);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    int clientCount() const { return static_cast<int>(m_clients.size()); }

    // Stops taking lines, lets the unit under way end (a memory transfer after its point),
    // closes the connections and the socket, then says finished().
    void shutdown();

signals:
    void finished();
    void logMessage(const QString& line);

private:
    struct Client
    {
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        ScpiSession session;
        int queued = 0;
        QString peer;
        std::chrono::steady_clock::time_point lastInput;
    };
    struct Work
    {
        std::uint64_t client;
        QByteArray line;
    };

    void accept();
    void readFrom(std::uint64_t id);
    void drop(std::uint64_t id, const QString& why);
    void schedule();
    void runNext();
    void finishShutdown();
    void checkIdle();
    bool allowedPeer(const QHostAddress& peer) const;

    InstrumentService& m_service;
    ScpiServerOptions m_options;
    ScpiCommandTree m_tree;
    QTcpServer m_server;
    std::map<std::uint64_t, std::unique_ptr<Client>> m_clients;
    std::deque<Work> m_queue;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_current = 0; // the connection whose line runs
    bool m_running = false;
    bool m_scheduled = false;
    bool m_stopping = false;
    bool m_finished = false;
    QTimer m_idleTimer;
};
