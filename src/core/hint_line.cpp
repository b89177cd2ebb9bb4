// SPDX-License-Identifier: MIT
#include "core/hint_line.h"

#include "core/app_state.h"

#include <QCoreApplication>

#include <utility>

namespace {
// Runs the flashing hint line: show starts a timer, and its ticks alternate the shade until the
// text is cleared. The tick count lives in the shared AppState, so show, setPlainText and reset
// each set it back to 0.
std::function<void()>& BeepHook()
{
    static std::function<void()> beep;
    return beep;
}
} // namespace

HintLine::HintLine(QObject* parent) : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("Timer3"));
    m_timer.setInterval(kFlashInterval);
    connect(&m_timer, &QTimer::timeout, this, &HintLine::tick);
}

void HintLine::show(const QString& message)
{
    if (BeepHook()) {
        BeepHook()();
    }
    m_timer.stop();
    m_text = message.trimmed();
    App().HintTicks = 0;
    m_timer.start();
    emit changed();
}

void HintLine::setPlainText(const QString& text)
{
    m_timer.stop();
    App().HintTicks = 0;
    m_shade = Shade::Yellow;
    m_text = text;
    emit changed();
}

void HintLine::tick()
{
    std::uint8_t& ticks = App().HintTicks;
    ++ticks;
    // Odd ticks are yellow and even ones green. Tick 41 is the first above kFlashTicks and clears
    // the text, 10.25 seconds after the start.
    m_shade = (ticks % 2 == 1) ? Shade::Yellow : Shade::Green;
    if (ticks > kFlashTicks) {
        m_shade = Shade::Yellow;
        m_text.clear();
        m_timer.stop();
        ticks = 0;
    }
    emit changed();
}

void HintLine::reset()
{
    m_timer.stop();
    m_text.clear();
    m_shade = Shade::Yellow;
    App().HintTicks = 0;
    emit changed();
}

HintLine& Hint()
{
    // Created on the first call and parented to the application object existing then, which
    // deletes it.
    static HintLine* line = new HintLine(QCoreApplication::instance());
    return *line;
}

void ShowHint(const QString& message)
{
    Hint().show(message);
}

void SetHintBeep(std::function<void()> beep)
{
    BeepHook() = std::move(beep);
}
