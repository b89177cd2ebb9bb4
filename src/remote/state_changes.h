// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QJsonObject>
#include <QStringList>

// What `set` tells when the instrument's rules changed what it was asked for.

// One line for each value that the limits and rules held or dropped on the way from
// `before` (the state the assignments were applied to) to `after` (the state to be sent):
// "offset: 0.5 V asked, off: with 2 Vpp the range's offset limit is ...". A name in `asked`
// (names and values as `set --json` takes them) is compared with what was asked; any other
// number with what it was before, a level in the unit it was converted to.
QStringList ChangedValues(const QJsonObject& asked, const InstrumentSettings& before,
                          const InstrumentSettings& after);
