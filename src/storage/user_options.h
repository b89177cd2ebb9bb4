// SPDX-License-Identifier: MIT
#pragma once

// The user's own choices that 5740.def has no place for (its layout is fixed), kept in the
// program's per-user settings file ($XDG_CONFIG_HOME/tg5740/tg5740.conf on Linux).

// Whether the faster reads were chosen; false when never chosen or unreadable.
bool StoredFastReads();
// Keeps the choice; false when the settings file could not be written.
bool StoreFastReads(bool on);
