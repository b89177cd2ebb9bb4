// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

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

// The pointer belongs to the window system: the window program installs it (ui/). Until
// then there is no pointer to show, as in the command-line tool, and nothing is busy.
class BusyPointerSeam
{
public:
    virtual ~BusyPointerSeam() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual bool busy() const = 0;
};

// Takes ownership; nullptr goes back to no pointer.
void InstallBusyPointerSeam(std::unique_ptr<BusyPointerSeam> seam);
