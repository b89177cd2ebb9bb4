// SPDX-License-Identifier: MIT
#pragma once

// The application-wide hourglass pointer. No nesting count: one EndBusy restores the
// normal pointer whatever number of BeginBusy calls came before.
void BeginBusy();
void EndBusy();
bool IsBusy();

// Shows the hourglass for the scope it lives in: BeginBusy now, EndBusy on every way out.
// An inner guard's end, like any EndBusy, ends the pointer for the outer one too.
class BusyPointer final
{
public:
    BusyPointer() { BeginBusy(); }
    ~BusyPointer() { EndBusy(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};
