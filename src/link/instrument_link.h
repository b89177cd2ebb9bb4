// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Commands and queries to the instrument. A failure shows the link's error box once (its
// text names the command) and takes the link down; the caller learns of it by the result.

enum class Pace
{
    AfterCommand, // the pause after the command
    None,         // none: a memory send paces itself by the line, a faster read by the replies
    PerCharacter  // the pause after each character, the comma kept (time and date)
};

enum class LinkFault
{
    None,
    NotConnected, // nothing was sent: the link is down, or the port closed
    Send,         // the command could not be written
    Read          // no complete reply came
};

// Sends one command with its terminator; a comma becomes the point the instrument reads.
// NotConnected when the port is closed (nothing shown), Send when the write failed.
LinkFault Send(const QString& command, Pace pace = Pace::AfterCommand);

struct Reply
{
    // The reply without its terminator; after a read fault, what came before it.
    QString text;
    LinkFault fault = LinkFault::None;
    bool ok() const { return fault == LinkFault::None; }
};

// Sends a query and waits for its reply, at most a character's time-out between two
// characters and the reply deadline in all. `pace` None asks without the pause: the reply
// that comes back is all the instrument needs before the next query.
Reply Ask(const QString& query, Pace pace = Pace::AfterCommand);

// How the queries of a memory read and of the state's read go: by the reply when the
// faster reads are chosen (App().FastReads), else each with the pause after it.
Pace ReadPace();

// The last command as it went out, without its terminator, and the reply so far: what a
// log says about a failure.
struct Exchange
{
    QString command;
    QString reply;
};
const Exchange& LastExchange();
