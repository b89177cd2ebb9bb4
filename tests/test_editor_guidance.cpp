// SPDX-License-Identifier: MIT
// The editor's status line, which says what the pen and the next click do and what an edit
// did, and the line pen's drag, driven through the window system.
#include "core/app_state.h"
#include "core/busy.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_model/pen_guidance.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <cmath>

namespace {
// The background colour. A pixel that has it shows neither a curve nor a pending line.
const QColor kCanvas{255, 255, 128};

// The expected wording is spelled out here and not taken from PenGuidance(), so a change to the
// program's texts shows up as a failure.
const QString kLineStart = QStringLiteral("Set Point/Line: click the start of the line");
const QString kLineEnd = QStringLiteral("Set Point/Line: click its end; right button gives up");
const QString kCopy = QStringLiteral("Copy: drag over the addresses to copy");
const QString kPaste = QStringLiteral("Paste: drag to place the copied curve");
const QString kStrip =
    QStringLiteral("Drag on the strip to choose the shown addresses, or use the wheel");

// A half goes to the even neighbour in the default rounding mode, so 0.5 gives 0 and 1.5 gives 2.
// Expected addresses and heights in the messages depend on it.
int Round(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// The point in the canvas's user units a pixel stands for.
QPointF UserOf(const EditorCanvas* canvas, QPoint pixel)
{
    return canvas->userAt(QPointF(pixel));
}

// The position is in the widget's own pixels and is turned into window coordinates. Going through
// the window lets Qt choose the receiver, as it does for a real click.
void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(WindowOf(w), button, {}, InWindow(w, pos));
}

void ClickButton(QAbstractButton* b)
{
    Click(b, QPoint(b->width() / 2, b->height() / 2));
}

// A move with no button held. Besides hovering, the tests use it to complete a copy, a paste or a
// choice on the strip after a drag.
void MoveTo(QWidget* w, QPoint pos)
{
    QTest::mouseMove(WindowOf(w), InWindow(w, pos));
}

// A drag with the left button: pressed at `from`, moved through `via` with the button held,
// released at the last of them.
void Drag(QWidget* w, QPoint from, const QList<QPoint>& via)
{
    // The list must not be empty, because the release uses its last point. The callers put a short
    // first step before the far one, so the widget sees the drag begin before it arrives.
    QWindow* window = WindowOf(w);
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(w, from));
    for (const QPoint& p : via) {
        QTest::mouseMove(window, InWindow(w, p));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(w, via.last()));
}
} // namespace

// The tests compare what the editor says with what it did. Standing guidance is read from a label
// and the result of an edit from the status bar's message, while the points come from the settings
// file. Expected numbers are worked out from the pixel that was hit, as a pixel seldom falls
// exactly on the user point asked for. The editor's dialogs take their answers and file names from
// queues, which have to be filled before the click or action that opens them.
class TestEditorGuidance : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void memoryPenSteps();
    void signalPenSteps();
    void stripAndEntryAreSaid();
    void stripSaidOnlyWhileThePointerIsOnIt();
    void menuEditsSayWhatTheyDid();
    void dragDrawsALine_data();
    void dragDrawsALine();
    void shortWiggleKeepsTheTwoClicks();
    void pendingLineGivenUp_data();
    void pendingLineGivenUp();
    void minimumSizeHoldsEverything();

private:
    EditorWindow* openEditor();
    EditorWindow* editor() const { return m_window->editor(); }
    // Looks the label up at each call and needs an open editor, as does message() below.
    QLabel* guidance() const { return editor()->findChild<QLabel*>(QStringLiteral("guidance")); }
    QString message() const { return editor()->statusBar()->currentMessage(); }
    // Reads the file and not the point memory, so a check on these rows also shows that the edit
    // was stored.
    QList<QPair<int, int>> memoryRows() const
    {
        return TableRows(path("wave.set"), QStringLiteral("ARB4"));
    }
    void switchToNewSignal();
};

void TestEditorGuidance::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

