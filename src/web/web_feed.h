// SPDX-License-Identifier: MIT
#pragma once

#include "web/web_backend.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class QWebSocket;

// The page's change feed: every open page gets the state when it changed and a transfer's
// progress, one message per kFeedInterval at most, the latest of each that came meanwhile. The
// feed only tells: a message from a page changes nothing.
class WebFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFeedInterval{250};
    static constexpr int kMaxClients = 32;
    static constexpr qint64 kMaxQueuedBytes = 1 << 20;

    explicit WebFeed(WebBackend& backend, QObject* parent = nullptr);
    ~WebFeed() override;

    // Takes an accepted connection and sends it the state at once.
    void add(std::unique_ptr<QWebSocket> socket);
    int clients() const { return static_cast<int>(m_clients.size()); }

private:
    void stateChanged();
    void progress(WebMemory memory, bool sending, int done, int total, bool finished);
    void flush();
    QJsonObject stateMessage() const;
    void sendAll(const QJsonObject& message);

    WebBackend& m_backend;
    QList<QWebSocket*> m_clients;
    QTimer m_timer;
    bool m_statePending = false;
    QJsonObject m_progressPending;
};
