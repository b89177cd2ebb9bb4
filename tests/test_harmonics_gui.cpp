// SPDX-License-Identifier: MIT
// The harmonics window of the editor, opened through its menu with the window system's clicks,
// following the memory as the pen changes it and as the size switches.
#include "core/app_state.h"
#include "core/busy.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor/harmonics_window.h"
#include "mainwindow/main_window.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {
void ClickAt(QWidget* w, QPoint pos)
{
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), pos));
}

QString Figure(const HarmonicsWindow* s, const char* name)
{
    return s->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// "&Memory" on the menu bar clicked, then the item `name` in the menu it drops; false where
// the menu or the item does not show.
bool ChooseFromMemoryMenu(EditorWindow* e, const char* name)
{
    auto* memory = e->findChild<QMenu*>(QStringLiteral("mnumemory"));
    QMenuBar* bar = e->menuBar();
    ClickAt(bar, bar->actionGeometry(memory->menuAction()).center());
    QAction* item = e->findChild<QAction*>(QString::fromLatin1(name));
    if (!QTest::qWaitForWindowExposed(memory) || item == nullptr ||
        !memory->actionGeometry(item).isValid()) {
        return false;
    }
    QTest::mouseClick(memory->windowHandle(), Qt::LeftButton, {},
                      memory->actionGeometry(item).center());
    return QTest::qWaitFor([memory] { return !memory->isVisible(); });
}
} // namespace

class TestHarmonicsGui : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensFromTheMenuAndFollowsTheMemory();
    void placedBesideTheEditor_data();
    void placedBesideTheEditor();
    void closesAndReturnsWithTheEditor();

private:
    HarmonicsWindow* openHarmonics(EditorWindow* e);
};

void TestHarmonicsGui::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    // A sine in the 4K memory, a square in the 16K one.
    for (int a = 0; a < kArb16Size; ++a) {
        if (a < kArb4Size) {
            App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(
                std::lround(2047.0 * std::sin(2.0 * std::numbers::pi * a / kArb4StoredPoints)));
        }
        App().Arb16Points[static_cast<std::size_t>(a)] =
            static_cast<std::int16_t>(a < kArb16StoredPoints / 2 ? 2047 : -2047);
    }
    showMainWindow();
}

void TestHarmonicsGui::cleanup()
{
    closeWindow();
    EndBusy();
}

HarmonicsWindow* TestHarmonicsGui::openHarmonics(EditorWindow* e)
{
    auto* item = e->findChild<QAction*>(QStringLiteral("mnuharmonics"));
    if (item == nullptr || item->text() != QStringLiteral("Spectrum...") ||
        !ChooseFromMemoryMenu(e, "mnuharmonics")) {
        return nullptr;
    }
    HarmonicsWindow* s = e->harmonicsWindow();
    if (s == nullptr || !QTest::qWaitForWindowExposed(s)) {
        return nullptr;
    }
    return s;
}

