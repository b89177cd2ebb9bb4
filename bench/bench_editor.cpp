// SPDX-License-Identifier: MIT
// RedrawEditor of the full 4K and 16K memories on canvases of 1600 x 1000 pixels, and a
// crosshair move, against a bare program that reads the same rows from the same file with
// the sqlite3 C API and draws the same figure with a plain QPainter.
#include "bench_memories.h"
#include "bench_result.h"
#include "bench_timing.h"
#include "core/app_state.h"
#include "core/memory_layout.h"
#include "doubles/scripted_dialogs.h"
#include "draw_anchor.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_model/interpolation.h"
#include "program_files.h"
#include "sqlite_anchor.h"
#include "storage/settings_database.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int kRuns = 41;
constexpr int kMoves = 400;
constexpr int kEditRuns = 9;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    QTemporaryDir dir;
    AppState& state = App();
    FillBenchMemories(state);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("bench.set"));
    state.SettingsFileName = path;
    SaveProgramSettings();

    // The first drawing, from opening the window until its canvas holds the drawing.
    QElapsedTimer opening;
    opening.start();
    EditorWindow editor;
    editor.show();
    const double firstDrawing = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    const bool drawn = !editor.redrawRequested();
    if (!drawn) {
        QCoreApplication::processEvents(); // the redraw waits for the next turn
    }
    const double drawnMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
    // Canvases 1600 pixels wide, the canvas 1000 high.
    const QSize extra = editor.size() - editor.picture2()->size();
    editor.resize(QSize(1600, 1000) + extra);
    QCoreApplication::processEvents();
    const QSize canvas = editor.picture2()->size() * editor.devicePixelRatio();
    std::printf("canvas %d x %d, strip %d x %d device pixels, median of %d runs\n", canvas.width(),
                canvas.height(), editor.picture1()->width(), editor.picture1()->height(), kRuns);

    std::printf("  first drawing after opening %.2f ms%s\n", drawn ? firstDrawing : drawnMs,
                drawn ? "" : " (drawn at the next turn)");
    PrintResult("first drawing after opening the editor", drawn ? firstDrawing : drawnMs, 0,
                "ms<=100");

    for (const bool small : {true, false}) {
        if (small) {
            editor.mnu4ksig_Click();
        } else {
            editor.mnu16ksig_Click();
        }
        editor.state().ViewStart = 0;
        editor.state().ViewEnd = static_cast<std::int16_t>(editor.state().LastIndex);
        const QSize strip = editor.picture1()->image().size();
        DrawAnchor anchor(QFile::encodeName(path).constData(), small ? "ARB4" : "ARB16", strip,
                          editor.picture2()->image().size());
        if (!anchor.isOpen()) {
            std::printf("the anchor cannot read %s\n", qPrintable(path));
            return 1;
        }
        editor.RedrawEditor(); // both read the file once before they are measured
        anchor.redraw(editor.state().ViewStart, editor.state().ViewEnd, editor.state().LastIndex);
        const auto [redraw, bare] = MedianMsInTurns(
            kRuns, [&] { editor.RedrawEditor(); },
            [&] {
                anchor.redraw(editor.state().ViewStart, editor.state().ViewEnd,
                              editor.state().LastIndex);
            });
        const char* goal = small ? "ratio<=1.30" : "ratio<=1.15";
        std::printf("  %s RedrawEditor %6.2f ms   bare read and draw %6.2f ms   ratio %.2f (%s)\n",
                    small ? " 4K" : "16K", redraw, bare, redraw / bare, goal);
        PrintResult(small ? "4K RedrawEditor, bare read and draw"
                          : "16K RedrawEditor, bare read and draw",
                    redraw, bare, goal);
    }
    int i = 0;
    const double move = MedianMs(kMoves, [&] {
        const double x = editor.state().ViewStart + (i++ % 100) * 10.0;
        editor.Picture2_MouseMove(Qt::NoButton, Qt::NoModifier, QPointF(x, (i % 50) * 50.0));
        QCoreApplication::processEvents(); // the repaint of what the move changed
    });
    std::printf("  crosshair move with its repaint %.3f ms  (goal below 1 ms)\n", move);
    PrintResult("crosshair move with its repaint", move, 0, "ms<=1");
    const double drawOnly = MedianMs(kMoves, [&] {
        const double x = editor.state().ViewStart + (i++ % 100) * 10.0;
        editor.Picture2_MouseMove(Qt::NoButton, Qt::NoModifier, QPointF(x, (i % 50) * 50.0));
    });
    std::printf("  of which drawing into the image %.3f ms\n", drawOnly);
    PrintResult("  of which drawing into the image", drawOnly, 0, "-");

    // Editing: a line across the whole 16K memory, and a paste of 2049 values, each with
    // the redraw that follows, against SQLite updating the same rows in one transaction.
    editor.mnu16ksig_Click();
    editor.state().ViewStart = 0;
    editor.state().ViewEnd = 16384;
    editor.RedrawEditor();
    int flip = 1;
    const double line = MedianMs(kEditRuns, [&] {
        flip = -flip;
        editor.Picture2_MouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(0, -1000.0 * flip));
        editor.Picture2_MouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(16384, 1000.0 * flip));
    });
    // The edits' figures hold the redraw that follows them: the bare program updates the
    // rows, then reads and draws the same view. Beside it, the ratio to the update alone.
    // It works on a copy of the editor's file, the same table and rows: its writes are
    // another program's to the editor, which would then read the whole file again at each
    // edit, as it does when the user comes back from another program.
    const QString anchorPath = QDir(dir.path()).filePath(QStringLiteral("anchor.set"));
    if (!QFile::copy(path, anchorPath)) {
        std::printf("cannot copy %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray file = QFile::encodeName(anchorPath);
    DrawAnchor drawing(file.constData(), "ARB16", editor.picture1()->image().size(),
                       editor.picture2()->image().size());
    const auto bareUpdate = [&](int from, int count, bool draw) {
        return MedianMs(kEditRuns, [&] {
            AnchorUpdateValues(file.constData(), "ARB16", from, count);
            if (draw) {
                drawing.redraw(editor.state().ViewStart, editor.state().ViewEnd,
                               editor.state().LastIndex);
            }
        });
    };
    const auto report = [](const char* what, double ms, double update, double updateAndDraw) {
        std::printf("  %-24s %6.2f ms   bare update %6.2f ms (ratio %.2f)   bare update and "
                    "drawing %6.2f ms (ratio %.2f, goal 2)\n",
                    what, ms, update, ms / update, updateAndDraw, ms / updateAndDraw);
        PrintResult((std::string(what) + ", bare update").c_str(), ms, update, "-");
        PrintResult((std::string(what) + ", bare update+draw").c_str(), ms, updateAndDraw,
                    "ratio<=2.00");
    };
    report("line over 16384 records", line, bareUpdate(0, 16384, false),
           bareUpdate(0, 16384, true));

    EditorState& ed = editor.state();
    CopiedPiece& copy = editor.copied();
    copy.CopyStart = 0;
    copy.CopyEnd = 2048;
    for (int k = 0; k <= 2048; ++k) {
        copy.CopyBuffer[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2000 - 1000);
    }
    editor.penGroup()->button(3)->click();
    const double paste = MedianMs(kEditRuns, [&] {
        ed.PasteMoving = true;
        ed.PastePosition = 5000;
        editor.Picture2_MouseMove(Qt::NoButton, Qt::NoModifier, QPointF(5000, 0));
        editor.Timer1_Timer();
    });
    report("paste of 2049 values", paste, bareUpdate(5000, 2049, false),
           bareUpdate(5000, 2049, true));

    // Generation of the 16K memory from its 16384 points, linear and spline, with the table
    // rewrite and the redraw; the spline alone; and the rewrite beside SQLite's own insert.
    editor.penGroup()->button(0)->click();
    for (const int mode : {0, 1}) {
        editor.interpolationGroup()->button(mode)->setChecked(true);
        const double generate = MedianMs(kEditRuns, [&] { editor.mnulinint_Click(); });
        std::printf("  generate 16K memory, %s %6.2f ms (goal 150 ms)\n",
                    mode == 0 ? "linear" : "spline", generate);
        PrintResult(mode == 0 ? "generate 16K memory, linear" : "generate 16K memory, spline",
                    generate, 0, "ms<=150");
    }
    std::vector<WavePoint> points;
    std::vector<std::int16_t> curve(kArb16Size);
    for (int a = 0; a <= 16384; ++a) {
        points.push_back({a, (a * 37) % 4095 - 2047});
    }
    const double spline = MedianMs(kRuns, [&] { InterpolateSpline(points, 16384, curve); });
    std::printf("  InterpolateSpline of 16385 points %.2f ms (goal 5 ms)\n", spline);
    PrintResult("InterpolateSpline of 16385 points", spline, 0, "ms<=5");
    const double rewrite = MedianMs(kEditRuns, [&] { editor.WriteMemoryTable(); });
    const double bareInsert = MedianMs(kEditRuns, [&] {
        AnchorRewrite(file.constData(), "ARB16", state.Arb16Points.data(), kArb16StoredPoints);
    });
    std::printf("  WriteMemoryTable 16K %6.2f ms   bare C API insert %6.2f ms   ratio %.2f\n",
                rewrite, bareInsert, rewrite / bareInsert);
    PrintResult("WriteMemoryTable 16K, bare insert", rewrite, bareInsert, "-");
    return 0;
}
