// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// `tg5740ctl serve --http N`: the generator's page and JSON API.
struct WebServeOptions
{
    std::optional<QString> http;      // the port, 0 for any free one
    QString listen;                   // the address, 127.0.0.1 unless asked
    QStringList allow;                // CIDR blocks that may connect; empty: all
    std::optional<QString> tokenFile; // a file that holds the token
    bool quiet = false;
};

int RunServe(const QStringList& args, const WebServeOptions& options);
