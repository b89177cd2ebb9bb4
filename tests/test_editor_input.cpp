// SPDX-License-Identifier: MIT
// The editor's input through the window system: Esc during a memory transfer of the main
// window, the selections of the copy pen, the paste pen and the strip from the press to the
// release, Home and its menu item, and the texts of the generation and the readout.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor/shape_dialog.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/waveform_table.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {
int Round(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// The address a canvas pixel stands for, as the pens take it.
int AddressAt(const EditorCanvas* canvas, QPoint pixel)
{
    return Round(canvas->userAt(QPointF(pixel)).x());
}

void Press(QWidget* w, QPoint pos)
{
    QTest::mousePress(WindowOf(w), Qt::LeftButton, {}, InWindow(w, pos));
}

// QTest keeps the button pressed before held for the move.
void MoveHeld(QWidget* w, QPoint pos)
{
    QTest::mouseMove(WindowOf(w), InWindow(w, pos));
}

void Release(QWidget* w, QPoint pos)
{
    QTest::mouseRelease(WindowOf(w), Qt::LeftButton, {}, InWindow(w, pos));
}

QString Shown()
{
    return QStringLiteral("%1..%2")
        .arg(ShownEditorState().ViewStart)
        .arg(ShownEditorState().ViewEnd);
}

using Points = QList<QPair<int, int>>;

// Typed key by key into the window, as the window system delivers them.
void TypeInto(QWindow* window, const QString& text)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

enum class EscTarget
{
    Menu,   // a menu of the editor, open
    Dialog, // the editor's "Shape or formula..." dialog
    Editor  // the editor itself, nothing open in it
};
} // namespace

Q_DECLARE_METATYPE(EscTarget)

class TestEditorInput : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void escDuringATransfer_data();
    void escDuringATransfer();
    void selectionsRunFromPressToRelease();
    void stripSelectionRunsFromPressToRelease();
    void homeAfterAPenOrAPoint();
    void generationSaysWhatItDid_data();
    void generationSaysWhatItDid();
    void readoutFollowsTheSize();

private:
    EditorWindow* openEditor();
    EditorWindow* editor() const { return m_window->editor(); }
    QString statusLine() const
    {
        const QString message = editor()->statusBar()->currentMessage();
        return message.isEmpty() ? editor()->findChild<QLabel*>(QStringLiteral("guidance"))->text()
                                 : message;
    }
    void switchToSignal(const QList<QPair<int, int>>& points);

    SimFixture m_sim;
};

void TestEditorInput::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

void TestEditorInput::cleanup()
{
    closeWindow();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

EditorWindow* TestEditorInput::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    if (e == nullptr) {
        return nullptr;
    }
    e->activateWindow();
    return QTest::qWaitForWindowActive(e) ? e : nullptr;
}

void TestEditorInput::switchToSignal(const QList<QPair<int, int>>& points)
{
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    ClickThroughWindow(editor()->editModeGroup()->button(OptionIndex(EditMode::Signal)));
    QVERIFY(editor()->editingSignal());
    std::vector<WaveformRow> rows;
    for (const auto& [a, v] : points) {
        rows.push_back({a, v});
    }
    QVERIFY(WaveformTable::rewrite(path("sig.con"), true, rows));
    editor()->RedrawEditor();
}

void TestEditorInput::escDuringATransfer_data()
{
    QTest::addColumn<EscTarget>("target");
    QTest::newRow("menu") << EscTarget::Menu;
    QTest::newRow("dialog") << EscTarget::Dialog;
    QTest::newRow("editor") << EscTarget::Editor;
}

