// SPDX-License-Identifier: MIT
// The editor's redraw asked for by a call, and the pens as units: how they can fail that the
// editor's other tests do not reach.
#include "core/app_state.h"
#include "core/busy.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_steps.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QStatusBar>
#include <QTest>

#include <cstdlib>

class TestEditorPens : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestsInOneTurnDrawOnce();
    void requestWhileHiddenDrawsWhenShown();
    void releaseWithoutAPress_data();
    void releaseWithoutAPress();
    void copyOutlivesTheWindow();

private:
    EditorWindow* openEditor();
    QList<QPair<int, int>> memoryRows() const
    {
        return TableRows(path("wave.set"), QStringLiteral("ARB4"));
    }
};

void TestEditorPens::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

void TestEditorPens::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditorPens::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    return Exposed(triggerEditor("wave.set"));
}

void TestEditorPens::requestsInOneTurnDrawOnce()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QTRY_VERIFY(!e->redrawRequested());
    const RedrawWatch watch(e);
    // Nothing asked for: the timer's handler draws nothing.
    e->Timer1_Timer();
    QCOMPARE(watch.drawn(), 0);
    // The marker box asks once more among the calls; the table changes meanwhile.
    for (int i = 0; i < 5; ++i) {
        e->requestRedraw();
    }
    e->findChild<QAbstractButton*>(QStringLiteral("Marker"))->setChecked(true);
    e->Marker_Click();
    QVERIFY(e->redrawRequested());
    QCOMPARE(watch.drawn(), 0); // not before the turn ends
    QTRY_COMPARE(watch.drawn(), 1);
    QVERIFY(!e->redrawRequested());
    // Nothing is left for a later turn.
    QVERIFY(!e->timer1().isActive());
    QCoreApplication::processEvents();
    QCOMPARE(watch.drawn(), 1);
    // The one drawing shows the state of the last request: the points' dots.
    const EditorCanvas* canvas = e->picture2();
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(1500, 1500 % 200 - 100))),
             QColor(255, 0, 0));
}

void TestEditorPens::requestWhileHiddenDrawsWhenShown()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QTRY_VERIFY(!e->redrawRequested());
    e->hide();
    const RedrawWatch watch(e);
    e->findChild<QAbstractButton*>(QStringLiteral("Marker"))->setChecked(true);
    e->Marker_Click();
    // The turn passes: a window nobody sees is not drawn, and the request waits.
    QTRY_VERIFY(!e->timer1().isActive());
    QCOMPARE(watch.drawn(), 0);
    QVERIFY(e->redrawRequested());
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e));
    QTRY_COMPARE(watch.drawn(), 1);
    QVERIFY(!e->redrawRequested());
    QVERIFY(!e->timer1().isActive()); // once, not again at the timer
    QCoreApplication::processEvents();
    QCOMPARE(watch.drawn(), 1);
    const EditorCanvas* canvas = e->picture2();
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(1500, 1500 % 200 - 100))),
             QColor(255, 0, 0));
}

void TestEditorPens::releaseWithoutAPress_data()
{
    QTest::addColumn<int>("pen");
    QTest::addColumn<bool>("copied"); // a piece to paste is there
    QTest::newRow("set point/line") << 0 << false;
    QTest::newRow("delete") << 1 << false;
    QTest::newRow("copy") << 2 << false;
    QTest::newRow("paste") << 3 << true;
}

void TestEditorPens::releaseWithoutAPress()
{
    // The button went down elsewhere (a menu, another window) and comes up over the canvas;
    // a move with it held, and one without, follow.
    QFETCH(int, pen);
    QFETCH(bool, copied);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    if (copied) {
        CopiedPiece& copy = e->copied();
        copy.CopyStart = 1000;
        copy.CopyEnd = 1010;
        copy.CopyBuffer.fill(1234);
    }
    Click(e->penGroup()->button(pen));
    QCOMPARE(e->penGroup()->checkedId(), pen);
    QTRY_VERIFY(!e->redrawRequested());
    const QList<QPair<int, int>> before = memoryRows();
    const CopiedPiece copyBefore = e->copied();
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    const RedrawWatch watch(e);
    QTest::mouseRelease(window, Qt::LeftButton, {},
                        InWindow(canvas, CanvasPixel(canvas, {1500, 700})));
    QTest::mouseMove(window, InWindow(canvas, CanvasPixel(canvas, {1600, 800})));
    QTest::mouseRelease(window, Qt::LeftButton, {},
                        InWindow(canvas, CanvasPixel(canvas, {1600, 800})));
    e->Picture2_MouseMove(Qt::LeftButton, Qt::NoModifier, QPointF(1700, 900));
    e->Picture2_MouseUp(Qt::LeftButton, Qt::NoModifier, QPointF(1700, 900));
    const EditorState& ed = e->state();
    QVERIFY(!ed.LinePending);
    QVERIFY(!ed.CopySelecting);
    QVERIFY(!ed.PasteMoving);
    QCOMPARE(memoryRows(), before);
    QCOMPARE(e->copied().CopyStart, copyBefore.CopyStart);
    QCOMPARE(e->copied().CopyEnd, copyBefore.CopyEnd);
    QVERIFY(e->copied().CopyBuffer == copyBefore.CopyBuffer);
    QVERIFY(!watch.asked());
    QVERIFY(e->statusBar()->currentMessage().isEmpty());
    QVERIFY(!e->findChild<QAction*>(QStringLiteral("mnuundo"))->isEnabled());
}

void TestEditorPens::copyOutlivesTheWindow()
{
    // The copied piece is the session's: closing the editor and opening it again keeps it
    // for the paste, as a gesture in progress is not kept.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    Click(e->penGroup()->button(2));
    EditorCanvas* canvas = e->picture2();
    QWindow* window = WindowOf(canvas);
    const auto at = [canvas](double x) { return InWindow(canvas, CanvasPixel(canvas, {x, 0})); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(1200));
    QTest::mouseMove(window, at(1250));
    QTest::mouseMove(window, at(1300));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(1300));
    const CopiedPiece copy = e->copied();
    QVERIFY(std::abs(copy.CopyStart - 1200) <= 1 && std::abs(copy.CopyEnd - 1300) <= 1);
    e->close();
    QTRY_VERIFY(m_window->editor() == nullptr);

    EditorWindow* again = Exposed(triggerEditor("wave.set"));
    QVERIFY(again != nullptr);
    QCOMPARE(again->state().ViewStart, 1000); // the window's own state starts afresh
    QVERIFY(!again->state().CopySelecting);
    QCOMPARE(again->copied().CopyStart, copy.CopyStart);
    QCOMPARE(again->copied().CopyEnd, copy.CopyEnd);
    QVERIFY(again->copied().CopyBuffer == copy.CopyBuffer);
    // "Paste" is chosen, not turned into "Copy": there is a piece to paste.
    Click(again->penGroup()->button(3));
    QCOMPARE(again->penGroup()->checkedId(), 3);
}

QTEST_MAIN(TestEditorPens)
#include "test_editor_pens.moc"
