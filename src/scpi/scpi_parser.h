// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The syntax of SCPI program messages: one line holds commands separated by ";", each a
// header (mnemonics separated by ":", a leading ":" for the root, "*" for the common
// commands, "?" for a query) and its parameters separated by ",". A parameter is plain text,
// a quoted string or an IEEE 488.2 definite-length block ("#" digit, length, bytes).

struct ScpiParameter
{
    QByteArray text; // trimmed; a string without its quotes; a block's bytes
    bool block = false;
    bool quoted = false;
};

struct ScpiCommand
{
    QStringList mnemonics; // upper case, as typed
    bool root = false;     // a leading ":"
    bool common = false;   // "*IDN?" and the like: one mnemonic, without its "*"
    bool query = false;
    QList<ScpiParameter> parameters;
    QByteArray headerText; // as typed, for error texts
};

struct ScpiParseError
{
    int code = 0; // -102 syntax error, -103 invalid separator, -161 invalid block data
    QString text;
};

// The commands of one line (without its terminator); an error stops at the command it is in,
// `commands` holds those before it.
struct ScpiMessage
{
    QList<ScpiCommand> commands;
    std::optional<ScpiParseError> error;
};
ScpiMessage ParseProgramMessage(const QByteArray& line);

// Where the line that begins `buffer` ends: its terminator's index, skipping the bytes of a
// definite-length block; nothing while it is incomplete. `tooLong` when it would be longer
// than `limit` bytes, or a block's header announces more.
struct UnitEnd
{
    std::optional<qsizetype> terminator;
    bool tooLong = false;
};
UnitEnd FindUnitEnd(const QByteArray& buffer, qsizetype limit);

// Header patterns are nodes separated by ":", optional ones in brackets:
// "[SOURce]:FREQuency:[CW]". A node "FREQuency" matches FREQ and FREQUENCY in any case.
bool MnemonicMatches(const QString& pattern, const QString& typed);
// Whether typed mnemonics match a pattern with optional nodes in brackets.
bool HeaderMatches(const QString& pattern, const QStringList& typed);
// The nodes of a pattern, brackets kept ("[SOURce]", "FREQuency", "[CW]").
QStringList PatternNodes(const QString& pattern);
// A pattern as manuals write it: "[SOURce:]FREQuency[:CW]".
QString PatternText(const QString& pattern);
