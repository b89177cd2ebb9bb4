// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "remote/set_names.h"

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
    SettingChange apply;
};

// Parses "frequency=2.5kHz" and the like; nothing with `error` set when the name, the
// value or its unit is not known.
std::optional<Assignment> ParseAssignment(const QString& text, QString& error);

// NAME=VALUE texts as one document of names and values, as `set --json` takes it, so that
// they are applied as one state whatever their order; nothing, with `error` set, when a text
// is not an assignment or a name comes twice.
std::optional<QJsonObject> AssignmentDocument(const QStringList& texts, QString& error);

// A value as asked, before any limit or rule; nothing when the name or the value is not known.
std::optional<AskedValue> ParseAskedValue(const QString& name, const QString& text);
// A document's value as the text `set` takes after NAME=; nothing for null, an array or an
// object.
std::optional<QString> ValueText(const QJsonValue& v);

// Applies assignments in order to `s` through the window's limits and consistency rules,
// collecting the hints they give.
void ApplyAssignments(const QList<Assignment>& assignments, InstrumentSettings& s,
                      QStringList& hints);

// One "name: value unit" line per parameter.
QStringList StateLines(const InstrumentSettings& s);
// The state as `read --json` prints it: the names `set` takes, each with a value `set`
// takes as it is (numbers in Hz, V, %, degrees and seconds; words as the help lists them).
QJsonObject StateJson(const InstrumentSettings& s);
// Such a document, whole or in part, as the assignments that bring a record to the state
// it describes; nothing, with `error` naming the key, when a key or a value is not known.
std::optional<QList<Assignment>> StateAssignments(const QJsonObject& document, QString& error);
