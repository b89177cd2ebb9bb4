// SPDX-License-Identifier: MIT
// Data1, the table of the file the editor works on, and the changes to whole tables:
// clearing, the memory table written from the point arrays, generation from the signal.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/file_name.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "editor_model/pen_guidance.h"
#include "storage/settings_database.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>

// Opens the table at the given path in the current memory size, then calls activateHistory(), as
// refreshData1() does after it reads the table again.
void EditorWindow::bindData1(const QString& path)
{
    m_data1.open(TrimmedFileName(path), memory4k());
    activateHistory();
}

void EditorWindow::refreshData1()
{
    m_data1.refresh(memory4k());
    activateHistory();
}

// Replaces rows with the points of the file at path, read by path rather than through the rows
// already bound. False means the file could not be read; a table without rows gives true and an
// empty vector. The caller may pass null for reading when it has no use for the counts.
bool EditorWindow::readRows(const QString& path, std::vector<WavePoint>& rows,
                            PointReading* reading)
{
    rows.clear();
    rows.reserve(static_cast<std::size_t>(kArb16Size));
    PointReading local;
    // Bound to the caller's counters or to the local ones, so the row callback can count without
    // testing for null.
    PointReading& counts = reading != nullptr ? *reading : local;
    counts = {};
    const int lastIndex = LastIndexFor(memory4k());
    // A table without rows is read as well: an empty signal.
    return m_data1.readFileRows(path, memory4k(), [&](double adr, double value) {
        if (const std::optional<WavePoint> p = PointFromRow(adr, value, lastIndex, counts)) {
            rows.push_back(*p);
        }
    });
}

// Reports a path once until another path fails or a menu command clears m_unreadableReported.
// RedrawEditor comes here at every redraw, which would otherwise open the same dialog each time.
void EditorWindow::reportUnreadable(const QString& path)
{
    if (m_unreadableReported == path) {
        return;
    }
    m_unreadableReported = path;
    // RedrawEditor calls this while its BusyPointer is alive, so the busy state ends before the
    // dialog waits for an answer.
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be read:\n") +
                          QDir::toNativeSeparators(path),
                      kTitle, MessageButtons::Ok);
}

// Names the path it is given, for writes that go to a file directly; reportUnwritable() names the
// bound table's file instead. Neither holds back a repeated message.
void EditorWindow::reportFileFailure(const QString& path)
{
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be written:\n") +
                          QDir::toNativeSeparators(path),
                      kTitle, MessageButtons::Ok);
}

bool EditorWindow::beginWrite()
{
    if (!m_data1.beginWrite(memory4k())) {
        reportUnwritable();
        return false;
    }
    return true;
}

// Closes what beginWrite() opened, with ok telling whether the changes between the two succeeded.
// On false the user has already been told, so callers need no message of their own.
bool EditorWindow::endWrite(bool ok)
{
    if (m_data1.commitWrite(ok)) {
        return true;
    }
    reportUnwritable();
    // The rows the recordset holds may no longer be the file's.
    refreshData1();
    return false;
}

void EditorWindow::reportUnwritable()
{
    EndBusy();
    Dialogs().message(QStringLiteral("The waveform file can not be written:\n") +
                          QDir::toNativeSeparators(m_data1.path()),
                      kTitle, MessageButtons::Ok);
}

// Copies the bound table into the program's point array. Addresses that have no row in the table
// keep the value they had.
void EditorWindow::mirrorData1()
{
    if (memoryOnlyInProgram(memory4k())) {
        return; // the program's memory is the newer one
    }
    const std::span<std::int16_t> points = memoryPoints();
    // Read as the redraw reads the table: values beyond -2047..+2047 held, not wrapped.
    PointReading reading;
    // Taken from the span itself, so the limit given to PointFromRow fits the array that is
    // indexed below.
    const int lastIndex = static_cast<int>(points.size()) - 1;
    m_data1.forEachRow([&](const QVariant& adr, const QVariant& value) {
        if (const std::optional<WavePoint> p =
                PointFromRow(adr.toDouble(), value.toDouble(), lastIndex, reading)) {
            points[static_cast<std::size_t>(p->adr)] = static_cast<std::int16_t>(p->value);
        }
    });
}

// Brings the point array up to date after a paste without reading the table again. Each target
// pairs an index k into CopyBuffer with the address a it was pasted to; k must lie inside the
// buffer, as it is not checked here.
void EditorWindow::mirrorPaste(const std::vector<PasteTarget>& targets)
{
    const std::span<std::int16_t> points = memoryPoints();
    const CopiedPiece& copy = copied();
    PointReading reading;
    const int lastIndex = static_cast<int>(points.size()) - 1;
    for (const auto& [k, a] : targets) {
        // As mirrorData1 reads the row the paste wrote: its address and the value held.
        if (const std::optional<WavePoint> p =
                PointFromRow(a, copy.CopyBuffer[static_cast<std::size_t>(k)], lastIndex, reading)) {
            points[static_cast<std::size_t>(p->adr)] = static_cast<std::int16_t>(p->value);
        }
    }
}

// A view of the application's own array, not a copy: writing through it changes the program's
// memory, although the method is const.
std::span<std::int16_t> EditorWindow::memoryPoints() const
{
    AppState& app = App();
    return memory4k() ? std::span<std::int16_t>(app.Arb4Points)
                      : std::span<std::int16_t>(app.Arb16Points);
}

int EditorWindow::lastWritableAddress() const
{
    return LastWritableAddress(m_ed.LastIndex, editingSignal());
}

