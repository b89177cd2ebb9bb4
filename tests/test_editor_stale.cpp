// SPDX-License-Identifier: MIT
// The waveform editor at the edges: values beyond the memory's range, the spline over the
// whole memory, abandoned drags, empty signals, and the figures drawn over the curve.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_model/interpolation.h"
#include "mainwindow/main_window.h"
#include "qt_sql_connection.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <array>
#include <memory>
#include <vector>

using AddressValues = QList<QPair<int, int>>;

namespace {
const QColor kCanvas{255, 255, 128};
const QColor kStrip{255, 192, 128};
const QColor kMargin{192, 192, 255};
const QColor kGrid{192, 192, 192};
const QColor kDot{255, 0, 0};

// Where a user point of a canvas lies in its top-level window, for input through QWindow.
QPoint WindowPos(const EditorCanvas* canvas, QPointF user)
{
    return canvas->mapTo(canvas->window(), CanvasPixel(canvas, user));
}

// The address the editor reads from a mouse event at that point.
int AddressAt(const EditorCanvas* canvas, double x)
{
    return static_cast<int>(std::nearbyint(canvas->userAt(CanvasPixel(canvas, QPointF(x, 0))).x()));
}

void Click(const QAbstractButton* b)
{
    QTest::mouseClick(WindowOf(b), Qt::LeftButton, {},
                      b->mapTo(b->window(), QPoint(6, b->height() / 2)));
}

void WriteRows(const QString& path, const QString& table, const AddressValues& rows)
{
    SqlDatabase db;
    QVERIFY(db.open(path));
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    QVERIFY(q.exec(QStringLiteral("DELETE FROM ") + table));
    for (const auto& [a, v] : rows) {
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (Adr, Value) VALUES (%2, %3)")
                           .arg(table)
                           .arg(a)
                           .arg(v)));
    }
}
} // namespace

class TestEditorStale : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void generationReproducesTheMemory_data();
    void generationReproducesTheMemory();
    void splineHeldTo16BitsInTheFile();
    void abandonedCopyDrag();
    void emptySignalIsDrawn();
    void dotsLieOverTheCurve_data();
    void dotsLieOverTheCurve();
    void noStrayFigures();

    void valuesHeldWhenRead();
    void pasteKeepsValuesHeld();
    void generationHoldsItsValues();
    void addressesOutsideLeftOut();

private:
    EditorWindow* openEditor();
    void switchToSignal(EditorWindow* e, const char* file);
    // wave.set's ARB4 then holds 40000 at 1500 and -40000 at 1501, as another program may
    // write it.
    bool writeBeyondTheRange();
};

void TestEditorStale::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

void TestEditorStale::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditorStale::openEditor()
{
    // Both memories hold a pattern without a zero at their ends.
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] =
            static_cast<std::int16_t>((a * 37) % 3001 - 1500 + (a % 2 == 0 ? 7 : 0));
        if (a < kArb4Size) {
            App().Arb4Points[static_cast<std::size_t>(a)] =
                static_cast<std::int16_t>(a % 200 - 100 + (a >= 4000 ? 333 : 0));
        }
    }
    return Exposed(triggerEditor("wave.set"));
}

void TestEditorStale::switchToSignal(EditorWindow* e, const char* file)
{
    if (App().ConstructionFileName.isEmpty()) {
        m_dialogs->answers.push_back(MessageAnswer::Yes);
        m_dialogs->files.push_back(path(file));
    }
    Click(e->editModeGroup()->button(1));
}

bool TestEditorStale::writeBeyondTheRange()
{
    SqlDatabase db;
    if (!db.open(path("wave.set"))) {
        return false;
    }
    const QtSqlConnection qConnection(db.path());
    QSqlQuery q(qConnection.database());
    return q.exec(QStringLiteral("UPDATE ARB4 SET Value = 40000 WHERE Adr = 1500")) &&
           q.exec(QStringLiteral("UPDATE ARB4 SET Value = -40000 WHERE Adr = 1501"));
}

void TestEditorStale::generationReproducesTheMemory_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<int>("mode");
    QTest::newRow("4K linear") << true << 0;
    QTest::newRow("4K spline") << true << 1;
    QTest::newRow("16K linear") << false << 0;
    QTest::newRow("16K spline") << false << 1;
}

