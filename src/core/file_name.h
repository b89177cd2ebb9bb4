// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// File names are kept padded with blanks; the blanks are removed before a name is used.
// Only blanks: a tab or a line break at the end may be part of a real file name.
inline QString TrimmedFileName(const QString& name)
{
    QString s = name;
    while (s.endsWith(u' ')) {
        s.chop(1);
    }
    return s;
}
