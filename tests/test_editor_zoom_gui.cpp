// SPDX-License-Identifier: MIT
// The editor's wheel and Home key through the window system: a zoom keeps the address under
// the pointer, Shift or a sideways wheel moves the window, the window stops at its limits,
// and Home shows the whole memory unless a point entry box wants the key for its cursor.
//
// QTest has no wheel that takes a QWindow*: the wheel event is sent to the editor's top-level
// window at a position in its coordinates, as the window system delivers it, and Qt's own
// routing finds the canvas under that position and maps the position into it.
#include "core/app_state.h"
#include "core/busy.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr quint32 kSeed = 1225;
constexpr int kNotch = 120;
constexpr int kRandomZooms = 12;
// Rounding the new start to a whole address moves the address under the pointer by half an
// address at most.
constexpr double kAnchorTolerance = 0.5 + 1e-9;

void Wheel(QWidget* w, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* top = w->window();
    const QPointF inWindow = w->mapTo(top, QPointF(pos));
    QWheelEvent event(inWindow, top->mapToGlobal(inWindow), QPoint(), angleDelta, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(WindowOf(w), &event);
}

// A place on the canvas, at a fraction of its width and half its height.
QPoint Across(const QWidget* canvas, double fraction)
{
    return {static_cast<int>(std::lround(fraction * (canvas->width() - 1))), canvas->height() / 2};
}

QString Shown()
{
    return QStringLiteral("%1..%2")
        .arg(ShownEditorState().ViewStart)
        .arg(ShownEditorState().ViewEnd);
}
} // namespace

class TestEditorZoomGui : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void zoomKeepsTheAddressUnderThePointer();
    void zoomStopsAtItsLimits();
    void shiftOrSidewaysWheelMoves();
    void homeShowsTheWholeMemory();
    void homeInAPointEntryBoxStaysThere();

private:
    EditorWindow* openEditor();
    void showWindow(int start, int end);
    // The window shown, the canvas drawn for it, and the status line naming it.
    void verifyShown(int start, int end);
    EditorWindow* editor() const { return m_window->editor(); }
};

void TestEditorZoomGui::init()
{
    QVERIFY(start());
    showMainWindow();
}

void TestEditorZoomGui::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditorZoomGui::openEditor()
{
    EditorWindow* e = triggerEditor("wave.set");
    if (e == nullptr || !QTest::qWaitForWindowExposed(e)) {
        return nullptr;
    }
    e->activateWindow();
    if (!QTest::qWaitForWindowActive(e)) {
        return nullptr;
    }
    e->RedrawEditor();
    return e;
}

void TestEditorZoomGui::showWindow(int start, int end)
{
    ShownEditorState().ViewStart = static_cast<std::int16_t>(start);
    ShownEditorState().ViewEnd = static_cast<std::int16_t>(end);
    editor()->RedrawEditor();
}

void TestEditorZoomGui::verifyShown(int start, int end)
{
    const EditorState& ed = ShownEditorState();
    QCOMPARE(Shown(), QStringLiteral("%1..%2").arg(start).arg(end));
    QVERIFY(!editor()->redrawRequested());
    // Drawn for the canvas's size, the status line's room taken.
    const EditorCanvas* canvas = editor()->picture2();
    QCOMPARE(canvas->image().size(),
             (QSizeF(canvas->size()) * canvas->devicePixelRatioF()).toSize());
    QCOMPARE(editor()->picture2()->scale(),
             CanvasScale(ed.ViewStart, ed.ViewEnd, ViewMarginFor(ed.ViewStart, ed.ViewEnd)));
    QCOMPARE(editor()->statusBar()->currentMessage(),
             QStringLiteral("Addresses %1..%2 shown").arg(start).arg(end));
}

void TestEditorZoomGui::zoomKeepsTheAddressUnderThePointer()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    for (const double fraction : {0.1, 0.5, 0.93}) {
        showWindow(1000, 2000);
        const QPoint at = Across(canvas, fraction);
        const double before = canvas->userAt(at).x();
        Wheel(canvas, at, QPoint(0, kNotch)); // up: in
        QCOMPARE(ShownEditorState().ViewEnd - ShownEditorState().ViewStart, 800);
        QVERIFY2(std::fabs(canvas->userAt(at).x() - before) <= kAnchorTolerance,
                 qPrintable(Shown()));
        verifyShown(ShownEditorState().ViewStart, ShownEditorState().ViewEnd);
        const double zoomed = canvas->userAt(at).x();
        Wheel(canvas, at, QPoint(0, -kNotch)); // down: out again
        QCOMPARE(ShownEditorState().ViewEnd - ShownEditorState().ViewStart, 1000);
        QVERIFY2(std::fabs(canvas->userAt(at).x() - zoomed) <= kAnchorTolerance,
                 qPrintable(Shown()));
    }
}