// Closes the window before ending the busy state, so that a test that failed half way does not
// hand either on to the next.
void TestEditorGuidance::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditorGuidance::openEditor()
{
    // Filled before the editor is opened, since opening it stores the program's memory in the
    // file. The values run from -100 to 99, so lines drawn at heights of several hundred stand
    // clear of the curve.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    if (e == nullptr) {
        return nullptr;
    }
    e->activateWindow();
    // Null tells the caller that the window did not become active in time. The caller has to
    // check, because QVERIFY can not be used in a function that returns a value.
    return QTest::qWaitForWindowActive(e) ? e : nullptr;
}

void TestEditorGuidance::switchToNewSignal()
{
    // The switch asks a question and then for a file name. Both replies are queued first, and the
    // click then finds them in that order.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    ClickButton(editor()->editModeGroup()->button(OptionIndex(EditMode::Signal)));
}

void TestEditorGuidance::memoryPenSteps()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    QVERIFY(guidance()->isVisible());
    QCOMPARE(guidance()->text(), kLineStart);

    // The two clicks of a line, and what the second one wrote.
    const QPoint a = CanvasPixel(canvas, QPointF(1100, 800));
    const QPoint b = CanvasPixel(canvas, QPointF(1300, -400));
    Click(canvas, a);
    QCOMPARE(guidance()->text(), kLineEnd);
    MoveTo(canvas, b);
    Click(canvas, b);
    // The start lies to the left of the end, so the two addresses are already in the order the
    // message gives them.
    const int from = Round(UserOf(canvas, a).x());
    const int to = Round(UserOf(canvas, b).x());
    QCOMPARE(message(), QStringLiteral("Line %1..%2 written").arg(from).arg(to));
    QVERIFY(!guidance()->isVisible()); // the message stands in its place
    // The next step brings the guidance back.
    Click(canvas, a);
    // A message that stayed here would go on hiding the guidance for the next click.
    QVERIFY(message().isEmpty());
    QVERIFY(guidance()->isVisible());
    QCOMPARE(guidance()->text(), kLineEnd);
    // The right button ends the pending line without writing it. The text first says so, and then
    // gives the step that comes next.
    Click(canvas, CanvasPixel(canvas, QPointF(1500, 0)), Qt::RightButton);
    QVERIFY(!ShownEditorState().LinePending);
    QCOMPARE(guidance()->text(), QStringLiteral("Line given up. ") + kLineStart);

    ClickButton(e->penGroup()->button(OptionIndex(Pen::Delete)));
    QCOMPARE(guidance()->text(), QStringLiteral("Delete: click a point to set it to 0"));
    const QPoint c = CanvasPixel(canvas, QPointF(1700, 0));
    Click(canvas, c);
    const int deleted = Round(UserOf(canvas, c).x());
    QCOMPARE(message(), QStringLiteral("Point %1 set to 0").arg(deleted));
    QCOMPARE(ValueAt(memoryRows(), deleted), 0);

    // "Paste" with nothing copied chooses "Copy", and says why.
    ClickButton(e->penGroup()->button(OptionIndex(Pen::Paste)));
    QCOMPARE(e->penGroup()->checkedId(), OptionIndex(Pen::Copy));
    QCOMPARE(guidance()->text(), QStringLiteral("Nothing copied yet. ") + kCopy);
    const QPoint copyFrom = CanvasPixel(canvas, QPointF(1200, 0));
    const QPoint copyTo = CanvasPixel(canvas, QPointF(1400, 0));
    // The small first step starts the drag, and the second covers the span. At the release the
    // copy is not yet complete.
    Drag(canvas, copyFrom, {copyFrom + QPoint(1, 0), copyTo});
    MoveTo(canvas, copyTo + QPoint(0, 3)); // the first move without the button completes it
    // A reference, so the position read after the paste below is the new one and not the one from
    // this moment.
    const EditorState& ed = ShownEditorState();
    // Makes sure that the drag took in a real span; with a single address the messages below would
    // prove little.
    QVERIFY(ShownEditorCopy().CopyEnd - ShownEditorCopy().CopyStart > 3);
    QCOMPARE(message(), QStringLiteral("Addresses %1..%2 copied")
                            .arg(ShownEditorCopy().CopyStart)
                            .arg(ShownEditorCopy().CopyEnd));

    ClickButton(e->penGroup()->button(OptionIndex(Pen::Paste)));
    QCOMPARE(guidance()->text(), kPaste);
    const QPoint pasteAt = CanvasPixel(canvas, QPointF(1600, 0));
    // Starts two pixels to the left, so that the drag has some movement and still ends exactly at
    // the wanted pixel.
    Drag(canvas, pasteAt - QPoint(2, 0), {pasteAt - QPoint(1, 0), pasteAt});
    MoveTo(canvas, pasteAt + QPoint(0, 3));
    // Both ends count, so a copy from 1200 to 1400 has 201 points.
    const int count = ShownEditorCopy().CopyEnd - ShownEditorCopy().CopyStart + 1;
    QCOMPARE(message(), QStringLiteral("%1 points pasted at %2").arg(count).arg(ed.PastePosition));
    // The first pasted point has to equal the first copied one. Both are read from the file after
    // the paste.
    QCOMPARE(ValueAt(memoryRows(), ed.PastePosition),
             ValueAt(memoryRows(), ShownEditorCopy().CopyStart));
}

