// SPDX-License-Identifier: MIT
#include "cli/console.h"

#include "core/app_state.h"
#include "core/numbers.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kBarWidth = 40;
int g_errorsPrinted = 0;
// A progress bar is drawn on the terminal's last line, which no newline has ended yet.
bool g_barOpen = false;

void EndBarLine()
{
    if (g_barOpen) {
        std::fprintf(stderr, "\n");
        g_barOpen = false;
    }
}

// The command as it went out, without its terminator.
QString CommandAsSent()
{
    return LastExchange().command;
}

// "/dev/ttyUSB0 at 19200 baud": where the link is, at the rate the port was set to.
QString Where()
{
    const double rate = ParseLeadingNumber(ComSettings()).value_or(App().BaudRate);
    return ComDevice() + QStringLiteral(" at %1 baud").arg(static_cast<qint64>(rate));
}

// The window's box texts of the link, worded for a log: the device and the system's
// reason, the command and the rate. Empty for a box worded otherwise.
QString LinkErrorLine(const QString& text)
{
    if (text.startsWith(kOpenErrorText)) {
        // Below the box's first line: the device, the reason, and what to do about it.
        return QStringLiteral("cannot open ") + text.section(u'\n', 1).split(u'\n').join(". ");
    }
    if (text.startsWith(kReadErrorText)) {
        const QString reply = LastExchange().reply;
        if (reply.isEmpty()) {
            return QStringLiteral("no answer to %1 from %2").arg(CommandAsSent(), Where());
        }
        return QStringLiteral("no complete answer to %1 from %2 (%3 character(s), no carriage "
                              "return)")
            .arg(CommandAsSent(), Where())
            .arg(reply.size());
    }
    if (text.startsWith(kSendErrorText)) {
        return QStringLiteral("cannot send %1 to %2").arg(CommandAsSent(), Where());
    }
    return {};
}
} // namespace

int ErrorsPrinted()
{
    return g_errorsPrinted;
}

QString OneLine(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        out += c.unicode() < 32 ? (c == u'\n' ? QChar(u' ') : QChar()) : c;
    }
    out.remove(QChar());
    return out.simplified();
}

void PrintError(const QString& text)
{
    ++g_errorsPrinted;
    EndBarLine(); // the error on a line of its own, not after the bar
    std::fprintf(stderr, "tg5740ctl: %s\n", qPrintable(OneLine(text)));
    std::fflush(stderr);
}

MessageAnswer ConsoleDialogs::message(const QString& text, const QString& title,
                                      MessageButtons buttons)
{
    // One failure, one line: the boxes that follow from the first are not repeated.
    if (errors++ == 0) {
        QString line = title + QStringLiteral(": ") + text;
        // The window's "Unit not found" does not say what answered in the instrument's place.
        const Exchange& last = LastExchange();
        if (text.trimmed() == kUnitNotFound && last.command.startsWith(QStringLiteral("ID?"))) {
            line += QStringLiteral(": ID? answered \"%1\"").arg(last.reply);
        }
        if (const QString link = title == kSerialErrorTitle ? LinkErrorLine(text) : QString();
            !link.isEmpty()) {
            line = link;
        }
        lastError = OneLine(line);
        PrintError(lastError);
    }
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

ConsoleView::ConsoleView(bool quiet) : m_quiet(quiet), m_terminal(::isatty(STDERR_FILENO) != 0)
{
}

void ConsoleView::showProgress(int maximum)
{
    m_maximum = std::max(maximum, 1);
    m_lastPercent = -1;
    m_lastDecade = -1;
    setProgress(0);
}

void ConsoleView::setProgress(int value)
{
    // A transfer whose link failed runs through its remaining addresses without sending:
    // that is no progress to tell below the error.
    if (m_quiet || ErrorsPrinted() > 0) {
        return;
    }
    const int percent = static_cast<int>(100LL * value / m_maximum);
    if (percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
    if (m_terminal) {
        const int filled = kBarWidth * percent / 100;
        std::fprintf(stderr, "\r[%s%s] %3d %%", QByteArray(filled, '#').constData(),
                     QByteArray(kBarWidth - filled, '.').constData(), percent);
        g_barOpen = true;
    } else if (percent / 10 != m_lastDecade) {
        // The progress steps need not land on a multiple of ten: a ten is told when the
        // progress enters it.
        m_lastDecade = percent / 10;
        std::fprintf(stderr, "%d %%\n", m_lastDecade * 10);
    }
    std::fflush(stderr);
}

void ConsoleView::hideProgress()
{
    // The bar's line ends here; whether the transfer went through is told by the caller.
    EndBarLine();
}

void ConsoleView::finished()
{
    // The transfers' last progress step lies short of the end (4050 of 4095): the log's
    // last ten is told here, once the whole memory went through.
    if (!m_quiet && !m_terminal) {
        if (m_lastDecade < 10) {
            std::fprintf(stderr, "100 %%\n");
        }
        std::fprintf(stderr, "done\n");
    }
}