// Esc that closes a menu or a dialog does only that; Esc to the editor itself stops the
// transfer. The status line says what is transferred, how far, and that Esc stops it.
void TestEditorInput::escDuringATransfer()
{
    QFETCH(EscTarget, target);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    App().ReplyCharTimeout = 300ms;
    App().SendDelayMs = 1;
    QVERIFY(m_sim.start(2, {}));
    App().PortNumber = 2;
    App().BaudRate = 921600;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);

    QString said;
    bool closed = false;
    bool stopAsked = false;
    // The action holds the transfer up while it runs: what it waits for must not need it.
    WhileRunning([this] { return statusLine().contains(QStringLiteral("of 4096 points")); },
                 [&] {
                     said = statusLine();
                     QPointer<QWidget> opened;
                     if (target == EscTarget::Menu) {
                         auto* menu = e->findChild<QMenu*>(QStringLiteral("mnumemory"));
                         menu->popup(e->mapToGlobal(QPoint(20, 20)));
                         opened = menu;
                     } else if (target == EscTarget::Dialog) {
                         e->findChild<QAction*>(QStringLiteral("mnushape"))->trigger();
                         opened = e->findChild<ShapeDialog*>();
                     }
                     if (opened) {
                         QVERIFY(QTest::qWaitForWindowExposed(opened.data()));
                     }
                     // The key goes to the window with the focus; Qt hands it on to an
                     // open popup.
                     QWindow* window = opened ? opened->window()->windowHandle() : WindowOf(e);
                     QTest::keyClick(window, Qt::Key_Escape);
                     closed = opened ? QTest::qWaitFor(
                                           [&] { return opened.isNull() || !opened->isVisible(); })
                                     : true;
                     stopAsked = StopRequested();
                 });
    m_window->findChild<QAction*>(QStringLiteral("mnuRdArb4"))->trigger();
    QVERIFY(!OperationRunning());

    QVERIFY(closed);
    const bool stopped = Hint().text().startsWith(QStringLiteral("Read stopped at point"));
    QCOMPARE(stopAsked, target == EscTarget::Editor);
    QCOMPARE(stopped, target == EscTarget::Editor);
    QVERIFY2(said.startsWith(QStringLiteral("Please wait. Read 4096 Values: ")), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral(" of 4096 points; Esc stops it")), qPrintable(said));
    // The transfer's text goes with the transfer.
    QVERIFY(!statusLine().contains(QStringLiteral("Esc stops it")));
}

// A drag of the copy pen copies from the press to the release, and a paste drag pastes
// where it is released, whatever redraws come between.
void TestEditorInput::selectionsRunFromPressToRelease()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    ClickThroughWindow(e->penGroup()->button(OptionIndex(Pen::Copy)));
    const QPoint press = CanvasPixel(canvas, QPointF(1200, 0));
    const QPoint release = CanvasPixel(canvas, QPointF(1400, 0));
    Press(canvas, press);
    MoveHeld(canvas, CanvasPixel(canvas, QPointF(1222, 0)));
    MoveHeld(canvas, CanvasPixel(canvas, QPointF(1300, 0)));
    e->RedrawEditor(); // Timer1 with a redraw pending
    MoveHeld(canvas, CanvasPixel(canvas, QPointF(1350, 0)));
    e->RedrawEditor();
    MoveHeld(canvas, release);
    Release(canvas, release);
    const int from = AddressAt(canvas, press);
    const int to = AddressAt(canvas, release);
    QCOMPARE(ShownEditorCopy().CopyStart, from);
    QCOMPARE(ShownEditorCopy().CopyEnd, to);
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("Addresses %1..%2 copied").arg(from).arg(to));
    e->Timer1_Timer();

    ClickThroughWindow(e->penGroup()->button(OptionIndex(Pen::Paste)));
    QCOMPARE(e->penGroup()->checkedId(), OptionIndex(Pen::Paste));
    const QPoint pasteAt = CanvasPixel(canvas, QPointF(1700, 0));
    Press(canvas, CanvasPixel(canvas, QPointF(1600, 0)));
    MoveHeld(canvas, CanvasPixel(canvas, QPointF(1650, 0)));
    e->RedrawEditor();
    MoveHeld(canvas, pasteAt);
    Release(canvas, pasteAt); // no move after it: the release ends the drag
    e->RedrawEditor();
    const int at = AddressAt(canvas, pasteAt);
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("%1 points pasted at %2").arg(to - from + 1).arg(at));
    const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    for (int k = 0; k <= to - from; ++k) {
        QCOMPARE(ValueAt(rows, at + k), (from + k) % 200 - 100);
    }
    // The drawing is the table's, no band or box left on it.
    const QImage drawn = canvas->image();
    e->RedrawEditor();
    QCOMPARE(canvas->image(), drawn);
}

// A drag on the strip shows the addresses from the press to the release at the release,
// however the strip is redrawn meanwhile.
void TestEditorInput::stripSelectionRunsFromPressToRelease()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* strip = e->picture1();
    const int y = strip->height() / 2;
    const auto at = [strip, y](double adr) { return QPoint(CanvasPixel(strip, {adr, 0}).x(), y); };
    const QImage before = strip->image();
    Press(strip, at(500));
    MoveHeld(strip, at(520));
    MoveHeld(strip, at(2000));
    e->RedrawEditor();
    MoveHeld(strip, at(2600));
    MoveHeld(strip, at(3000));
    Release(strip, at(3000));
    const int from = AddressAt(strip, at(500));
    const int to = AddressAt(strip, at(3000));
    QCOMPARE(Shown(), QStringLiteral("%1..%2").arg(from).arg(to));
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("Addresses %1..%2 shown").arg(from).arg(to));
    e->Timer1_Timer();
    // Back to the window drawn at the start: the strip as it was, no band left on it.
    ShownEditorState().ViewStart = 1000;
    ShownEditorState().ViewEnd = 2000;
    e->RedrawEditor();
    QCOMPARE(strip->image(), before);
}