void EditorWindow::mnudelete_Click()
{
    // Forgotten first, so that the redraw below reports an unreadable file again after this
    // command.
    m_unreadableReported.clear();
    if (Dialogs().message(QStringLiteral("Are you sure to set all Values to zero?"), kTitle,
                          MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    const BusyPointer busy;
    const QString path = currentDatabase();
    // The memory keeps its addresses with every value 0; a signal becomes a new signal of
    // this size, its two end points.
    const WaveformRow ends[] = {{0, 0},
                                {memory4k() ? kArb4LastConstruction : kArb16LastConstruction, 0}};
    // Settled once before the edit, so the lambda chooses between two end points and zeroed values
    // by the mode the command started in.
    const bool signal = editingSignal();
    const bool ok = recordEdit(QStringLiteral("Delete"), path, memory4k(), [&] {
        const bool cleared = signal ? WaveformTable::rewrite(path, memory4k(), ends)
                                    : WaveformTable::zeroValues(path, memory4k());
        if (!cleared) {
            reportFileFailure(path);
        }
        return cleared;
    });
    // Done after a failure too, so the canvases and the bound rows follow what the file holds now.
    RedrawEditor();
    refreshData1();
    if (ok) {
        reportEdit(
            editingSignal()
                ? QStringLiteral("The %1 signal cleared to its two end points")
                      .arg(SizeName(memory4k()))
                : QStringLiteral("All values of the %1 memory set to 0").arg(SizeName(memory4k())));
    }
}

bool EditorWindow::WriteMemoryTable()
{
    return writeMemoryTable(memory4k());
}

bool EditorWindow::writeMemoryTable(bool small)
{
    if (!storeMemoryTable(small)) {
        reportFileFailure(TrimmedFileName(App().SettingsFileName));
        return false;
    }
    return true;
}

// Reads through the bound table after refreshing it, where readRows() goes by path. False means
// only that no table is open; an open table without usable rows returns true with no points, which
// is why mnulinint_Click also tests for empty.
bool EditorWindow::readData1Points(std::vector<WavePoint>& points, PointReading& reading)
{
    points.clear();
    reading = {};
    refreshData1();
    if (!m_data1.isOpen()) {
        return false;
    }
    // An upper estimate: rows that PointFromRow rejects are not added.
    points.reserve(static_cast<std::size_t>(m_data1.recordset()->recordCount()));
    const int lastIndex = LastIndexFor(memory4k());
    m_data1.forEachRow([&](const QVariant& adr, const QVariant& value) {
        if (const std::optional<WavePoint> p =
                PointFromRow(adr.toDouble(), value.toDouble(), lastIndex, reading)) {
            points.push_back(*p);
        }
    });
    return true;
}

// Turns the signal's points into a full memory: they are read, interpolated into the program's
// array, held to the range and written, and then the editor switches to the memory.
void EditorWindow::mnulinint_Click()
{
    m_unreadableReported.clear();
    AppState& app = App();
    EditorState& ed = m_ed;
    std::vector<WavePoint> points;
    PointReading reading;
    if (!readData1Points(points, reading) || points.empty()) {
        Dialogs().message(QStringLiteral("The signal has no points: no memory data generated."),
                          kTitle, MessageButtons::Ok);
        return;
    }
    int generatedHeld = 0;
    // Rows sharing an address count once. Points at 0, 100, 100 and 500 give 3 distinct addresses,
    // enough for a spline, and the report receives 4 - 3 = 1 as the surplus.
    const int distinct = DistinctAddressCount(points);
    const bool splineChosen = m_opintmode->checkedId() == OptionIndex(Interpolation::Spline);
    // Fewer than three points are drawn as a polyline, and generated as one.
    const bool spline = splineChosen && distinct >= kSplinePoints;
    bool written = false;
    {
        const BusyPointer busy;
        const std::span<std::int16_t> memory = memoryPoints();
        if (!spline) {
            InterpolateLinear(points, ed.LastIndex, memory);
        } else {
            // The spline of the points bound now, never one left from an earlier drawing.
            InterpolateSpline(points, ed.LastIndex,
                              memory.first(static_cast<std::size_t>(ed.LastIndex) + 1));
        }
        // A line continued beyond the first or the last point can leave the instrument's range.
        generatedHeld = HoldToPointRange(memory.first(static_cast<std::size_t>(ed.LastIndex) + 1));
        // A failed write does not stop the switch to the memory; the result only decides whether
        // the edit is reported at the end.
        written = writeMemoryStep(QStringLiteral("Generate"), memory4k());
        m_editMode = EditMode::Memory;
        bindData1(app.SettingsFileName);
        SetMemoryEditMode();
        RedrawEditor();
        // Delivers the paint events queued by the canvases' update() calls, so the new curve
        // appears before the table is read again. Other waiting events are handled here as well.
        QCoreApplication::processEvents();
        refreshData1();
    }
    showReadingHint(reading, generatedHeld);
    if (written) {
        reportEdit(GeneratedText(memory4k(), distinct, static_cast<int>(points.size()) - distinct,
                                 spline, splineChosen));
    }
}

// Joins both kinds of correction into one hint. With 2 values held while reading and 3 after
// generating, it speaks of 5 held values.
void EditorWindow::showReadingHint(const PointReading& reading, int generatedHeld)
{
    QStringList parts;
    if (reading.leftOut > 0) {
        parts << QStringLiteral("%1 point(s) outside 0..%2 left out")
                     .arg(reading.leftOut)
                     .arg(m_ed.LastIndex);
    }
    if (reading.heldValues + generatedHeld > 0) {
        parts << QStringLiteral("%1 value(s) held to %2")
                     .arg(reading.heldValues + generatedHeld)
                     .arg(kPointRangeText);
    }
    // With nothing to tell, ShowHint is not called.
    if (!parts.isEmpty()) {
        ShowHint(parts.join(QStringLiteral("; ")));
    }
}
