// SPDX-License-Identifier: MIT
#pragma once

#include "scpi/scpi_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class InstrumentService;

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

private:
    InstrumentService& m_service;
    ScpiServerState m_state;
};
