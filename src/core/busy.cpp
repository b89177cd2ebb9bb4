// SPDX-License-Identifier: MIT
#include "core/busy.h"

#include <utility>

namespace {
// Forwards the busy pointer calls to one owned seam, which starts out empty; until one is
// installed, begin and end do nothing.
std::unique_ptr<BusyPointerSeam>& Current()
{
    static std::unique_ptr<BusyPointerSeam> seam;
    return seam;
}
} // namespace

void BeginBusy()
{
    if (Current()) {
        Current()->begin();
    }
}

void EndBusy()
{
    if (Current()) {
        Current()->end();
    }
}

bool IsBusy()
{
    return Current() && Current()->busy();
}

void InstallBusyPointerSeam(std::unique_ptr<BusyPointerSeam> seam)
{
    Current() = std::move(seam);
}
