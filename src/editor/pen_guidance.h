// SPDX-License-Identifier: MIT
#pragma once

#include "editor/editor_modes.h"

#include <QString>

// What the editor's status line says: what the current pen and the next click do, and what
// an edit did. Texts only; the window decides when to show them.

// Where the pointer is and what the editor is doing.
struct PenSituation
{
    EditMode mode;
    Pen pen;
    bool linePending = false; // the first click of a line has been made
    bool copied = false;      // the copy buffer holds a range to paste
    bool overStrip = false;   // the pointer is over the overview strip
    bool overEntry = false;   // the pointer is over the address or the value box
};

QString PenGuidance(const PenSituation& s);

// Put before the guidance once, until the user's next step.
inline const QString kLineGivenUpNote = QStringLiteral("Line given up. ");
inline const QString kNothingCopiedNote = QStringLiteral("Nothing copied yet. ");

// What an edit did.
QString LineWrittenText(int from, int to);
QString PointSetText(int adr, int value);
QString PointDeletedText(int adr);
QString CopiedText(int dragStart, int dragEnd);
QString PastedText(int count, int at);
QString SizeName(bool memory4k); // "4K" or "16K"
