// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// The hint line of the main window: a message that flashes yellow and green for about ten
// seconds and then clears. The window's label shows text() on background().
class HintLine final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFlashInterval{250};
    static constexpr int kFlashTicks = 40; // cleared on the tick after this count
    static inline const QColor kYellow{255, 255, 0};
    static inline const QColor kGreen{0, 255, 0};

    explicit HintLine(QObject* parent = nullptr);

    void show(const QString& message);
    // A progress text shown as it is, without beep or flashing; ends a flashing hint.
    void setPlainText(const QString& text);
    // The tick of Timer3.
    void tick();

    QString text() const { return m_text; }
    QColor background() const { return m_background; }
    bool flashing() const { return m_timer.isActive(); }
    QTimer& timer() { return m_timer; }

    // Back to rest (tests).
    void reset();

signals:
    void changed();

private:
    QTimer m_timer; // Timer3
    QString m_text;
    QColor m_background = kYellow;
};

HintLine& Hint();
void ShowHint(const QString& message);
// A new hint beeps through what the window side installs; without it a hint is silent.
void SetHintBeep(std::function<void()> beep);