void TestEditorStale::generationReproducesTheMemory()
{
    QFETCH(bool, small);
    QFETCH(int, mode);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    if (!small) {
        e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    }
    // A spline computed for a signal first, so that its values lie in the array; the way
    // of interpolation is chosen there (in "Edit memory" it cannot be changed).
    switchToSignal(e, "sig.con");
    Click(e->interpolationGroup()->button(1));
    Click(e->interpolationGroup()->button(mode));
    QCOMPARE(e->interpolationGroup()->checkedId(), mode);
    Click(e->editModeGroup()->button(0));
    QVERIFY(!e->editingSignal());
    const QString table = small ? QStringLiteral("ARB4") : QStringLiteral("ARB16");
    const AddressValues memory = TableRows(path("wave.set"), table);
    QCOMPARE(memory.size(), small ? 4096 : 16384);
    QVERIFY(memory.last().second != 0);
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QCOMPARE(TableRows(path("wave.set"), table), memory);
}

void TestEditorStale::splineHeldTo16BitsInTheFile()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    switchToSignal(e, "sig.con");
    WriteRows(path("sig.con"), QStringLiteral("ARB4"), {{0, 0}, {2000, 100}, {4095, 40000}});
    Click(e->interpolationGroup()->button(1));
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    const int last = ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 4095);
    QVERIFY2(last > 0, qPrintable(QString::number(last))); // never wrapped to -25536
}

void TestEditorStale::abandonedCopyDrag()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    const EditorState& ed = ShownEditorState();
    const auto drag = [&](std::initializer_list<double> xs, bool redrawBeforeRelease) {
        const auto at = [&](double x) { return WindowPos(canvas, QPointF(x, 0)); };
        QTest::mousePress(window, Qt::LeftButton, {}, at(*xs.begin()));
        for (const double x : xs) {
            QTest::mouseMove(window, at(x));
            if (redrawBeforeRelease) {
                e->RedrawEditor(); // Timer1, a pending redraw: the drag goes on
            }
        }
        // The copy runs from the press to the release.
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(*(xs.end() - 1)));
        QTest::mouseMove(window, at(*(xs.end() - 1)) + QPoint(0, 3));
    };
    Click(e->penGroup()->button(2));
    QCOMPARE(e->penGroup()->checkedId(), 2);

    // Nothing copied yet: a drag too short to copy arms neither "Paste" nor the fit.
    drag({1301, 1302, 1303}, true);
    Click(e->penGroup()->button(3));
    QCOMPARE(e->penGroup()->checkedId(), 2);
    const qsizetype callsBefore = m_dialogs->calls.size();
    auto* fit = e->findChild<QPushButton*>(QStringLiteral("opFit"));
    QVERIFY(fit != nullptr);
    QTest::mouseClick(WindowOf(fit), Qt::LeftButton, {},
                      fit->mapTo(fit->window(), fit->rect().center()));
    QCOMPARE(m_dialogs->calls.size(), callsBefore); // no file asked for, nothing fitted
    QVERIFY(!QFile::exists(path("fit.con")));

    // A copy with redraws during its drag runs from the press to the release; a drag too
    // short to copy after it leaves it, and the paste writes it.
    drag({1100, 1110, 1150, 1200}, true);
    const int copyStart = AddressAt(canvas, 1100);
    const int copyEnd = AddressAt(canvas, 1200);
    QCOMPARE(ShownEditorCopy().CopyStart, copyStart);
    QCOMPARE(ShownEditorCopy().CopyEnd, copyEnd);
    e->Timer1_Timer();
    drag({1600, 1601, 1602}, true);
    QCOMPARE(ShownEditorCopy().CopyStart, copyStart);
    QCOMPARE(ShownEditorCopy().CopyEnd, copyEnd);
    e->Timer1_Timer();

    const AddressValues before = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    Click(e->penGroup()->button(3));
    QCOMPARE(e->penGroup()->checkedId(), 3);
    ShownEditorState().ViewStart = 900;
    ShownEditorState().ViewEnd = 1100;
    e->RedrawEditor();
    const QPoint target = WindowPos(canvas, QPointF(1000, 0));
    QTest::mousePress(window, Qt::LeftButton, {}, target);
    QTest::mouseMove(window, target + QPoint(1, 0));
    QTest::mouseMove(window, target);
    QTest::mouseRelease(window, Qt::LeftButton, {}, target);
    QTest::mouseMove(window, target + QPoint(3, 0));
    const AddressValues after = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(after.size(), 4096);
    const int at = ed.PastePosition;
    QVERIFY2(std::abs(at - 1000) <= 2, qPrintable(QString::number(at)));
    const int n = copyEnd - copyStart;
    int changed = 0;
    for (int a = 0; a < 4096; ++a) {
        const int copied =
            a >= at && a <= at + n ? ValueAt(before, copyStart + a - at) : ValueAt(before, a);
        QCOMPARE(ValueAt(after, a), copied);
        changed += ValueAt(after, a) != ValueAt(before, a) ? 1 : 0;
    }
    QVERIFY(changed > 0 && changed <= n + 1);
}