void TestEditorGuidance::signalPenSteps()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    switchToNewSignal();
    QVERIFY(e->editingSignal());
    QCOMPARE(guidance()->text(),
             QStringLiteral("Set Point/Line: click to set a construction point"));
    // Lets the timer's work happen now, so that the pixel worked out next fits what the canvas
    // shows after the switch.
    e->Timer1_Timer();
    const QPoint p = CanvasPixel(canvas, QPointF(1500, 1000));
    Click(canvas, p);
    const QPointF at = UserOf(canvas, p);
    QCOMPARE(message(), QStringLiteral("Point %1 set to %2").arg(Round(at.x())).arg(Round(at.y())));
    // A new signal has its two end points, and the click adds a third. Deleting that one below
    // brings the count back to two.
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")).size(), 3);

    ClickButton(e->penGroup()->button(OptionIndex(Pen::Delete)));
    QCOMPARE(guidance()->text(), QStringLiteral("Delete: click a construction point to remove it"));
    // The same pixel as before, so the click lands on the point just set and takes that one away,
    // not an end point.
    Click(canvas, p);
    QCOMPARE(message(), QStringLiteral("Point %1 deleted").arg(Round(at.x())));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")).size(), 2);

    // "Paste" with nothing copied lands on the disabled "Copy" of a signal.
    ClickButton(e->penGroup()->button(OptionIndex(Pen::Paste)));
    QCOMPARE(e->penGroup()->checkedId(), OptionIndex(Pen::Copy));
    QCOMPARE(
        guidance()->text(),
        QStringLiteral("Nothing copied yet. Copy works in Edit memory only; choose another pen"));
}

