// SPDX-License-Identifier: MIT
// "Store Settings" from the editor's menu item: from the save of the file chosen to the first
// paint of the editor's canvas, against a bare program doing the same work in the same run:
// the sqlite3 C API writing the same tables in one transaction, a plain new QWidget, one
// read of the table and one plain QPainter drawing of its points.
#include "anchor_record.h"
#include "bench_memories.h"
#include "bench_result.h"
#include "bench_timing.h"
#include "core/app_state.h"
#include "core/memory_layout.h"
#include "doubles/scripted_dialogs.h"
#include "draw_anchor.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_model/editor_modes.h"
#include "mainwindow/main_window.h"
#include "sqlite_anchor.h"
#include "storage/settings_database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kRuns = 15;
constexpr std::chrono::milliseconds kPaintBound{10000};
constexpr double kRatioGoal = 1.5;

// The moment the first paint of a widget has been drawn: the paint event is handed to the
// widget from here, inside the window system's paint, and the clock read once it returns.
class FirstPaint final : public QObject
{
public:
    FirstPaint(std::function<bool(QObject*)> isTarget, const QElapsedTimer& clock)
        : m_isTarget(std::move(isTarget)), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    FirstPaint(const FirstPaint&) = delete;
    FirstPaint& operator=(const FirstPaint&) = delete;

    // Runs the event loop until the paint came; the clock's milliseconds then, or -1.
    double waitMs()
    {
        QElapsedTimer bound;
        bound.start();
        while (m_paintedNs < 0 && bound.elapsed() < kPaintBound.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return m_paintedNs < 0 ? -1.0 : static_cast<double>(m_paintedNs) / 1e6;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_paintedNs >= 0 || m_inside ||
            !m_isTarget(watched)) {
            return false;
        }
        m_inside = true;
        watched->event(event); // QObject's: the widget's own handler, as delivered
        m_inside = false;
        m_paintedNs = m_clock.nsecsElapsed();
        return true;
    }

private:
    std::function<bool(QObject*)> m_isTarget;
    const QElapsedTimer& m_clock;
    qint64 m_paintedNs = -1;
    bool m_inside = false;
};

// The bare program's window: it shows the canvas image the anchor drew.
class BareCanvas final : public QWidget
{
public:
    explicit BareCanvas(const QImage& image) : m_image(image) { resize(image.size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    const QImage& m_image;
};

double TimeFirstPaint(const std::function<bool(QObject*)>& isTarget,
                      const std::function<void()>& work)
{
    QElapsedTimer clock;
    FirstPaint paint(isTarget, clock);
    clock.start();
    work();
    return paint.waitMs();
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& answers = *dialogs;
    InstallDialogs(std::move(dialogs));
    QTemporaryDir dir;
    App().DefaultsFolder = dir.path(); // no defaults file: the program's own defaults
    MainWindow window;
    window.show();
    AppState& state = App();
    FillBenchMemories(state);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("store.set"));
    const QByteArray anchorFile = QFile::encodeName(dir.filePath(QStringLiteral("anchor.set")));

    // The editor's sizes and table, from one opening before the measured ones.
    const auto openEditor = [&] {
        answers.files.push_back(path);
        window.mnueditor_Click();
    };
    const auto closeEditor = [&] {
        if (EditorWindow* editor = window.editor()) {
            editor->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    openEditor();
    EditorWindow* first = window.editor();
    if (first == nullptr) {
        std::printf("the editor did not open\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const QSize strip = first->picture1()->image().size();
    const QSize canvas = first->picture2()->image().size();
    const int lastIndex = first->state().LastIndex;
    const char* table = lastIndex > kArb4LastAddress ? "ARB16" : "ARB4";
    closeEditor();

    const auto isEditorCanvas = [](QObject* o) {
        return qobject_cast<EditorCanvas*>(o) != nullptr &&
               o->objectName() == QLatin1String("Picture2");
    };
    const AnchorSettings record = AnchorRecord(state.Settings);
    std::vector<double> program;
    std::vector<double> bare;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        const double p = TimeFirstPaint(isEditorCanvas, openEditor);
        ok = ok && p >= 0 && window.editor() != nullptr;
        closeEditor();
        std::unique_ptr<DrawAnchor> anchor;
        std::unique_ptr<BareCanvas> widget;
        const double b = TimeFirstPaint(
            [&](QObject* o) { return o == widget.get(); },
            [&] {
                ok = AnchorSave(anchorFile.constData(), state.Arb4Points.data(), kArb4StoredPoints,
                                state.Arb16Points.data(), kArb16StoredPoints, record) &&
                     ok;
                anchor = std::make_unique<DrawAnchor>(anchorFile.constData(), table, strip, canvas);
                ok = anchor->redraw(0, lastIndex, lastIndex) && ok;
                widget = std::make_unique<BareCanvas>(anchor->canvas());
                widget->show();
            });
        ok = ok && b >= 0;
        widget.reset();
        program.push_back(p);
        bare.push_back(b);
    }
    // Of which the save alone: the program's against the bare one, in turns.
    const QByteArray saveOnly = QFile::encodeName(dir.filePath(QStringLiteral("save.set")));
    const auto [save, bareSave] = MedianMsInTurns(
        kRuns,
        [&] {
            ok = WriteSettingsDatabase(QString::fromLocal8Bit(saveOnly), state.Settings,
                                       state.Arb4Points, state.Arb16Points) &&
                 ok;
        },
        [&] {
            ok = AnchorSave(anchorFile.constData(), state.Arb4Points.data(), kArb4StoredPoints,
                            state.Arb16Points.data(), kArb16StoredPoints, record) &&
                 ok;
        });
    if (!ok) {
        std::printf("a run failed: no figure\n");
        return 1;
    }
    const double p = Median(program);
    const double b = Median(bare);
    std::printf("canvas %d x %d, %s, %s, median of %d runs\n", canvas.width(), canvas.height(),
                table, qPrintable(QGuiApplication::platformName()), kRuns);
    std::printf("  Store Settings to canvas drawn %6.2f ms   bare save, window, read and draw "
                "%6.2f ms   ratio %.2f (goal %.1f)\n",
                p, b, p / b, kRatioGoal);
    std::printf("  of which the save %6.2f ms   bare save %6.2f ms\n", save, bareSave);
    PrintResult("Store Settings to canvas drawn", p, b, "ratio<=1.50");
    PrintResult("  of which the save, bare save", save, bareSave, "-");
    return 0;
}
