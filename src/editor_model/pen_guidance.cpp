// SPDX-License-Identifier: MIT
#include "editor_model/pen_guidance.h"

// Builds the editor's status texts from the values passed in and keeps no state between calls.
// PenGuidance takes the first case that applies, the strip before the entry boxes and those before
// the pen, so a hint about the place under the pointer wins over the pen's. The other functions
// put numbers into fixed sentences, and GeneratedText joins SizeName and Points into a longer one.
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
        // Only outside a signal does linePending matter: a line takes two clicks there, a
        // construction point takes one.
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
    // Reached only when pen holds none of the values handled above; the null string leaves nothing
    // to show.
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
    // The ends stay in the order of the drag: 20 to 10 reads "Addresses 20..10 copied right to
    // left", and a single address, 7 to 7, takes the first form.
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

QString TransferProgressText(const QString& what, int done, int total)
{
    return QStringLiteral("%1: %2 of %3 points; Esc stops it").arg(what).arg(done).arg(total);
}

namespace {
QString Points(int n)
{
    return n == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(n);
}
} // namespace

QString GeneratedText(bool memory4k, int points, int repeated, bool spline, bool splineChosen)
{
    QString text = QStringLiteral("The %1 memory generated from %2, %3")
                       .arg(SizeName(memory4k), Points(points),
                            spline ? QStringLiteral("spline") : QStringLiteral("linear"));
    // The choice and the outcome come in separately, so the reason appears only where they differ:
    // 2 points with a spline chosen read "2 points, linear: a spline needs 3 points".
    if (splineChosen && !spline) {
        text += QStringLiteral(": a spline needs %1").arg(Points(kSplinePoints));
    }
    if (repeated > 0) {
        text += QStringLiteral("; %1 at a repeated address left out").arg(Points(repeated));
    }
    return text;
}
