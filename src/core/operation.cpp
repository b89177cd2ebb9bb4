// SPDX-License-Identifier: MIT
#include "core/operation.h"

#include "core/app_state.h"
#include "core/main_view.h"

// Claims the shared running flags in the application state for the lifetime of a scope object. An
// object created while they are taken stays unstarted, and its destructor then leaves the flags to
// their holder.
InstrumentOperation::InstrumentOperation(Kind kind)
{
    AppState& app = App();
    if (app.OperationRunning) {
        return;
    }
    app.OperationRunning = true;
    app.TransferRunning = kind == Kind::Transfer;
    app.StopRequested = false;
    m_started = true;
}

InstrumentOperation::~InstrumentOperation()
{
    if (!m_started) {
        return;
    }
    AppState& app = App();
    app.OperationRunning = false;
    app.TransferRunning = false;
    app.StopRequested = false;
    // Called after the flags are cleared, so the view finds no operation running.
    View().operationEnded();
}

bool OperationRunning()
{
    return App().OperationRunning;
}

bool TransferRunning()
{
    return App().TransferRunning;
}

void RequestStop()
{
    if (App().OperationRunning) {
        App().StopRequested = true;
    }
}

bool StopRequested()
{
    return App().StopRequested;
}
