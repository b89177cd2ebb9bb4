// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The names `set` takes, one row each: what a name takes, what it means, how a value becomes
// a change of the settings record and how the record reads back under it. The help, the
// parser, `read --json` and the change report all come from these rows.

// A change of the settings record, through the window's limits and rules, collecting the
// hints they give.
using SettingChange = std::function<void(InstrumentSettings&, QStringList& hints)>;

// A value as asked, before any limit or rule: a number in Hz, V, %, degrees or seconds (a
// level with the unit it names, if any) or a word as `read --json` prints it.
struct AskedValue
{
    std::optional<double> number;
    QString unit; // a level's "vpp" or "vrms", when it names one
    QString word;
};

struct SetName
{
    QString name;
    QStringList words; // the values, when it takes words
    QString numbers;   // the range with its units in brackets, when it takes numbers
    QString meaning;
    // A number's unit as the change report prints it ("Hz"); empty for words and the level,
    // which names its own.
    QString unit;
    // Why a number came out other than asked when only its limits held it; empty for words
    // and for the level and offset, whose rules the change report words itself.
    QString limits;
    // The change a value asks for; nothing when the value or its unit is not known.
    std::function<std::optional<SettingChange>(const QString& value)> parse;
    // The record's value as `read --json` prints it and `set` takes it back.
    std::function<QJsonValue(const InstrumentSettings&)> read;
    // The value as asked, before any limit; nothing when it is not one.
    std::optional<AskedValue> (*ask)(const QString& value) = nullptr;
    QString values() const { return words.isEmpty() ? numbers : words.join(u'|'); }
};

// Every name `set` takes, in the order the help lists them and a document is applied.
const QList<SetName>& SetNames();
// The row of a name; nullptr when `set` does not take it.
const SetName* FindSetName(const QString& name);
// A coded field's word under a name that takes words, or the code when it has none.
QString CodeWord(const QString& name, int code);

// The level rules as the window runs them after a level or unit change.
void RunLevelRules(InstrumentSettings& s, QStringList& hints);
// With AM on, the level is held to half its maximum, as the window holds it.
void CapLevelForAm(InstrumentSettings& s, QStringList& hints);
