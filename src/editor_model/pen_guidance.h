// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/editor_modes.h"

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
// A spline needs this many construction points; with fewer the editor draws and generates
// straight lines.
inline constexpr int kSplinePoints = 3;
// "The 4K memory generated from 5 points, spline", with the points at a repeated address
// that were left out, and why a chosen spline became straight lines.
QString GeneratedText(bool memory4k, int points, int repeated, bool spline, bool splineChosen);
// "Please wait. Read 4096 Values: 1201 of 4096 points; Esc stops it"
QString TransferProgressText(const QString& what, int done, int total);
