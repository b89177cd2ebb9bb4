// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// The hint line of the main window: a message that flashes yellow and green for about ten
// seconds and then clears. The window's label shows text() on the colour of shade().
class HintLine final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFlashInterval{250};
    static constexpr int kFlashTicks = 40; // cleared on the tick after this count
    // The two backgrounds it flashes between; the window side gives them their colours.
    enum class Shade
    {
        Yellow,
        Green
    };

    explicit HintLine(QObject* parent = nullptr);

    void show(const QString& message);
    // A progress text shown as it is, without beep or flashing; ends a flashing hint.
    void setPlainText(const QString& text);
    // The tick of Timer3.
    void tick();

    QString text() const { return m_text; }
    Shade shade() const { return m_shade; }
    bool flashing() const { return m_timer.isActive(); }
    QTimer& timer() { return m_timer; }

    // Back to rest (tests).
    void reset();

signals:
    void changed();

private:
    QTimer m_timer; // Timer3
    QString m_text;
    Shade m_shade = Shade::Yellow;
};

HintLine& Hint();
void ShowHint(const QString& message);
// A new hint beeps through what the window side installs; without it a hint is silent.
void SetHintBeep(std::function<void()> beep);
