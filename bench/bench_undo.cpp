// SPDX-License-Identifier: MIT
// Undo and redo of the editor's two largest changes, against the change itself measured in
// the same run: "Generate memory data" of the 16K memory from a signal, and a paste of 2049
// values into the 16K memory. Each figure includes the redraw that follows.
#include "bench_result.h"
#include "bench_timing.h"
#include "core/app_state.h"
#include "core/memory_layout.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_window.h"
#include "program_files.h"
#include "storage/settings_database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int kRuns = 11;

struct Figures
{
    double change = 0;
    double undo = 0;
    double redo = 0;
};

// The change, its undo and its redo in turns, so that the machine's load falls on all alike;
// `again` brings the editor back to where the change starts (an undo, the mode).
Figures Measure(const std::function<void()>& change, EditorWindow& editor,
                const std::function<void()>& again)
{
    std::vector<double> c;
    std::vector<double> u;
    std::vector<double> r;
    const QUndoGroup& history = editor.histories().group();
    for (int i = 0; i < kRuns; ++i) {
        c.push_back(Ms(change));
        u.push_back(Ms([&] { editor.mnuundo_Click(); }));
        const bool undone = history.canRedo();
        r.push_back(Ms([&] { editor.mnuredo_Click(); }));
        if (!undone || history.canRedo()) {
            return {}; // a step that was not undone and redone measures nothing
        }
        editor.mnuundo_Click();
        again();
    }
    return {Median(c), Median(u), Median(r)};
}

bool Report(const char* what, const Figures& f)
{
    if (f.change == 0) {
        std::printf("  %s: the step was not undone and redone\n", what);
        return false;
    }
    std::printf("  %-34s change %7.2f ms   undo %7.2f ms (%.2f)   redo %7.2f ms (%.2f)\n", what,
                f.change, f.undo, f.undo / f.change, f.redo, f.redo / f.change);
    PrintResult((std::string("undo of ") + what).c_str(), f.undo, f.change, "ratio<=1.2");
    PrintResult((std::string("redo of ") + what).c_str(), f.redo, f.change, "ratio<=1.2");
    return true;
}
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
    for (int a = 0; a < kArb16Size; ++a) {
        state.Arb16Points[static_cast<std::size_t>(a)] =
            static_cast<std::int16_t>((a * 37) % 4095 - 2047);
    }
    state.SettingsFileName = QDir(dir.path()).filePath(QStringLiteral("bench.set"));
    SaveProgramSettings();
    // A signal of 65 points over the 16K memory.
    state.ConstructionFileName = QDir(dir.path()).filePath(QStringLiteral("bench.con"));
    SaveProgramConstruction();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "signal");
        db.setDatabaseName(state.ConstructionFileName);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("BEGIN"));
        for (int k = 1; k < 64; ++k) {
            q.exec(QStringLiteral("INSERT INTO ARB16 (Adr, Value) VALUES (%1, %2)")
                       .arg(k * 256)
                       .arg((k * 613) % 3000 - 1500));
        }
        q.exec(QStringLiteral("COMMIT"));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("signal"));

    EditorWindow editor;
    editor.show();
    editor.resize(1600, 1200);
    QCoreApplication::processEvents();
    editor.mnu16ksig_Click();
    EditorState& ed = editor.state();
    CopiedPiece& copy = editor.copied();
    ed.ViewStart = 0;
    ed.ViewEnd = 16384;
    std::printf("median of %d runs, each with its redraw\n", kRuns);

    const auto toSignal = [&] { editor.editModeGroup()->button(1)->click(); };
    toSignal();
    editor.Timer1_Timer();
    const Figures generate = Measure([&] { editor.mnulinint_Click(); }, editor, toSignal);
    bool ok = Report("Generate memory data, 16K", generate);

    editor.editModeGroup()->button(0)->click();
    editor.Timer1_Timer();
    copy.CopyStart = 0;
    copy.CopyEnd = 2048;
    for (int k = 0; k <= 2048; ++k) {
        copy.CopyBuffer[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2000 - 1000);
    }
    editor.penGroup()->button(3)->click();
    const Figures paste = Measure(
        [&] {
            ed.PasteMoving = true;
            ed.PastePosition = 5000;
            editor.Picture2_MouseMove(Qt::NoButton, Qt::NoModifier, QPointF(5000, 0));
            editor.Timer1_Timer();
        },
        editor, [] {});
    ok = Report("a paste of 2049 values, 16K", paste) && ok;
    return ok ? 0 : 1;
}
