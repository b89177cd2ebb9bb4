// SPDX-License-Identifier: MIT
#include "link/instrument_link.h"

#include "core/app_state.h"
#include "link/link_port.h"
#include "link/serial_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTime>

#include <algorithm>

namespace {
// While a reply is awaited the windows repaint and the timers tick this often.
constexpr std::chrono::milliseconds kReplyPoll{10};

Exchange g_exchange;

// Seconds since midnight, as WaitStart holds them. The local clock is read once: asking it
// for every character costs a look at the time zone file each time, which a memory read pays
// for tens of thousands of times; the monotonic clock carries it on from there.
float SecondsSinceMidnight()
{
    static const qint64 startMs = QTime::currentTime().msecsSinceStartOfDay();
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    return static_cast<float>((startMs + since.elapsed()) % kDayMs) / 1000.0F;
}

QString WithoutTerminators(QString text)
{
    while (text.endsWith(QChar(kTerminator))) {
        text.chop(1);
    }
    return text;
}
enum class Framing
{
    Query,  // a terminator already in the text is not doubled
    Setting // the terminator is always added
};

// Writes the command as the instrument reads it; `sent` is the text as it went out.
LinkFault Transmit(const QString& command, Framing framing, Pace pace, QString& sent)
{
    AppState& app = App();
    app.ErrorReported = 0;
    sent = command;
    g_exchange = {command, {}};
    LinkPort& port = Port();
    if (!port.isOpen()) {
        return LinkFault::NotConnected;
    }
    if (pace != Pace::PerCharacter) {
        const qsizetype comma = sent.indexOf(u',');
        if (comma >= 0) {
            sent[comma] = u'.';
        }
    }
    app.SerialErrorText = kSendErrorText + sent + QStringLiteral(" )");
    // Commands written before this one are not discarded: they still have to reach the
    // instrument (a memory send queues thousands of them without a pause).
    if (framing == Framing::Setting || !sent.contains(kTerminator)) {
        sent += kTerminator;
    }
    // Known before a failure's box is shown: a log names the command.
    g_exchange = {WithoutTerminators(sent), {}};
    port.clearInput();
    const QByteArray bytes = sent.toLatin1();
    // A write that fails or stalls means the device is gone: one box, and the link is down.
    if (pace == Pace::PerCharacter) {
        for (const char c : bytes) {
            if (!port.write(QByteArray(1, c))) {
                ReportSerialError();
                return LinkFault::Send;
            }
            PauseMs(app.SendDelayMs);
        }
        return LinkFault::None;
    }
    if (!port.write(bytes)) {
        ReportSerialError();
        return LinkFault::Send;
    }
    if (pace == Pace::AfterCommand) {
        PauseMs(app.SendDelayMs);
    }
    return LinkFault::None;
}

// Collects the reply up to its terminator into `reply`, as it comes (a failure's box is
// shown with what came); false when the link failed first (reported).
bool ReadReply(QString& reply)
{
    AppState& app = App();
    LinkPort& port = Port();
    if (!port.isOpen()) {
        ReportSerialError();
        return false;
    }
    const qint64 timeout = app.ReplyCharTimeout.count();
    const qint64 deadline = app.ReplyDeadline.count();
    QElapsedTimer whole;
    whole.start();
    for (;;) {
        app.WaitStart = SecondsSinceMidnight();
        QElapsedTimer waited;
        waited.start();
        // An instrument that sends a byte now and then but never the terminator would
        // otherwise hold the program for the time-out of every character.
        if (whole.elapsed() > deadline) {
            ReportSerialError();
            return false;
        }
        while (!port.hasInput()) {
            if (waited.elapsed() > timeout || whole.elapsed() > deadline || !port.isOpen() ||
                port.failed()) {
                ReportSerialError();
                return false;
            }
            const qint64 left = std::min(timeout - waited.elapsed(), deadline - whole.elapsed());
            if (!port.waitForInput(std::chrono::milliseconds(
                    std::clamp<qint64>(left + 1, 1, kReplyPoll.count())))) {
                // A slow reply: the windows repaint and the timers run meanwhile; the
                // user's input stays queued until the reply is complete.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        const std::optional<QChar> c = ReadReplyChar();
        if (!c) {
            continue;
        }
        if (*c == kTerminator) {
            return true;
        }
        // The line feed of an instrument that ends its replies with CR LF arrives after the
        // next command cleared the buffer: it belongs to the reply before.
        if (*c == kLineFeed && reply.isEmpty()) {
            continue;
        }
        reply += *c;
        if (reply.size() >= kMaxReplyLength) {
            ReportSerialError();
            return false;
        }
    }
}
} // namespace

LinkFault Send(const QString& command, Pace pace)
{
    QString sent;
    return Transmit(command, Framing::Setting, pace, sent);
}

Reply Ask(const QString& query, Pace pace)
{
    AppState& app = App();
    g_exchange = {query, {}};
    if (app.Connected == 0) {
        return {{}, LinkFault::NotConnected};
    }
    QString sent;
    if (Transmit(query, Framing::Query, pace, sent) == LinkFault::Send) {
        return {{}, LinkFault::Send};
    }
    if (pace == Pace::None) {
        // The pause let the windows repaint and a "Cancel" in; without it they have their
        // turn while the reply is on its way.
        QCoreApplication::processEvents();
    }
    app.SerialErrorText = kReadErrorText + sent + QStringLiteral(" )");
    app.ErrorReported = 0;
    const bool complete = ReadReply(g_exchange.reply);
    return {g_exchange.reply, complete ? LinkFault::None : LinkFault::Read};
}

Pace ReadPace()
{
    return App().FastReads ? Pace::None : Pace::AfterCommand;
}

const Exchange& LastExchange()
{
    return g_exchange;
}
