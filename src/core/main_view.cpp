// SPDX-License-Identifier: MIT
#include "core/main_view.h"

namespace {
// Points to the installed view without owning it; while it is null, View hands out a static
// recording view, so callers need no null check.
MainView* g_view = nullptr;
}

RecordingView& RecordingStandIn()
{
    static RecordingView view;
    return view;
}

MainView& View()
{
    return g_view != nullptr ? *g_view : RecordingStandIn();
}

void InstallView(MainView* view)
{
    g_view = view;
}

QString OfflineTitle()
{
    return kTitleBase + kTitleOffline;
}

QString ConnectedTitle(const QString& version)
{
    return kTitleBase + kTitleUnit + version;
}
