// SPDX-License-Identifier: MIT
#include "core/app_state.h"

#include <QDesktopServices>
#include <QtGlobal>

#include <memory>

namespace {
std::unique_ptr<AppState>& Instance()
{
    static std::unique_ptr<AppState> state = std::make_unique<AppState>();
    return state;
}
} // namespace

std::chrono::milliseconds TestReplyDeadline()
{
    static const std::chrono::milliseconds deadline = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("TG5740_TEST_REPLY_DEADLINE_MS", &ok);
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
    return QDesktopServices::openUrl(url);
}
