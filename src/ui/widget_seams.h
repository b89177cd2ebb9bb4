// SPDX-License-Identifier: MIT
#pragma once

// The window program's side of core's seams: real message boxes and file dialogs, and the
// hint line's beep. The command-line tool and the tests install their own instead.
void InstallWidgetSeams();
