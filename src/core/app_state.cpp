// SPDX-License-Identifier: MIT
#include "core/app_state.h"

#include <QtGlobal>

#include <memory>
#include <utility>

namespace {
// Keeps the process-wide state and the desktop opener in function-local statics, so each is built
// on first use, whatever the order in which other statics start up. App, ResetAppState and the
// opener functions all work through these two.
std::unique_ptr<AppState>& Instance()
{
    static std::unique_ptr<AppState> state = std::make_unique<AppState>();
    return state;
}

std::function<bool(const QUrl&)>& DesktopOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

std::chrono::milliseconds TestReplyDeadline()
{
    static const std::chrono::milliseconds deadline = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("TG5740_TEST_REPLY_DEADLINE_MS", &ok);
        // A value of 200 gives 200 ms; 0, 6000 or text fall back to kReplyDeadline.
        return ok && ms > 0 && ms < kReplyDeadline.count() ? std::chrono::milliseconds(ms)
                                                           : kReplyDeadline;
    }();
    return deadline;
}

AppState& App()
{
    return *Instance();
}

void ResetAppState()
{
    *Instance() = AppState{};
}

bool OpenInDesktop(const QUrl& url)
{
    return DesktopOpener() && DesktopOpener()(url);
}

void SetDesktopOpener(std::function<bool(const QUrl&)> opener)
{
    DesktopOpener() = std::move(opener);
}
