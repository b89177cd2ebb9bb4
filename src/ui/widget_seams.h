// SPDX-License-Identifier: MIT
#pragma once

// The window program's side of core's seams: real message boxes and file dialogs, the hint
// line's beep, the busy pointer and the desktop's viewer. The command-line tool and the
// tests install their own instead.
void InstallWidgetSeams();
