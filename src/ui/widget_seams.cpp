// SPDX-License-Identifier: MIT
#include "ui/widget_seams.h"

#include "core/app_state.h"
#include "core/hint_line.h"
#include "ui/busy_pointer.h"
#include "ui/desktop_opener.h"
#include "ui/qt_dialogs.h"

#include <QApplication>

#include <memory>

// Connects core's hooks to their Qt versions: dialogs are handed over as an owned object, beep and
// opener as callables.
void InstallWidgetSeams()
{
    InstallDialogs(std::make_unique<QtDialogs>());
    SetHintBeep([] { QApplication::beep(); });
    InstallBusyPointer();
    SetDesktopOpener(OpenWithDesktopServices);
}