void TestEditorGuidance::stripAndEntryAreSaid()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* strip = e->picture1();
    EditorCanvas* canvas = e->picture2();
    // Starts from the canvas, so the change of text on the strip comes from the pointer's move and
    // not from the state left by opening.
    MoveTo(canvas, QPoint(canvas->width() / 2, canvas->height() / 2));
    QCOMPARE(guidance()->text(), kLineStart);
    MoveTo(strip, QPoint(strip->width() / 2, strip->height() / 2));
    QCOMPARE(guidance()->text(), kStrip);
    // A window chosen on the strip says which; back on the canvas the pen is said again.
    const int y = strip->height() / 2;
    Drag(strip, QPoint(strip->width() / 4, y),
         {QPoint(strip->width() / 4 + 1, y), QPoint(strip->width() / 2, y)});
    // As with a copy, the move after the release is what completes the choice. One pixel is
    // enough.
    MoveTo(strip, QPoint(strip->width() / 2 + 1, y));
    const EditorState& ed = ShownEditorState();
    QCOMPARE(message(), QStringLiteral("Addresses %1..%2 shown").arg(ed.ViewStart).arg(ed.ViewEnd));
    MoveTo(canvas, QPoint(canvas->width() / 2, canvas->height() / 2));
    QCOMPARE(guidance()->text(), kLineStart);
    // So does a right click in the outer part of a margin, which moves the window.
    e->RedrawEditor();
    // Plain copies of the numbers. The state is held by reference and changes with the click, so
    // the old values have to be kept apart.
    const int width = ed.ViewEnd - ed.ViewStart;
    const int shownFrom = ed.ViewStart;
    // The last pixel column lies in the right margin. A right click there moves the window towards
    // higher addresses and must keep its width.
    Click(canvas, QPoint(canvas->width() - 1, canvas->height() / 2), Qt::RightButton);
    QVERIFY(ed.ViewStart > shownFrom);
    QCOMPARE(ed.ViewEnd - ed.ViewStart, width);
    QCOMPARE(message(), QStringLiteral("Addresses %1..%2 shown").arg(ed.ViewStart).arg(ed.ViewEnd));

    // The typed route, over the boxes.
    auto* address = e->findChild<QLineEdit*>(QStringLiteral("Text1_0"));
    MoveTo(address, QPoint(address->width() / 2, address->height() / 2));
    QCOMPARE(guidance()->text(),
             QStringLiteral("Type an address and Enter, then a value and Enter to write it"));
}

void TestEditorGuidance::stripSaidOnlyWhileThePointerIsOnIt()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* strip = e->picture1();
    EditorCanvas* canvas = e->picture2();
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    MoveTo(canvas, middle);
    QCOMPARE(guidance()->text(), kLineStart);
    // A menu item chosen over the strip that opens a dialog: once the menu is gone, Qt gives
    // the strip its Enter itself, and the Leave never comes, for Qt still has the pointer
    // where it saw it last. The next moves on the canvas and on the options say the pen.
    QEnterEvent enter(QPointF(strip->width() / 2, strip->height() / 2), QPointF(), QPointF());
    QCoreApplication::sendEvent(strip, &enter);
    QCOMPARE(guidance()->text(), kStrip);
    // A few pixels away from the first position, so that the canvas gets a real move.
    MoveTo(canvas, middle + QPoint(5, 0));
    QCOMPARE(guidance()->text(), kLineStart);
    QAbstractButton* option = e->penGroup()->button(OptionIndex(Pen::Delete));
    QCoreApplication::sendEvent(strip, &enter);
    // The pointer passes over the button for another pen but does not press it. The line pen stays
    // chosen, so its text is the one expected.
    MoveTo(option, QPoint(option->width() / 2, option->height() / 2));
    QCOMPARE(guidance()->text(), kLineStart);
    // The pointer's own way there and back still says the strip and then the pen.
    MoveTo(strip, QPoint(strip->width() / 3, strip->height() / 2));
    QCOMPARE(guidance()->text(), kStrip);
    MoveTo(canvas, middle);
    QCOMPARE(guidance()->text(), kLineStart);
}

