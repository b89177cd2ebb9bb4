// SPDX-License-Identifier: MIT
#pragma once

#include "scpi/scpi_parser.h"
#include "scpi/scpi_session.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class InstrumentService;
struct ScpiHeader;

// What the server keeps that is no connection's own: the AM source and the sweep spacing,
// held while AM or the sweep is off.
struct ScpiServerState
{
    QString amSource = QStringLiteral("internal");
    QString sweepSpacing = QStringLiteral("linear");
};

// What a command's handler works with: the command and its row, its connection's session,
// the instrument, and the reply it adds to.
struct ScpiContext
{
    const ScpiCommand& command;
    const ScpiHeader& header;
    ScpiSession& session;
    InstrumentService& service;
    ScpiServerState& state;
    QList<QByteArray>& replies;
    void reply(const QByteArray& text) { replies << text; }
    void reply(const QString& text) { replies << text.toLatin1(); }
};

using ScpiHandler = std::function<void(ScpiContext&)>;

// One row of the header table: the one place the server, `serve --help`, the README and the
// manual page take the headers from.
struct ScpiHeader
{
    QString pattern; // nodes separated by ":", optional ones in brackets
    QString values;  // what the command takes, as the help lists it
    QString meaning;
    QString setName;   // the `set` name it stands for, if any
    ScpiHandler set;   // nullptr: no command form
    ScpiHandler query; // nullptr: no query form
};