void TestEditorZoomGui::zoomStopsAtItsLimits()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    showWindow(1000, 2000);
    // Fifteen notches would narrow the window to 35 addresses: it stops at 40.
    for (int i = 0; i < 15; ++i) {
        Wheel(canvas, Across(canvas, 0.5), QPoint(0, kNotch));
        QVERIFY(ShownEditorState().ViewEnd - ShownEditorState().ViewStart >= 40);
    }
    QCOMPARE(ShownEditorState().ViewEnd - ShownEditorState().ViewStart, 40);
    // Far out, near the left end: the window widens up to the whole memory and no further.
    for (int i = 0; i < 25; ++i) {
        Wheel(canvas, Across(canvas, 0.05), QPoint(0, -kNotch));
        QVERIFY(ShownEditorState().ViewStart >= 0 && ShownEditorState().ViewEnd <= 4095);
    }
    verifyShown(0, 4095);
}

void TestEditorZoomGui::shiftOrSidewaysWheelMoves()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    showWindow(1000, 2000);
    Wheel(canvas, Across(canvas, 0.3), QPoint(0, -kNotch), Qt::ShiftModifier);
    verifyShown(1100, 2100);
    // A wheel tilted to the left, and Shift with a sideways delta as some systems send it.
    Wheel(canvas, Across(canvas, 0.3), QPoint(kNotch, 0));
    verifyShown(1000, 2000);
    Wheel(canvas, Across(canvas, 0.8), QPoint(kNotch, 0), Qt::ShiftModifier);
    verifyShown(900, 1900);
    // A touchpad's half notches add up to the same move.
    Wheel(canvas, Across(canvas, 0.8), QPoint(0, -kNotch / 2), Qt::ShiftModifier);
    Wheel(canvas, Across(canvas, 0.8), QPoint(0, -kNotch / 2), Qt::ShiftModifier);
    verifyShown(1000, 2000);
    // Toward the end of the memory the window keeps its width and stops there.
    showWindow(3500, 4000);
    for (int i = 0; i < 3; ++i) {
        Wheel(canvas, Across(canvas, 0.5), QPoint(0, -kNotch), Qt::ShiftModifier);
    }
    verifyShown(3595, 4095);
}

void TestEditorZoomGui::homeShowsTheWholeMemory()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    QRandomGenerator random(kSeed);
    for (const bool small : {true, false}) {
        e->findChild<QAction*>(small ? QStringLiteral("mnu4ksig") : QStringLiteral("mnu16ksig"))
            ->trigger();
        const int last = small ? 4095 : 16384;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kRandomZooms; ++i) {
                const int notches = random.bounded(7) - 3;
                Wheel(canvas, Across(canvas, random.generateDouble()), QPoint(0, notches * kNotch),
                      random.bounded(4) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
            }
            QTest::keyClick(WindowOf(canvas), Qt::Key_Home);
            verifyShown(0, last);
        }
    }
    // A control that has no use for the key leaves it to the window.
    showWindow(2000, 3000);
    auto* fit = e->findChild<QWidget*>(QStringLiteral("opFit"));
    QVERIFY(fit != nullptr);
    fit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(WindowOf(fit), Qt::Key_Home);
    verifyShown(0, 16384);
}

void TestEditorZoomGui::homeInAPointEntryBoxStaysThere()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    showWindow(1000, 2000);
    auto* box = e->findChild<QLineEdit*>(QStringLiteral("Text1_0"));
    QVERIFY(box != nullptr);
    QTest::mouseClick(WindowOf(box), Qt::LeftButton, {},
                      box->mapTo(box->window(), box->rect().center()));
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(WindowOf(box), Qt::Key_1);
    QTest::keyClick(WindowOf(box), Qt::Key_2);
    QVERIFY(box->cursorPosition() > 0);
    QTest::keyClick(WindowOf(box), Qt::Key_Home);
    QCOMPARE(box->cursorPosition(), 0);
    QCOMPARE(Shown(), QStringLiteral("1000..2000"));
    // After a turn of the wheel over the canvas the key is the view's again.
    Wheel(e->picture2(), Across(e->picture2(), 0.5), QPoint(0, kNotch));
    QTest::keyClick(WindowOf(box), Qt::Key_Home);
    verifyShown(0, 4095);
    // And after a click on the canvas, which takes the keyboard from the box.
    showWindow(1000, 2000);
    QTest::mouseClick(WindowOf(box), Qt::LeftButton, {},
                      box->mapTo(box->window(), box->rect().center()));
    QTRY_VERIFY(box->hasFocus());
    EditorCanvas* canvas = e->picture2();
    QTest::mouseClick(WindowOf(canvas), Qt::RightButton, {},
                      canvas->mapTo(canvas->window(), canvas->rect().center()));
    QTRY_VERIFY(canvas->hasFocus());
    QTest::keyClick(WindowOf(canvas), Qt::Key_Home);
    verifyShown(0, 4095);
}

QTEST_MAIN(TestEditorZoomGui)
#include "test_editor_zoom_gui.moc"