void TestHarmonicsGui::opensFromTheMenuAndFollowsTheMemory()
{
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    QVERIFY(e != nullptr);
    QVERIFY(e->harmonicsWindow() == nullptr); // nothing made before it is asked for
    HarmonicsWindow* s = openHarmonics(e);
    QVERIFY(s != nullptr);
    QVERIFY(s->isWindow());
    const QRect screen = e->screen()->availableGeometry();
    QVERIFY(screen.contains(s->frameGeometry().topLeft()));

    // The sine: the fundamental at 0 dB, nothing else within 60 dB.
    QCOMPARE(s->figures().points, 4096);
    QCOMPARE(s->figures().strongest, 1);
    QVERIFY(Figure(s, "harmonicsFundamental").endsWith(QStringLiteral("(0.0 dB)")));
    QVERIFY(Figure(s, "harmonicsSource").startsWith(QStringLiteral("4K memory, 4096 points")));
    QVERIFY(*s->figures().strongestOtherLevel < -60.0);
    const QString cleanDistortion = Figure(s, "harmonicsDistortion");

    // A flat line drawn with the pen across addresses 1000..2000 at the top: the next redraw
    // shows the memory with the step in it.
    EditorCanvas* canvas = e->picture2();
    QVERIFY(e->penGroup()->checkedId() == 0);
    const auto pixel = [&](double adr, double value) {
        return canvas->scale().toPixels(QPointF(adr, value), QSizeF(canvas->size())).toPoint();
    };
    const QPoint from = pixel(1000, 1800);
    const QPoint to = pixel(2000, 1800);
    ClickAt(canvas, from);
    QTest::mouseMove(canvas->window()->windowHandle(), canvas->mapTo(e, to));
    ClickAt(canvas, to);
    QTRY_VERIFY(!ShownEditorState().LinePending);
    QTRY_VERIFY(App().Arb4Points[1500] > 1700);
    QVERIFY(s->figures().strongestOtherLevel.has_value());
    QVERIFY(*s->figures().strongestOtherLevel > -60.0);
    QVERIFY(Figure(s, "harmonicsDistortion") != cleanDistortion);
    // What the window shows is the memory as it is now.
    HarmonicsAnalyser direct;
    const HarmonicsFigures now =
        direct.analyse(std::span<const std::int16_t>(App().Arb4Points).first(4096));
    QCOMPARE(s->figures().amplitude, now.amplitude);
    QCOMPARE(s->figures().dc, now.dc);

    // Ctrl+Z with the harmonics window active undoes the line in the editor; the bars follow.
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s));
    QTest::keyClick(s->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(App().Arb4Points[1500] < 1700);
    QVERIFY(*s->figures().strongestOtherLevel < -60.0);
    QTest::keyClick(s->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_VERIFY(App().Arb4Points[1500] > 1700);
    QCOMPARE(s->figures().amplitude, now.amplitude);

    // The 16K size: the square, odd harmonics only, the third at 1/3.
    QVERIFY(ChooseFromMemoryMenu(e, "mnu16ksig"));
    QCOMPARE(s->figures().points, 16384);
    QVERIFY(Figure(s, "harmonicsSource").startsWith(QStringLiteral("16K memory, 16384 points")));
    QCOMPARE(s->figures().strongestOther, 3);
    QCOMPARE(Figure(s, "harmonicsStrongestOther"), QStringLiteral("harmonic 3, -9.5 dB"));
    QVERIFY(!s->figures().level[1].has_value());

    // Closed, it is left alone by the redraws; opened again, it shows the memory at once.
    s->close();
    QVERIFY(ChooseFromMemoryMenu(e, "mnu4ksig"));
    QCOMPARE(s->figures().points, 16384);
    QCOMPARE(openHarmonics(e), s);
    QCOMPARE(s->figures().points, 4096);
}

void TestHarmonicsGui::placedBesideTheEditor_data()
{
    QTest::addColumn<QRect>("editor");
    QTest::addColumn<QPoint>("expected");
    // A screen of 1920 x 1040 from (0, 40), windows of 600 x 500 beside editors.
    QTest::newRow("room on the right") << QRect(100, 100, 800, 600) << QPoint(908, 100);
    QTest::newRow("room on the left only") << QRect(1000, 200, 800, 600) << QPoint(392, 200);
    QTest::newRow("no room either side") << QRect(300, 100, 1400, 700) << QPoint(1320, 100);
    QTest::newRow("editor above the screen") << QRect(100, 0, 800, 600) << QPoint(908, 40);
    QTest::newRow("editor low on the screen") << QRect(100, 900, 800, 600) << QPoint(908, 580);
}

void TestHarmonicsGui::placedBesideTheEditor()
{
    QFETCH(QRect, editor);
    QFETCH(QPoint, expected);
    const QRect screen(0, 40, 1920, 1040);
    const QPoint at = BesidePosition(editor, QSize(600, 500), screen);
    QCOMPARE(at, expected);
    QVERIFY(screen.contains(QRect(at, QSize(600, 500))));
}

void TestHarmonicsGui::closesAndReturnsWithTheEditor()
{
    // The window system's close of the editor (its title bar's button) takes the harmonics
    // window with it; the editor opened again brings it back beside it.
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    QVERIFY(e != nullptr);
    QPointer<HarmonicsWindow> s = openHarmonics(e);
    QVERIFY(s != nullptr);
    QPointer<EditorWindow> closing = e;
    WindowOf(e)->close();
    // Closed with it, not only once the editor is deleted.
    QVERIFY(!s.isNull() && !s->isVisible());
    QTRY_VERIFY(closing.isNull());
    const auto visibleSpectra = [] {
        int n = 0;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            n += w->isVisible() && w->windowTitle() == HarmonicsWindow::kTitle ? 1 : 0;
        }
        return n;
    };
    QCOMPARE(visibleSpectra(), 0);

    e = Exposed(triggerEditor("wave.set"));
    QVERIFY(e != nullptr);
    QTRY_VERIFY(e->harmonicsWindow() != nullptr && e->harmonicsWindow()->isVisible());
    s = e->harmonicsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QCOMPARE(s->figures().points, 4096); // the memory shown at once
    QVERIFY(Figure(s, "harmonicsSource").startsWith(QStringLiteral("4K memory")));
    QCOMPARE(visibleSpectra(), 1);

    // Closed by the user before the editor, it stays closed the next time.
    WindowOf(s)->close();
    QTRY_VERIFY(!s->isVisible());
    closing = e;
    WindowOf(e)->close();
    QTRY_VERIFY(closing.isNull());
    e = Exposed(triggerEditor("wave.set"));
    QVERIFY(e != nullptr);
    QTest::qWait(0); // anything the opening queued has run
    QVERIFY(e->harmonicsWindow() == nullptr || !e->harmonicsWindow()->isVisible());
    QCOMPARE(visibleSpectra(), 0);
}

QTEST_MAIN(TestHarmonicsGui)
#include "test_harmonics_gui.moc"
