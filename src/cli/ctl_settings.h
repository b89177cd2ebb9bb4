// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The settings record as the command-line tool reads and writes it: NAME=VALUE
// assignments with units, and the state printed as text or JSON.

struct Assignment
{
    QString name;
    std::function<void(InstrumentSettings&, QStringList& hints)> apply;
};

// Parses "frequency=2.5kHz" and the like; nothing with `error` set when the name, the
// value or its unit is not known.
std::optional<Assignment> ParseAssignment(const QString& text, QString& error);

// Applies assignments in order to `s` through the window's limits and consistency rules,
// collecting the hints they give.
void ApplyAssignments(const QList<Assignment>& assignments, InstrumentSettings& s,
                      QStringList& hints);

// One "name: value unit" line per parameter.
QStringList StateLines(const InstrumentSettings& s);
QJsonObject StateJson(const InstrumentSettings& s);
