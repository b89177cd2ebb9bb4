// SPDX-License-Identifier: MIT
#pragma once

// The hourglass as the window system shows it: the application's override cursor. Core's
// BeginBusy, EndBusy and IsBusy go through it once it is installed.
void InstallBusyPointer();
