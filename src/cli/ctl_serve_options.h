// SPDX-License-Identifier: MIT
#pragma once

// The options of `serve`, apart from the server, so that tg5740ctl parses a serve command
// line before it hands it to tg5740ctl-full.

#include <QCommandLineOption>
#include <QList>
#include <QString>

// `tg5740ctl serve`: the instrument on the network. Its options beside the common ones;
// other front ends on the same instrument service add theirs here.
struct ServeOptionSet
{
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("serve: the address to listen on (127.0.0.1; "
                                             "0.0.0.0 or :: for every network)."),
                              QStringLiteral("ADDRESS")};
    QCommandLineOption tcpPort{QStringLiteral("tcp-port"),
                               QStringLiteral("serve: the SCPI TCP port (5025; 0 picks a free "
                                              "one)."),
                               QStringLiteral("N")};
    QCommandLineOption allow{QStringLiteral("allow"),
                             QStringLiteral("serve: who may connect, as address/bits; may be "
                                            "given again."),
                             QStringLiteral("CIDR")};
    QCommandLineOption idle{QStringLiteral("idle"),
                            QStringLiteral("serve: close a connection silent for S seconds "
                                           "(0, never)."),
                            QStringLiteral("S")};
    QCommandLineOption exclusive{QStringLiteral("exclusive"),
                                 QStringLiteral("serve: one connection at a time.")};
    QCommandLineOption http{QStringLiteral("http"),
                            QStringLiteral("serve: also the web page and its JSON API on port N "
                                           "(0 picks a free one)."),
                            QStringLiteral("N")};
    QCommandLineOption tokenFile{QStringLiteral("token-file"),
                                 QStringLiteral("serve: the web page's token, read from FILE "
                                                "(else a new one is printed when --listen is not "
                                                "127.0.0.1)."),
                                 QStringLiteral("FILE")};

    QList<QCommandLineOption> all() const
    {
        return {listen, tcpPort, allow, idle, exclusive, http, tokenFile};
    }
};