void TestEditorStale::emptySignalIsDrawn()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    switchToSignal(e, "sig.con");
    Click(e->penGroup()->button(1));
    EditorState& ed = ShownEditorState();
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    // The two end points of a new signal, deleted from their neighbours 1 and 4094.
    for (const auto& [start, x] : {std::pair{0, 1}, std::pair{4055, 4094}}) {
        ed.ViewStart = static_cast<std::int16_t>(start);
        ed.ViewEnd = static_cast<std::int16_t>(start + 40);
        e->RedrawEditor();
        QTest::mouseClick(window, Qt::LeftButton, {}, WindowPos(canvas, QPointF(x, 500)));
    }
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")), AddressValues{});
    ed.ViewStart = 0;
    ed.ViewEnd = 1000;
    m_dialogs->calls.clear();
    e->RedrawEditor();
    QCOMPARE(m_dialogs->calls.size(), 0);
    QVERIFY(!IsBusy());
    // Backgrounds, grid, zero lines and frame; no curve.
    const EditorCanvas* strip = e->picture1();
    QCOMPARE(strip->image().pixelColor(strip->imagePixel(QPointF(3000, 1500))), kStrip);
    QCOMPARE(strip->image().pixelColor(strip->imagePixel(QPointF(500, 1500))), kCanvas);
    QCOMPARE(strip->image().pixelColor(strip->imagePixel(QPointF(2047, 1500))), kGrid);
    QCOMPARE(strip->image().pixelColor(strip->imagePixel(QPointF(3000, 0))), kGrid);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(511, 1500))), kGrid);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(300, 0))), kGrid);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(300, 1500))), kCanvas);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(-10, 0))), kMargin);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(300, 2055))), kMargin);
    // Drawn with "Spline" too, and a point set on it starts the curve again.
    Click(e->interpolationGroup()->button(1));
    QCOMPARE(m_dialogs->calls.size(), 0);
    Click(e->penGroup()->button(0));
    QTest::mouseClick(window, Qt::LeftButton, {}, WindowPos(canvas, QPointF(500, 800)));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")).size(), 1);
    QCOMPARE(m_dialogs->calls.size(), 0);
}

void TestEditorStale::dotsLieOverTheCurve_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("polyline") << 0;
    QTest::newRow("spline") << 1;
}

void TestEditorStale::dotsLieOverTheCurve()
{
    QFETCH(int, mode);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    switchToSignal(e, "sig.con");
    // Steep segments into and out of each point, so that any segment drawn after a dot
    // crosses it; the dots clear of the margin frame, which covers what reaches into it.
    WriteRows(path("sig.con"), QStringLiteral("ARB4"),
              {{0, 0}, {1010, 1900}, {1020, -1900}, {1030, 1900}, {1040, -1900}, {4095, 0}});
    Click(e->interpolationGroup()->button(mode));
    EditorState& ed = ShownEditorState();
    ed.ViewStart = 1000;
    ed.ViewEnd = 1050;
    auto* marker = e->findChild<QCheckBox*>(QStringLiteral("Marker"));
    Click(marker);
    QVERIFY(marker->isChecked());
    e->RedrawEditor();
    const EditorCanvas* canvas = e->picture2();
    const double ratio = canvas->image().width() / static_cast<double>(canvas->width());
    const int half = static_cast<int>(std::floor(7 * ratio / 2.0)) - 1; // inside the dot
    for (const auto& [adr, value] : AddressValues{{1020, -1900}, {1030, 1900}}) {
        const QPoint c = canvas->imagePixel(QPointF(adr, value));
        for (int dy = -half; dy <= half; ++dy) {
            for (int dx = -half; dx <= half; ++dx) {
                QCOMPARE(canvas->image().pixelColor(c + QPoint(dx, dy)), kDot);
            }
        }
    }
}

