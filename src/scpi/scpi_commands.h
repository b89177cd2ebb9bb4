// SPDX-License-Identifier: MIT
#pragma once

#include "scpi/scpi_parser.h"
#include "scpi/scpi_session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class InstrumentService;
class ScpiCommandTree;

// What a command's handler works with: the command, its connection's session, the
// instrument, and the reply it adds to.
struct ScpiContext
{
    const ScpiCommand& command;
    ScpiSession& session;
    InstrumentService& service;
    ScpiCommandTree& tree;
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

// The header table, in the order the help lists it.
const QList<ScpiHeader>& ScpiHeaders();
// The help's lines: "  FREQuency[:CW] <Hz>|MIN|MAX   the frequency (and ?)".
QStringList ScpiHeaderHelp();

// Runs lines as one server does: the state that is the server's, not a connection's (the AM
// source and the sweep spacing kept while those are off).
class ScpiCommandTree
{
public:
    explicit ScpiCommandTree(InstrumentService& service) : m_service(service) {}

    // The reply to a line: the queries' answers joined by ";", empty when none asked.
    QByteArray run(const QByteArray& line, ScpiSession& session);

    QString amSource = QStringLiteral("internal");
    QString sweepSpacing = QStringLiteral("linear");

private:
    InstrumentService& m_service;
};