void TestEditorGuidance::menuEditsSayWhatTheyDid()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* clear = e->findChild<QAction*>(QStringLiteral("mnudelete"));
    // No answer has been queued at this point.
    clear->trigger(); // answered No: nothing done, nothing said
    QVERIFY(message().isEmpty());
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    clear->trigger();
    QCOMPARE(message(), QStringLiteral("All values of the 4K memory set to 0"));

    // A copy of 101 addresses fitted to a new signal.
    EditorCanvas* canvas = e->picture2();
    ClickButton(e->penGroup()->button(OptionIndex(Pen::Copy)));
    // Just the addresses matter to a copy, so the drag runs level through the middle of the
    // canvas.
    const int y = canvas->height() / 2;
    const QPoint from(CanvasPixel(canvas, QPointF(1200, 0)).x(), y);
    const QPoint to(CanvasPixel(canvas, QPointF(1300, 0)).x(), y);
    Drag(canvas, from, {from + QPoint(1, 0), to});
    MoveTo(canvas, to + QPoint(0, 3));
    const int copied = ShownEditorCopy().CopyEnd - ShownEditorCopy().CopyStart + 1;
    QVERIFY(copied > 4);
    // The fit goes to a signal, so it needs a yes and a file name, like the switch to a new
    // signal.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    ClickButton(e->findChild<QPushButton*>(QStringLiteral("opFit")));
    QVERIFY(e->editingSignal());
    QCOMPARE(message(), QStringLiteral("%1 points fitted to the 4K signal").arg(copied));

    m_dialogs->answers.push_back(MessageAnswer::Yes);
    clear->trigger();
    QCOMPARE(message(), QStringLiteral("The 4K signal cleared to its two end points"));
    // The signal was cleared to two points just before, which is why the message speaks of 2.
    // Generating the memory also takes the editor back from the signal to the memory.
    e->findChild<QAction*>(QStringLiteral("mnulinint"))->trigger();
    QVERIFY(!e->editingSignal());
    QCOMPARE(message(), QStringLiteral("The 4K memory generated from 2 points, linear"));

    QFile csv(path("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // One data row gives one imported value, and 4096 - 1 = 4095 addresses keep theirs.
    csv.write("address,value\n3,100\n");
    csv.close();
    m_dialogs->files.push_back(path("in.csv"));
    e->findChild<QAction*>(QStringLiteral("mnuImportCsv"))->trigger();
    QCOMPARE(message(), QStringLiteral("1 of 4096 values imported from in.csv; the other 4095 "
                                       "addresses kept their values"));
}

// The three rows cover a line drawn forwards, one drawn backwards, and one released where the end
// has to be pulled back to the edge.
void TestEditorGuidance::dragDrawsALine_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("left to right") << QPointF(1100, 900) << QPointF(1400, -600);
    QTest::newRow("right to left") << QPointF(1800, -1200) << QPointF(1250, 1500);
    // Released beyond the window: the line ends where its figure was shown, at the edge.
    QTest::newRow("released in the margin") << QPointF(1900, 300) << QPointF(2015, 2058);
}

void TestEditorGuidance::dragDrawsALine()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    // Taken before the drag, to show that addresses outside the line keep their values.
    const QList<QPair<int, int>> before = memoryRows();
    const QPoint a = CanvasPixel(canvas, start);
    const QPoint b = CanvasPixel(canvas, end);
    // Goes a short way first, then through the middle to the end. No second click follows, so the
    // release itself has to finish the line.
    Drag(canvas, a, {a + QPoint(2, 1), (a + b) / 2, b});
    QVERIFY(!ShownEditorState().LinePending);

    const EditorState& ed = ShownEditorState();
    const QPointF u1 = UserOf(canvas, a);
    QPointF u2 = UserOf(canvas, b);
    // Works out the end point as the test expects it: the address held within the shown ones and
    // the height within -2047 to 2047. In the last row 2058 becomes 2047, provided the pixel hit
    // still stands for more than that.
    u2 = QPointF(std::clamp(u2.x(), 1.0 * ed.ViewStart, 1.0 * ed.ViewEnd),
                 std::clamp(u2.y(), -2047.0, 2047.0));
    const int from = std::min(Round(u1.x()), Round(u2.x()));
    const int to = std::max(Round(u1.x()), Round(u2.x()));
    // The heights have to change places together with the addresses. For the line from 1800 to
    // 1250, the height at the lower address is the one from the end of the drag.
    const double yFrom = Round(u1.x()) <= Round(u2.x()) ? u1.y() : u2.y();
    const double yTo = Round(u1.x()) <= Round(u2.x()) ? u2.y() : u1.y();
    const QList<QPair<int, int>> rows = memoryRows();
    QCOMPARE(rows.size(), 4096);
    for (int adr = 0; adr < 4096; ++adr) {
        const int v = rows.at(adr).second;
        if (adr < from || adr > to) {
            QCOMPARE(v, before.at(adr).second);
            continue;
        }
        // The straight line between the two ends. From (1100, 900) to (1400, -600) it falls by 5
        // for each address, so address 1200 would hold 900 - 500 = 400. The division needs two
        // different addresses, which the rows provide.
        const double exact = yFrom + (yTo - yFrom) * (adr - from) / (to - from);
        // Stored values are whole numbers, so half a unit is the largest error rounding may cause.
        // The tiny extra allows for floating-point error at an exact half.
        QVERIFY2(std::fabs(v - exact) <= 0.5 + 1e-9, qPrintable(QString::number(adr)));
    }
    QCOMPARE(message(), QStringLiteral("Line %1..%2 written").arg(from).arg(to));
    QCOMPARE(guidance()->text(), kLineStart);
}

