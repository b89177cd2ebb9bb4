// SPDX-License-Identifier: MIT
#include "cli/console.h"

#include "core/app_state.h"
#include "link/discovery.h"

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kBarWidth = 40;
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
        const AppState& app = App();
        if (text.trimmed() == kUnitNotFound && app.CommandText.startsWith(QStringLiteral("ID?"))) {
            line += QStringLiteral(": ID? answered \"%1\"").arg(app.ReplyText);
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
    if (m_quiet) {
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
    if (!m_quiet && m_terminal) {
        std::fprintf(stderr, "\n");
    }
}

void ConsoleView::finished()
{
    if (!m_quiet && !m_terminal) {
        std::fprintf(stderr, "done\n");
    }
}
