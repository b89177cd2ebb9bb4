// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "sqlite_anchor.h"
#include "storage/settings_database.h"

// The settings record as the bare save writes it: the same values in the same columns.
inline AnchorSettings AnchorRecord(const InstrumentSettings& s)
{
    return {{s.mAmp, s.mFreq, s.mOffset, s.mcFreq, s.mhFreq, s.mPhasea, s.mPhaseb, s.msWobbel,
             s.meWobbel, s.mtWobbel},
            {s.bmBereich, s.bmWobbel, s.bmSignal, s.bmAmpMod, s.bmFMod, s.bmMode, s.bmAmDepth,
             kSettingsVersion},
            {s.tmOffset ? -1 : 0, s.tmOut ? -1 : 0, s.tmVPP ? -1 : 0}};
}
