// SPDX-License-Identifier: MIT
#include "editor/pen_guidance.h"

// Chooses the hint for the pointer's place, the edit mode and the pen, and words the reports of
// finished edits. PenGuidance takes the first case that fits: the strip hides everything else, an
// entry box hides the pen, and only then does the pen count. The functions keep no state; each
// text follows from the arguments alone.
QString PenGuidance(const PenSituation& s)
{
    if (s.overStrip) {
        return QStringLiteral("Drag on the strip to choose the shown addresses, or use the wheel");
    }
    const bool signal = s.mode == EditMode::Signal;
    if (s.overEntry) {
        return signal ? QStringLiteral("Type an address and Enter; Enter in Value removes its "
                                       "point or sets one")
                      : QStringLiteral("Type an address and Enter, then a value and Enter to "
                                       "write it");
    }
    switch (s.pen) {
    case Pen::SetPointLine:
        if (signal) {
            return QStringLiteral("Set Point/Line: click to set a construction point");
        }
        // A line takes two clicks, and linePending tells which of them comes next.
        return s.linePending
                   ? QStringLiteral("Set Point/Line: click its end; right button gives up")
                   : QStringLiteral("Set Point/Line: click the start of the line");
    case Pen::Delete:
        return signal ? QStringLiteral("Delete: click a construction point to remove it")
                      : QStringLiteral("Delete: click a point to set it to 0");
    case Pen::Copy:
        // A signal has no memory to copy from: the option is disabled there.
        return signal ? QStringLiteral("Copy works in Edit memory only; choose another pen")
                      : QStringLiteral("Copy: drag over the addresses to copy");
    case Pen::Paste:
        return s.copied ? QStringLiteral("Paste: drag to place the copied curve")
                        : QStringLiteral("Paste: nothing copied yet; copy a piece first");
    }
    // Reached only by a pen value without a case above, which gets an empty hint.
    return {};
}

QString LineWrittenText(int from, int to)
{
    return QStringLiteral("Line %1..%2 written").arg(from).arg(to);
}

QString PointSetText(int adr, int value)
{
    return QStringLiteral("Point %1 set to %2").arg(adr).arg(value);
}

QString PointDeletedText(int adr)
{
    return QStringLiteral("Point %1 deleted").arg(adr);
}

QString CopiedText(int dragStart, int dragEnd)
{
    return dragStart <= dragEnd
               ? QStringLiteral("Addresses %1..%2 copied").arg(dragStart).arg(dragEnd)
               : QStringLiteral("Addresses %1..%2 copied right to left")
                     .arg(dragStart)
                     .arg(dragEnd);
}

QString PastedText(int count, int at)
{
    return QStringLiteral("%1 points pasted at %2").arg(count).arg(at);
}

QString SizeName(bool memory4k)
{
    return memory4k ? QStringLiteral("4K") : QStringLiteral("16K");
}
