// SPDX-License-Identifier: MIT
#include "core/app_state.h"

#include <QDesktopServices>

#include <memory>

namespace {
std::unique_ptr<AppState>& Instance()
{
    static std::unique_ptr<AppState> state = std::make_unique<AppState>();
    return state;
}
} // namespace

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