void TestEditorGuidance::shortWiggleKeepsTheTwoClicks()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    const QList<QPair<int, int>> before = memoryRows();
    // A click whose hand moved a pixel or two is still a click: the line waits for its end.
    const QPoint a = CanvasPixel(canvas, QPointF(1100, 900));
    // The pointer ends three pixels from where it was pressed. This has to count as the first
    // click of a line and must not write anything yet.
    Drag(canvas, a, {a + QPoint(2, 1), a + QPoint(3, 0)});
    QVERIFY(ShownEditorState().LinePending);
    QCOMPARE(memoryRows(), before);
    QCOMPARE(guidance()->text(), kLineEnd);
    const QPoint b = CanvasPixel(canvas, QPointF(1400, -600));
    MoveTo(canvas, b);
    Click(canvas, b);
    QVERIFY(!ShownEditorState().LinePending);
    const int from = Round(UserOf(canvas, a).x());
    // The line starts at the pixel where the button went down, not at the one three pixels on
    // where it came up.
    QCOMPARE(ValueAt(memoryRows(), from), Round(UserOf(canvas, a).y()));
}

// Names the four changes that must drop a line waiting for its second click. The test turns each
// name into its steps.
void TestEditorGuidance::pendingLineGivenUp_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("pen") << QStringLiteral("pen");
    QTest::newRow("edit mode") << QStringLiteral("mode");
    QTest::newRow("size") << QStringLiteral("size");
    QTest::newRow("settings file") << QStringLiteral("file");
}

void TestEditorGuidance::pendingLineGivenUp()
{
    QFETCH(QString, change);
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    const QList<QPair<int, int>> before = memoryRows();
    const QPointF start(1100, 1500);
    const QPointF moved(1300, 1000);
    // Halfway between the two points: (1100 + 1300) / 2 = 1200 and (1500 + 1000) / 2 = 1250. The
    // curve stays between -100 and 99, so a coloured pixel here has to come from the pending line.
    const QPointF between(1200, 1250); // on the figure's segment, away from the curve
    Click(canvas, CanvasPixel(canvas, start));
    MoveTo(canvas, CanvasPixel(canvas, moved));
    QVERIFY(canvas->image().pixelColor(canvas->imagePixel(between)) != kCanvas);

    // The change, and back to the line pen on the same memory.
    const auto given = [this] {
        QVERIFY2(!ShownEditorState().LinePending, "still pending");
        QVERIFY2(guidance()->text().startsWith(QStringLiteral("Line given up. ")),
                 qPrintable(guidance()->text()));
    };
    if (change == QStringLiteral("pen")) {
        ClickButton(e->penGroup()->button(OptionIndex(Pen::Delete)));
        given();
        // Choosing the line pen again must not bring the dropped line back; the checks after the
        // four branches look for that.
        ClickButton(e->penGroup()->button(OptionIndex(Pen::SetPointLine)));
    } else if (change == QStringLiteral("mode")) {
        switchToNewSignal();
        QVERIFY(e->editingSignal());
        given();
        ClickButton(e->editModeGroup()->button(OptionIndex(EditMode::Memory)));
    } else if (change == QStringLiteral("size")) {
        e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
        given();
        e->findChild<QAction*>(QStringLiteral("mnu4ksig"))->trigger();
    } else {
        // Loads the same file again, so the memory stays equal and just the pending line is at
        // stake.
        m_dialogs->files.push_back(path("wave.set"));
        m_window->mnulset_Click();
        given();
    }
    QVERIFY(!ShownEditorState().LinePending);
    QVERIFY(!e->editingSignal());
    // Compares the end of the text, because the words about the line given up may still stand in
    // front of it.
    QVERIFY(guidance()->text().endsWith(kLineStart));

    // Nothing follows the mouse any more, and the next click starts a new line.
    e->Timer1_Timer();
    const QPointF elsewhere(1500, 500);
    MoveTo(canvas, CanvasPixel(canvas, elsewhere));
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(between)), kCanvas);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(1300, 1000))), kCanvas);
    Click(canvas, CanvasPixel(canvas, elsewhere));
    QVERIFY(ShownEditorState().LinePending);
    // Neither the change nor the new first click may have written a point.
    QCOMPARE(memoryRows(), before);
    QCOMPARE(guidance()->text(), kLineEnd);
}