void TestEditorStale::noStrayFigures()
{
    // Moves, drags and clicks with the line pen in random order: afterwards the canvas shows
    // what a fresh redraw with the crosshair at the mouse shows, nothing left over.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    Click(e->penGroup()->button(0));
    QRandomGenerator random(20);
    const QRect area = canvas->rect().adjusted(-30, -20, 30, 20); // a drag may leave it
    const auto somewhere = [&] {
        const QPoint p(random.bounded(area.left(), area.right()),
                       random.bounded(area.top(), area.bottom()));
        return p;
    };
    for (int round = 0; round < 25; ++round) {
        QPoint last = canvas->rect().center();
        QTest::mouseMove(window, canvas->mapTo(canvas->window(), last));
        for (int step = 0; step < 12; ++step) {
            const int what = random.bounded(10);
            QPoint p = somewhere();
            if (what < 5 || !canvas->rect().contains(p)) {
                if (!canvas->rect().contains(p)) {
                    p = last + QPoint(random.bounded(-9, 10), random.bounded(-9, 10));
                    p = QPoint(std::clamp(p.x(), 0, canvas->width() - 1),
                               std::clamp(p.y(), 0, canvas->height() - 1));
                }
                QTest::mouseMove(window, canvas->mapTo(canvas->window(), p));
            } else if (what < 8) {
                // A drag, as a new user draws a line: press, move on, release.
                QTest::mousePress(window, Qt::LeftButton, {}, canvas->mapTo(canvas->window(), p));
                for (int k = 0; k < 4; ++k) {
                    p += QPoint(random.bounded(-40, 41), random.bounded(-40, 41));
                    if (k < 3 || area.contains(p)) {
                        QTest::mouseMove(window, canvas->mapTo(canvas->window(), p));
                    }
                }
                p = QPoint(std::clamp(p.x(), 0, canvas->width() - 1),
                           std::clamp(p.y(), 0, canvas->height() - 1));
                QTest::mouseRelease(window, Qt::LeftButton, {}, canvas->mapTo(canvas->window(), p));
            } else if (what < 9) {
                QTest::mouseClick(window, Qt::LeftButton, {}, canvas->mapTo(canvas->window(), p));
            } else {
                // A right click inside the window gives a line up.
                p = canvas->rect().center();
                QTest::mouseClick(window, Qt::RightButton, {}, canvas->mapTo(canvas->window(), p));
            }
            last = p;
        }
        // A redraw still asked for (a line given up before its figure was drawn) runs now,
        // as Timer1 runs it at the next turn; otherwise it may come between the last move
        // and the comparison and take the crosshair away, as it does in use.
        e->Timer1_Timer();
        last = QPoint(std::clamp(last.x() + 1, 0, canvas->width() - 1),
                      std::clamp(last.y() + 1, 0, canvas->height() - 1));
        QTest::mouseMove(window, canvas->mapTo(canvas->window(), last));
        const QImage shown = canvas->image();
        e->RedrawEditor();
        e->Picture2_MouseMove(Qt::NoButton, Qt::NoModifier, canvas->userAt(QPointF(last)));
        QVERIFY2(shown == canvas->image(), qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void TestEditorStale::valuesHeldWhenRead()
{
    // A settings file written by another program holds 40000 and -40000.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(writeBeyondTheRange());
    e->RedrawEditor();
    QCOMPARE(App().Arb4Points[1500], 2047);
    QCOMPARE(App().Arb4Points[1501], -2047);
    // Drawn at the limits, inside the canvas (below the margin frame's pixel row).
    QCOMPARE(e->picture2()->image().pixelColor(e->picture2()->imagePixel(QPointF(1500, 2030))),
             QColor(Qt::black));
    // "Export CSV..." from the memory and, with a signal shown, from the file.
    for (const bool fromSignal : {false, true}) {
        if (fromSignal) {
            switchToSignal(e, "sig.con");
            App().Arb4Points[1500] = 0;
        }
        const QString csv = path(fromSignal ? "signal.csv" : "memory.csv");
        m_dialogs->files.push_back(csv);
        e->findChild<QAction*>(QStringLiteral("mnuExportCsv"))->trigger();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("\n1500,2047\n1501,-2047\n"));
        QVERIFY(!text.contains("25536"));
    }
}

void TestEditorStale::pasteKeepsValuesHeld()
{
    // The paste hands the memory table to the point arrays before the next redraw: values
    // of another program's file beyond the range stay held there, not wrapped to 16 bits.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(writeBeyondTheRange());
    ShownEditorState().ViewStart = 900;
    ShownEditorState().ViewEnd = 1600;
    e->findChild<QAction*>(QStringLiteral("mnu4ksig"))->trigger(); // reads the table anew
    QCOMPARE(App().Arb4Points[1500], 2047);
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    const auto at = [&](double x) { return WindowPos(canvas, QPointF(x, 0)); };
    Click(e->penGroup()->button(2));
    QTest::mousePress(window, Qt::LeftButton, {}, at(1090));
    for (const double x : {1100.0, 1150.0, 1200.0}) {
        QTest::mouseMove(window, at(x));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(1200));
    QTest::mouseMove(window, at(1200) + QPoint(0, 3));
    QVERIFY(ShownEditorCopy().CopyEnd != ShownEditorCopy().CopyStart);
    Click(e->penGroup()->button(3));
    QCOMPARE(e->penGroup()->checkedId(), 3);
    QTest::mousePress(window, Qt::LeftButton, {}, at(1000));
    QTest::mouseMove(window, at(1000) + QPoint(1, 0));
    QTest::mouseMove(window, at(1000));
    // The release goes straight to its handler: no turn of the event loop runs the redraw it
    // asks for before the arrays are looked at.
    e->Picture2_MouseUp(Qt::LeftButton, Qt::NoModifier,
                        canvas->userAt(QPointF(canvas->mapFrom(canvas->window(), at(1000)))));
    QVERIFY(e->redrawRequested()); // the paste was made; its redraw has not run yet
    QCOMPARE(App().Arb4Points[1500], 2047);
    QCOMPARE(App().Arb4Points[1501], -2047);
}

void TestEditorStale::generationHoldsItsValues()
{
    // A 16K signal whose last point lies at 4095: the line continued beyond it leaves the
    // instrument's range and is held there, and the hint says how often.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    switchToSignal(e, "sig.con");
    WriteRows(path("sig.con"), QStringLiteral("ARB16"), {{0, 0}, {4000, 1000}, {4095, 1500}});
    Hint().reset();
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    int expected = 0;
    for (int i = 4096; i <= 16384; ++i) {
        expected += std::nearbyint((500.0 / 95.0) * (i - 4000) + 1000.0) > 2047 ? 1 : 0;
    }
    QVERIFY(expected > 10000);
    QCOMPARE(Hint().text(), QStringLiteral("%1 value(s) held to -2047..+2047").arg(expected));
    const AddressValues rows = TableRows(path("wave.set"), QStringLiteral("ARB16"));
    QCOMPARE(rows.size(), 16384);
    QVERIFY(std::all_of(rows.begin(), rows.end(),
                        [](const auto& r) { return std::abs(r.second) <= 2047; }));
    QCOMPARE(ValueAt(rows, 16383), 2047);
    QCOMPARE(App().Arb16Points[16384], 2047);
    QCOMPARE(ValueAt(rows, 4095), 1500);

    // Construction values beyond the range are held when read, and counted as well.
    switchToSignal(e, "sig.con");
    WriteRows(path("sig.con"), QStringLiteral("ARB16"), {{0, -40000}, {16384, 40000}});
    Hint().reset();
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QCOMPARE(Hint().text(), QStringLiteral("2 value(s) held to -2047..+2047"));
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB16")), 0), -2047);
}

void TestEditorStale::addressesOutsideLeftOut()
{
    // A construction file with a gap of two thousand million addresses: the rows outside
    // the memory are left out of drawing and generation, and the work stays small.
    const std::vector<WavePoint> wild{{-2000000000, 5}, {-5, 100}, {10, -100}, {4095, 0}};
    std::array<std::int16_t, kArb16Size> out{};
    QElapsedTimer timer;
    timer.start();
    InterpolateSpline(wild, 4095, out); // bounded by the memory even with such points
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(out[10], -100);
    QCOMPARE(out[4095], 0);

    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    switchToSignal(e, "sig.con");
    AddressValues rows;
    for (const WavePoint& p : wild) {
        rows.append({p.adr, p.value});
    }
    rows.append({4096, 7});
    WriteRows(path("sig.con"), QStringLiteral("ARB4"), rows);
    Hint().reset();
    timer.restart();
    Click(e->interpolationGroup()->button(1)); // redraws with "Spline"
    QCOMPARE(Hint().text(), QStringLiteral("3 point(s) outside 0..4095 left out"));
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(Hint().text(), QStringLiteral("3 point(s) outside 0..4095 left out"));
    // What is left, (10, -100) and (4095, 0), makes a line, continued below 10.
    const AddressValues memory = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(memory.size(), 4096);
    QCOMPARE(ValueAt(memory, 10), -100);
    QCOMPARE(ValueAt(memory, 4095), 0);
    QCOMPARE(ValueAt(memory, 0), static_cast<int>(std::nearbyint(-100.0 - 10 * 100.0 / 4085)));
}

QTEST_MAIN(TestEditorStale)
#include "test_editor_stale.moc"
