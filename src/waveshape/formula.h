// SPDX-License-Identifier: MIT
#pragma once

#include "waveshape/shapes.h"

#include <QString>

#include <optional>
#include <vector>

// Formulas in x (0 <= x < 1 across the range), n (the address) and N (the number of
// addresses), with muparser's functions and operators and the constant pi, such as
// "2047*sin(2*pi*x)".

// Why a formula gives no values: muparser's message, and the position in the text it
// points at (-1 where it points at none).
struct FormulaError
{
    QString message;
    int position = -1;
};

struct FormulaOutcome
{
    std::vector<double> values; // before rounding; empty on an error
    std::optional<FormulaError> error;
};

// The formula at every address of the range, evaluated in one bulk pass.
FormulaOutcome EvaluateFormula(const QString& expression, AddressRange range);
// The variables and constants a formula may use, for help texts.
QString FormulaNamesHelp();
