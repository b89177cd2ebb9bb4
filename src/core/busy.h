// SPDX-License-Identifier: MIT
#pragma once

// The application-wide hourglass pointer. No nesting count: one EndBusy restores the
// normal pointer whatever number of BeginBusy calls came before.
void BeginBusy();
void EndBusy();
bool IsBusy();
