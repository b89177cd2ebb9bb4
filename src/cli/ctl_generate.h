// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

// "memory generate 4k|16k SHAPE [NAME=VALUE ...]" and "memory generate 4k|16k --formula
// EXPR": the values computed over the whole memory, as the editor's dialog computes them.
// `words` are the arguments after the size; `formula` is the --formula option. Returns what
// is wrong with them, else nothing, with the values in `memory` and in `held` how many were
// held to the point range.
std::optional<QString> GenerateMemory(const QStringList& words,
                                      const std::optional<QString>& formula,
                                      std::span<std::int16_t> memory, int& held);

// The shapes, their parameters and the formula's names, for --help.
QString GenerateHelp();
