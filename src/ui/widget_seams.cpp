// SPDX-License-Identifier: MIT
#include "ui/widget_seams.h"

#include "core/hint_line.h"
#include "ui/qt_dialogs.h"

#include <QApplication>

#include <memory>

void InstallWidgetSeams()
{
    InstallDialogs(std::make_unique<QtDialogs>());
    SetHintBeep([] { QApplication::beep(); });
}
