// SPDX-License-Identifier: MIT
#include "core/app_state.h"

#include <memory>
#include <utility>

namespace {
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
