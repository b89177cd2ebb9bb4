// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/scope_reply.h"

#include <QString>

#include <chrono>
#include <optional>

// Samples of a channel of the oscilloscope program, fetched over a local socket: the
// server "kd290e" takes one line a message, "CONNECT dde data", "EXECUTE getbincha" (or
// getbinchb) and "REQUEST data", and answers "OK", "OK" and "DATA <text>", or "ERROR ...".

inline const QString kScopeServer = QStringLiteral("kd290e");
inline constexpr std::chrono::milliseconds kScopeAnswerTimeout{5000};
inline constexpr qint64 kScopeMaxLine = 1024 * 1024;

// One conversation: connect, execute the channel's command, request the item, close. The
// item's text; nothing on any failure, also when more than the one DATA line came back.
// Window events are processed while it waits; a stop request ends the wait at once.
std::optional<QString> FetchScopeItem(const QString& command,
                                      std::chrono::milliseconds timeout = kScopeAnswerTimeout);
