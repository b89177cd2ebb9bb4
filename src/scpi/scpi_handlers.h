// SPDX-License-Identifier: MIT
#pragma once

#include "scpi/scpi_table.h"

#include <QJsonObject>

// What the handlers share: parameter checks, the instrument's presence, and a state applied
// with its faults and held values turned into error entries.

// False, with -109 or -108 queued, unless the command has exactly one parameter.
bool OneParameter(ScpiContext& c);
// False, with -108 queued, when a query has parameters.
bool NoParameters(ScpiContext& c);
// False, with -241 queued (the reason), when no instrument is connected; tries to find it
// first when the last try is a few seconds past.
bool Connected(ScpiContext& c);
// Applies a part of the state as `set --json` does: -222 for each value the rules held,
// -240 when the link failed on the way.
void Apply(ScpiContext& c, const QJsonObject& document);

// The parts of the table in their own files: the common commands, SYSTem, FORMat, DATA.
QList<ScpiHeader> CommonHeaders();
QList<ScpiHeader> SystemHeaders();
