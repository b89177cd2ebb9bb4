// SPDX-License-Identifier: MIT
#pragma once

#include "web/web_backend.h"

#include <QString>

// The page's view of the instrument this process holds: the state and the memories through
// the same procedures as `read`, `set --json` and `memory`, one operation at a time.
class CtlWebBackend : public WebBackend
{
    Q_OBJECT

public:
    explicit CtlWebBackend(QObject* parent = nullptr);

    // Connects and reads the state; false when the instrument was not found.
    bool start();
    // Hands the instrument back to local control.
    void stop();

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
    // An error answer when the instrument is not there, else nothing.
    std::optional<WebAnswer> unavailable() const;
    std::optional<QString> readWholeState();
    QJsonObject stateAnswer() const;

    QString m_unit;
};