void TestEditorGuidance::minimumSizeHoldsEverything()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->resize(e->minimumSize());
    // The window system may apply the new size later, so this waits for it before measuring
    // anything.
    QTRY_COMPARE(e->size(), e->minimumSize());
    QStatusBar* bar = e->statusBar();
    QVERIFY(bar->isVisible());
    QVERIFY(e->rect().contains(bar->geometry()));
    QWidget* central = e->centralWidget();
    QVERIFY(central->geometry().bottom() < bar->geometry().top());

    // Every control whole, inside the window, and none over another.
    QList<QWidget*> controls;
    // Direct children only. A widget nested in another one lies over its parent by design and
    // would fail the overlap check.
    for (QWidget* w : central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) {
            controls << w;
        }
    }
    // Guards the loops below, which would pass without checking anything if the list were empty.
    QVERIFY(controls.size() >= 20);
    QVERIFY(e->menuBar()->geometry().bottom() < central->geometry().top());
    for (QWidget* w : controls) {
        const QString name =
            QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        QVERIFY2(central->rect().contains(w->geometry()), qPrintable(name));
        // A control squeezed below its minimum hint would cut off its own text even though it lies
        // inside the window.
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(name));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(name));
        // Compares each control with the others and leaves out itself, as a widget's area meets
        // its own.
        for (QWidget* other : controls) {
            QVERIFY2(other == w || !w->geometry().intersects(other->geometry()),
                     qPrintable(name + QStringLiteral(" / ") + other->objectName()));
        }
    }
    QVERIFY(e->picture2()->height() >= 100);

    // The longest things the status line says fit its width.
    QStringList texts;
    // Goes through both modes, four pens, and a line pending or not, with something copied or not:
    // 2 * 4 * 2 * 2 = 32 cases with three texts each. Some can not come up in use, but they cost
    // nothing and leave no gap.
    for (const EditMode mode : {EditMode::Memory, EditMode::Signal}) {
        for (int pen = 0; pen < 4; ++pen) {
            for (const bool pending : {false, true}) {
                for (const bool copied : {false, true}) {
                    PenSituation s{mode, static_cast<Pen>(pen), pending, copied};
                    texts << QStringLiteral("Line given up. ") + PenGuidance(s);
                    texts << QStringLiteral("Nothing copied yet. ") + PenGuidance(s);
                    s.overEntry = true;
                    texts << PenGuidance(s);
                }
            }
        }
    }
    // Messages with the widest numbers and longest names, added by hand because PenGuidance() does
    // not make them.
    texts << QStringLiteral("Line given up. ") + kStrip
          << QStringLiteral("The 16K memory generated from 16385 points, spline")
          << QStringLiteral("Channel B fitted to the 16K signal: 2049 points")
          << QStringLiteral("The 16K signal cleared to its two end points");
    QLabel* label = guidance();
    for (const QString& text : texts) {
        // Measured in the label's own font against the room inside its frame, so the test follows
        // whatever font the system gives.
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width(),
                 qPrintable(text));
    }
}

// Supplies main() with an application object and runs the tests. The class is declared in a source
// file, so its generated code has to be included after it.
QTEST_MAIN(TestEditorGuidance)
#include "test_editor_guidance.moc"
