// SPDX-License-Identifier: MIT
#include "widget_seams.h"

#include "hint_line.h"
#include "qt_dialogs.h"

#include <QApplication>

#include <memory>

void InstallWidgetSeams()
{
    InstallDialogs(std::make_unique<QtDialogs>());
    SetHintBeep([] { QApplication::beep(); });
}
