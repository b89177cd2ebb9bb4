// SPDX-License-Identifier: MIT
#pragma once

#include "web/web_backend.h"

#include <QTimer>

#include <chrono>
#include <functional>

class InstrumentService;

// The page's server on the instrument service that the SCPI server shares: the same
// connection, one unit of work at a time. Work that finds the service busy waits its turn
// for up to kBusyWait, then is refused with 409.
class WebService : public WebBackend
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kBusyRetry{20};
    static constexpr std::chrono::milliseconds kBusyWait{15000};

    explicit WebService(InstrumentService& service, QObject* parent = nullptr);

    QJsonObject identity() const override;
    QJsonObject state() const override;
    QJsonArray names() const override;
    int memorySize(WebMemory memory) const override;
    void applyState(const QJsonObject& document, Done done) override;
    void readState(Done done) override;
    void readMemory(WebMemory memory, Done done) override;
    void sendMemory(WebMemory memory, std::vector<std::int16_t> points, Done done) override;
    void cancelTransfer() override;

private:
    // Runs `work` once the service is free, or answers `done` with 409 after kBusyWait.
    void whenFree(std::function<void()> work, const Done& done,
                  std::chrono::milliseconds waited = {});

    InstrumentService& m_service;
};
