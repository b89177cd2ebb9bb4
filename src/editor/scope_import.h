// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

// Samples of a channel of the oscilloscope program, fetched over a local socket: the
// server "kd290e" takes one line a message, "CONNECT dde data", "EXECUTE getbincha" (or
// getbinchb) and "REQUEST data", and answers "OK", "OK" and "DATA <text>", or "ERROR ...".

inline constexpr int kScopeSamples = 2048;
inline constexpr int kScopeSpan = 3000; // the samples are scaled to -1500..+1500
inline const QString kScopeServer = QStringLiteral("kd290e");
inline constexpr std::chrono::milliseconds kScopeAnswerTimeout{5000};
inline constexpr qint64 kScopeMaxLine = 1024 * 1024;

using ScopeBuffer = std::array<std::int16_t, kScopeSamples + 1>; // elements 1..2048 used

// The 2048 samples read from the item's text and scaled to -1500..+1500 (nothing scaled
// when the largest is 0). Nothing when all samples are equal and not 0, or when a number
// does not fit a signed 16-bit sample.
std::optional<ScopeBuffer> ReadScopeSamples(const QString& text);

// One conversation: connect, execute the channel's command, request the item, close. The
// item's text; nothing on any failure, also when more than the one DATA line came back.
// Window events are processed while it waits; a stop request ends the wait at once.
std::optional<QString> FetchScopeItem(const QString& command,
                                      std::chrono::milliseconds timeout = kScopeAnswerTimeout);
