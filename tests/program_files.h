// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "storage/settings_database.h"

// The program's own record, memories and file names, saved and read as the window does.
inline bool SaveProgramSettings()
{
    const AppState& app = App();
    return WriteSettingsDatabase(app.SettingsFileName, app.Settings, app.Arb4Points,
                                 app.Arb16Points);
}

inline ReadOutcome ReadProgramSettings(SettingsFileContents* found = nullptr)
{
    AppState& app = App();
    return ReadSettingsDatabase(app.SettingsFileName, app.Settings, app.Arb4Points, app.Arb16Points,
                                found);
}

inline bool SaveProgramConstruction()
{
    return WriteArbTables(App().ConstructionFileName);
}
