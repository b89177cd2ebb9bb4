// SPDX-License-Identifier: MIT
#pragma once

// The pen options and the edit modes; each value is its option's index.
enum class Pen
{
    SetPointLine = 0,
    Delete = 1,
    Copy = 2,
    Paste = 3
};
enum class EditMode
{
    Memory = 0,
    Signal = 1
};
enum class Interpolation
{
    Linear = 0,
    Spline = 1
};

template <typename Option> constexpr int OptionIndex(Option option)
{
    return static_cast<int>(option);
}