// Home shows the whole memory after a pen was chosen or a point typed; in a text box it
// moves the cursor, and the menu item does it from there.
void TestEditorInput::homeAfterAPenOrAPoint()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QWindow* window = WindowOf(e);
    const auto showPart = [e] {
        ShownEditorState().ViewStart = 1000;
        ShownEditorState().ViewEnd = 2000;
        e->RedrawEditor();
    };
    for (const Pen pen : {Pen::Delete, Pen::Copy, Pen::SetPointLine}) {
        showPart();
        ClickThroughWindow(e->penGroup()->button(OptionIndex(pen)));
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(Shown(), QStringLiteral("0..4095"));
    }
    showPart();
    ClickThroughWindow(e->findChild<QWidget*>(QStringLiteral("Marker")));
    QTest::keyClick(window, Qt::Key_Home);
    QCOMPARE(Shown(), QStringLiteral("0..4095"));

    // A point typed: the address box has the keyboard, and Home its cursor.
    showPart();
    auto* address = e->findChild<QLineEdit*>(QStringLiteral("Text1_0"));
    ClickThroughWindow(address);
    QTRY_VERIFY(address->hasFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    TypeInto(window, QStringLiteral("1500"));
    QTest::keyClick(window, Qt::Key_Return);
    TypeInto(window, QStringLiteral("100"));
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 1500), 100);
    QVERIFY(address->hasFocus());
    address->setCursorPosition(3);
    QTest::keyClick(window, Qt::Key_Home);
    QCOMPARE(address->cursorPosition(), 0);
    QCOMPARE(Shown(), QStringLiteral("1000..2000"));
    auto* whole = e->findChild<QAction*>(QStringLiteral("mnuwhole"));
    QVERIFY(whole != nullptr);
    QCOMPARE(whole->text(), QStringLiteral("Show &whole memory"));
    QCOMPARE(whole->shortcut(), QKeySequence(Qt::Key_Home));
    QVERIFY(e->findChild<QMenu*>(QStringLiteral("mnumemory"))->actions().contains(whole));
    whole->trigger();
    QCOMPARE(Shown(), QStringLiteral("0..4095"));
    QVERIFY(address->hasFocus());
}

void TestEditorInput::generationSaysWhatItDid_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("spline");
    QTest::addColumn<QString>("text");
    const QString head = QStringLiteral("The 4K memory generated from ");
    QTest::newRow("one point, linear")
        << Points{{0, 5}} << false << head + QStringLiteral("1 point, linear");
    QTest::newRow("two points, spline chosen")
        << Points{{0, 5}, {4095, 9}} << true
        << head + QStringLiteral("2 points, linear: a spline needs 3 points");
    QTest::newRow("three rows at two addresses, spline chosen")
        << Points{{0, 5}, {2000, 7}, {2000, 8}} << true
        << head + QStringLiteral("2 points, linear: a spline needs 3 points; 1 point at a repeated "
                                 "address left out");
    QTest::newRow("five rows at four addresses, spline")
        << Points{{0, 5}, {1000, 300}, {1000, 301}, {3000, -40}, {4095, 0}} << true
        << head + QStringLiteral("4 points, spline; 1 point at a repeated address left out");
}

void TestEditorInput::generationSaysWhatItDid()
{
    QFETCH(Points, points);
    QFETCH(bool, spline);
    QFETCH(QString, text);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    switchToSignal(points);
    ClickThroughWindow(e->interpolationGroup()->button(
        OptionIndex(spline ? Interpolation::Spline : Interpolation::Linear)));
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QCOMPARE(e->statusBar()->currentMessage(), text);
}

// The readout of the pointer's place follows a switch of the size at once.
void TestEditorInput::readoutFollowsTheSize()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    ShownEditorState().ViewStart = 15000;
    ShownEditorState().ViewEnd = 16384;
    e->RedrawEditor();
    EditorCanvas* canvas = e->picture2();
    QTest::mouseMove(WindowOf(canvas),
                     InWindow(canvas, QPoint(canvas->width() - 1, canvas->height() / 2)));
    const auto readout = [e](const char* name) {
        return e->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    QCOMPARE(readout("corint0"), QStringLiteral("X= 16384"));
    QCOMPARE(readout("corper0"), QStringLiteral("X= 100.0%"));
    e->findChild<QAction*>(QStringLiteral("mnu4ksig"))->trigger();
    // The 4K window is 1000..2000 now; the pointer at the canvas's right end is at its end.
    QCOMPARE(Shown(), QStringLiteral("1000..2000"));
    QCOMPARE(readout("corint0"), QStringLiteral("X= 2000"));
    QCOMPARE(readout("corper0"), QStringLiteral("X= 48.8%"));
}

QTEST_MAIN(TestEditorInput)
#include "test_editor_input.moc"
