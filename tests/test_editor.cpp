// SPDX-License-Identifier: MIT
// The waveform editor: its window, modes and drawing, driven headless.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/main_view.h"
#include "core/twips.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_model/editor_geometry.h"
#include "editor_model/interpolation.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "qt_sql_connection.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// The pixel checks compare these colours for exact equality, so they have to match what the
// canvases paint to the last digit. kCanvas also marks the shown window on the strip, not just the
// large canvas.
const QColor kStrip{255, 192, 128};
const QColor kCanvas{255, 255, 128};
const QColor kMargin{192, 192, 255};
const QColor kGrid{192, 192, 192};

// A mouse move over a canvas at a point in its user units, with the buttons held.
void MoveOn(EditorCanvas* canvas, QPointF user, Qt::MouseButtons buttons = Qt::NoButton)
{
    // The point is mapped through the scale the canvas has at this moment. A test that changes
    // ViewStart or ViewEnd by hand must redraw before it sends mouse events, or the event lands on
    // the address of the old window.
    const QPointF pixel = canvas->scale().toPixels(user, QSizeF(canvas->size()));
    QMouseEvent event(QEvent::MouseMove, pixel, canvas->mapToGlobal(pixel), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
}

// Leaves the button down, so a drag is PressOn, then MoveOn with Qt::LeftButton held, then
// ReleaseOn. sendEvent delivers at once, and whatever the handler did directly can be checked on
// the next line.
void PressOn(EditorCanvas* canvas, QPointF user)
{
    const QPointF pixel = canvas->scale().toPixels(user, QSizeF(canvas->size()));
    QMouseEvent press(QEvent::MouseButtonPress, pixel, canvas->mapToGlobal(pixel), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
}

void ReleaseOn(EditorCanvas* canvas, QPointF user)
{
    const QPointF pixel = canvas->scale().toPixels(user, QSizeF(canvas->size()));
    // Qt reports in the last button argument what is still held after the event. It is therefore
    // empty for a release, while the button that went up stands in the argument before it.
    QMouseEvent release(QEvent::MouseButtonRelease, pixel, canvas->mapToGlobal(pixel),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
}

void ClickOn(EditorCanvas* canvas, QPointF user, Qt::MouseButton button = Qt::LeftButton)
{
    // The pixel is worked out once for both events. If the press makes the canvas redraw with
    // another scale, the release still comes at the same place on the widget, as with a hand that
    // does not move.
    const QPointF pixel = canvas->scale().toPixels(user, QSizeF(canvas->size()));
    QMouseEvent press(QEvent::MouseButtonPress, pixel, canvas->mapToGlobal(pixel), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pixel, canvas->mapToGlobal(pixel), button,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
}

// Reads the canvas's own image rather than a screen grab. imagePixel does the mapping because the
// image is in device pixels and may be larger than the widget.
QColor PixelAt(const EditorCanvas* canvas, QPointF user)
{
    return canvas->image().pixelColor(canvas->imagePixel(user));
}

} // namespace

// QTest runs init and cleanup around each test, so each one starts with its own main window and
// opens its own editor. The private base supplies the window, the scripted dialogs and the paths.
// Answers and file names are queued on m_dialogs before the action that asks for them, since the
// dialogs are answered while that action runs.
class TestEditor : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensThroughTheEditorMenu();
    void cancelWritesNothing();
    void closingStoresThePlacement_data();
    void closingStoresThePlacement();
    void programEndClosesTheEditorFirst();
    void minimumSize();
    void modeSwitch();
    void modeSwitchCancelled();
    void loadingAFileWhileOpen();
    void savingOverTheOpenFile();
    void drawing();
    void drawsAtOnceWhenOpenedAndResized();
    void windowSelectionOnTheStrip();
    void crosshairAndReadouts();
    void unreadableFile();

    void linesInTheMemory();
    void deleteAndSetPoints();
    void copyAndPaste();
    void rightButtonMovesTheWindow();
    void pointEntry();
    void fitCopiedToSignal();
    void writeFailureKeepsTheFile();

    void clearing();
    void generatingMemoryData();
    void csvInTheWindows();

private:
    EditorWindow* openEditor();
    // Asks the main window each time instead of keeping a pointer, so it gives null while no
    // editor has been opened.
    EditorWindow* editor() const { return m_window->editor(); }
};

void TestEditor::init()
{
    QVERIFY(start());
    // Text formatted through the default QLocale must not vary with the machine: the readout
    // checks expect a decimal point, as in "Y= 50.0%". It is set before the main window is shown.
    QLocale::setDefault(QLocale::c());
    showMainWindow();
}

// QTest calls this after a failed check too, so a test that stopped halfway does not hand its
// window or a busy state on to the next one.
void TestEditor::cleanup()
{
    closeWindow();
    EndBusy();
}

EditorWindow* TestEditor::openEditor()
{
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    return Exposed(triggerEditor("wave.set"));
}

void TestEditor::opensThroughTheEditorMenu()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("wave.set"));
    const ScriptedDialogs::Call& call = m_dialogs->calls.last();
    QCOMPARE(call.kind, QStringLiteral("save"));
    QCOMPARE(call.title, QStringLiteral("Store Settings"));
    QCOMPARE(call.file.filter, QStringLiteral("Settings (*.set) |*.set"));
    // The same number as the 0x2006 that modeSwitch expects for a new construction file; both
    // dialogs ask for a name to save under.
    QCOMPARE(call.file.flags, 8198);
    QVERIFY(App().EditorOpen);
    QVERIFY(!e->isModal());
    // The file holds the state as it was stored for the editor.
    const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    // TableRows gives pairs of address and value. With all 4096 addresses present the position in
    // the list equals the address, and 5 % 200 - 100 is -95.
    QCOMPARE(rows.at(5), (QPair<int, int>{5, -95}));

    QStringList menus;
    for (const QAction* a : e->menuBar()->actions()) {
        menus << a->text();
    }
    QCOMPARE(menus, (QStringList{"&Memory", "&Signal", "&Import from KD290", "&Edit"}));
    QStringList items;
    for (const QAction* a : e->menuBar()->actions().at(2)->menu()->actions()) {
        items << a->text();
    }
    QCOMPARE(items, (QStringList{"Read Ch&A  and paste(over DDE)",
                                 "Read ChA  &multiple to the memory(over DDE)",
                                 "Read ChA  &fit to signal (over DDE)", "",
                                 "Read Ch&B and paste(over DDE)",
                                 "Read ChB  m&ultiple to the memory(over DDE)",
                                 "Read ChB  f&it to signal (over DDE)"}));
    QCOMPARE(e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->text(),
             QStringLiteral("&16K Signal "));
    QVERIFY(e->findChild<QAction*>(QStringLiteral("mnu4ksig"))->isChecked());
    QVERIFY(!e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->isChecked());
    QVERIFY(!e->findChild<QAction*>(QStringLiteral("mnuncon"))->isEnabled());
    QVERIFY(!e->findChild<QAction*>(QStringLiteral("mnulcon"))->isEnabled());

    QCOMPARE(e->editModeGroup()->checkedId(), 0);
    // The ids follow the order of the options. For the pens 0 sets points and lines, 1 deletes, 2
    // copies and 3 pastes; for the edit mode 0 is the memory and 1 the signal.
    QCOMPARE(e->penGroup()->checkedId(), 0);
    QVERIFY(!e->interpolationGroup()->button(0)->isEnabled());
    QCOMPARE(ShownEditorState().ViewStart, 1000);
    QCOMPARE(ShownEditorState().ViewEnd, 2000);
    QCOMPARE(ShownEditorState().LastIndex, 4095);
    QVERIFY(e->data1() != nullptr);
    QCOMPARE(e->data1()->recordCount(), 4096);

    QCOMPARE(e->picture1()->accessibleName(), QStringLiteral("Waveform overview"));
    QCOMPARE(e->picture2()->accessibleName(), QStringLiteral("Waveform canvas"));
    QCOMPARE(e->findChild<QWidget*>(QStringLiteral("Text1_0"))->accessibleName(),
             QStringLiteral("Address"));
    QCOMPARE(e->findChild<QWidget*>(QStringLiteral("Text1_1"))->accessibleName(),
             QStringLiteral("Value"));

    // A second "E&ditor" brings the open one forward and stores nothing.
    const int calls = static_cast<int>(m_dialogs->calls.size());
    m_window->findChild<QAction*>(QStringLiteral("mnueditor"))->trigger();
    QCOMPARE(m_dialogs->calls.size(), calls);
    QCOMPARE(editor(), e);
}

void TestEditor::cancelWritesNothing()
{
    // A recognisable name set beforehand shows that cancelling leaves the current settings file
    // name alone, and does not clear or replace it.
    App().SettingsFileName = QStringLiteral("before.set");
    m_window->findChild<QAction*>(QStringLiteral("mnueditor"))->trigger(); // nothing queued: Cancel
    QVERIFY(editor() == nullptr);
    QVERIFY(!App().EditorOpen);
    QCOMPARE(App().SettingsFileName, QStringLiteral("before.set"));
    // Looks for any settings file in the directory, so a file written under an unexpected name
    // would be found as well.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.set")}, QDir::Files), QStringList{});
}

// QTest finds this by its _data ending and runs closingStoresThePlacement once for each row, with
// init and cleanup around each run. The numbers are the state values expected in the stored
// placement.
void TestEditor::closingStoresThePlacement_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << 0;
    QTest::newRow("minimized") << 1;
    QTest::newRow("maximized") << 2;
}

void TestEditor::closingStoresThePlacement()
{
    QFETCH(int, state);
    // State, left, top, width and height, the last four in twips. It has to be set before opening,
    // as the editor takes its size from it. The values differ from those the window gets below, so
    // the checks can tell a kept placement from a newly stored one.
    App().EditorPlacement = EditorWindowPlacement{0, 1500, 750, 9000, 7000};
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // A twip is 1/1440 inch, so the pixel sizes depend on the screen. At 96 dpi a pixel is 15
    // twips, and 9000 twips make 600 pixels.
    const double dpi = e->screen()->logicalDotsPerInchX();
    QCOMPARE(e->size(), QSize(TwipsToPixels(9000, dpi), TwipsToPixels(7000, dpi)));
    e->move(TwipsToPixels(3000, dpi), TwipsToPixels(1200, dpi));
    e->resize(TwipsToPixels(10005, dpi), TwipsToPixels(8010, dpi));
    // The state changes after the move and the resize. The minimized and maximized cases therefore
    // also close with a normal geometry that differs from the stored one, and it must not get into
    // the placement.
    if (state == 1) {
        e->setWindowState(Qt::WindowMinimized);
    } else if (state == 2) {
        e->setWindowState(Qt::WindowMaximized);
    }
    // Closing takes the file, as edited, back into the program.
    {
        // A second connection changes the file while the editor has it open. The block ends before
        // the editor closes, so the query goes first and then the connection, and neither is still
        // on the file when the program reads it back.
        SqlDatabase db;
        QVERIFY(db.open(path("wave.set")));
        const QtSqlConnection qConnection(db.path());
        QSqlQuery q(qConnection.database());
        QVERIFY(q.exec(QStringLiteral("update ARB4 set value = 1234 where adr = 7")));
    }
    RecordingStandIn() = RecordingView{};
    // The QPointer turns null when the window is destroyed, which may happen only in a later turn
    // of the event loop; QTRY_VERIFY keeps that loop running while it waits. From the close on, e
    // must not be used.
    QPointer<EditorWindow> watched = e;
    e->close();
    QTRY_VERIFY(watched.isNull());
    QVERIFY(!App().EditorOpen);
    // Address 7 held 7 - 100 = -93 when the editor opened, so 1234 can only have come from the
    // changed file.
    QCOMPARE(App().Arb4Points[7], 1234);
    const EditorWindowPlacement& p = App().EditorPlacement;
    QCOMPARE(p.state, state);
    if (state == 0) {
        // The window knows whole pixels only, so the expected value takes the same way from twips
        // to pixels and back. At 96 dpi, 3000 twips are 200 pixels and return as 3000; on a screen
        // where the division leaves a remainder the result differs from the number asked for. The
        // cast gives both sides of the comparison one type.
        QCOMPARE(p.left, static_cast<std::int16_t>(PixelsToTwips(TwipsToPixels(3000, dpi), dpi)));
        QCOMPARE(p.top, static_cast<std::int16_t>(PixelsToTwips(TwipsToPixels(1200, dpi), dpi)));
        QCOMPARE(p.width, static_cast<std::int16_t>(PixelsToTwips(TwipsToPixels(10005, dpi), dpi)));
    } else {
        // Only the state; position and size keep what was stored.
        QCOMPARE(p.left, 1500);
        QCOMPARE(p.top, 750);
        QCOMPARE(p.width, 9000);
        QCOMPARE(p.height, 7000);
    }
}

void TestEditor::programEndClosesTheEditorFirst()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const double dpi = e->screen()->logicalDotsPerInchX();
    e->resize(TwipsToPixels(9900, dpi), TwipsToPixels(6600, dpi));
    m_dialogs->answers.push_back(MessageAnswer::Yes); // keep the default settings
    // Closing the main window writes the defaults file. The new editor width can only be in it if
    // the editor closed first and left its placement in the program state, which is the order this
    // test holds on to.
    m_window->close();
    StoredDefaults back;
    QFile def(QDir(m_dir->path()).filePath(QStringLiteral("5740.def")));
    QVERIFY(def.open(QIODevice::ReadOnly));
    QVERIFY(DecodeDefaults(def.readAll(), back).complete);
    QCOMPARE(back.editor.width,
             static_cast<std::int16_t>(PixelsToTwips(TwipsToPixels(9900, dpi), dpi)));
    QVERIFY(!App().EditorOpen);
}

void TestEditor::minimumSize()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const double dpi = e->screen()->logicalDotsPerInchX();
    // Far below the minimum in both directions. The window has to stop at 8000 by 6000 twips,
    // converted with the dpi of its screen.
    e->resize(100, 100);
    QCOMPARE(e->size(), QSize(TwipsToPixels(8000, dpi), TwipsToPixels(6000, dpi)));
    // Created after the first resize, so it sees just the requests and drawings of the second one.
    const RedrawWatch watch(e);
    e->resize(TwipsToPixels(9000, dpi), TwipsToPixels(7000, dpi));
    QVERIFY(watch.asked()); // a resize redraws at the next turn, once
    // Calling the timer's handler directly carries out the waiting redraw without depending on how
    // the event loop is timed. Other tests do the same after an action that only asks for a
    // redraw.
    e->Timer1_Timer();
    QVERIFY(!e->redrawRequested());
    QCOMPARE(watch.drawn(), 1);
    // The image counts device pixels, so it is the widget's size times the pixel ratio and has to
    // follow each resize.
    QCOMPARE(e->picture2()->image().size(), e->picture2()->size() * e->devicePixelRatio());
}

void TestEditor::modeSwitch()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QAbstractButton* signal = e->editModeGroup()->button(1);
    QAbstractButton* memory = e->editModeGroup()->button(0);

    // No construction file yet: "Yes" makes a new one with a new signal in both sizes.
    m_dialogs->calls.clear();
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    // Given without an ending; the checks below expect the program to have made it sig.con.
    m_dialogs->files.push_back(path("sig"));
    const RedrawWatch modeRedraw(e);
    // Clicks near the left edge, on the option's mark. Option buttons and check boxes react only
    // over the mark and the text, and the middle of a wide one can lie outside both.
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
    QCOMPARE(m_dialogs->calls.size(), 2);
    QCOMPARE(m_dialogs->calls.at(0).text, QStringLiteral("Do you want to create a new Signal?"));
    QCOMPARE(m_dialogs->calls.at(0).title, QStringLiteral("Arbitrary Editor"));
    QCOMPARE(m_dialogs->calls.at(1).kind, QStringLiteral("save"));
    QCOMPARE(m_dialogs->calls.at(1).title, QStringLiteral("New construction data"));
    QCOMPARE(m_dialogs->calls.at(1).file.filter, QStringLiteral("Settings (*.con) |*.con"));
    QCOMPARE(m_dialogs->calls.at(1).file.flags, 0x2006);
    QCOMPARE(App().ConstructionFileName, path("sig.con"));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (QList<QPair<int, int>>{{0, 0}, {4095, 0}}));
    // The 16K signal ends at 16384, one address beyond the last row of the 16K memory table, which
    // is 16383. The 4K signal and the 4K memory both end at 4095.
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB16")),
             (QList<QPair<int, int>>{{0, 0}, {16384, 0}}));
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("sig.con"));
    QVERIFY(e->editingSignal());
    QCOMPARE(e->data1()->recordCount(), 2);
    QVERIFY(!e->penGroup()->button(2)->isEnabled()); // no "Copy" in a signal
    QVERIFY(e->penGroup()->button(3)->isEnabled());
    QVERIFY(e->interpolationGroup()->button(1)->isEnabled());
    QVERIFY(modeRedraw.asked());

    // Back to the memory, and to the signal again: no more questions.
    QTest::mouseClick(memory, Qt::LeftButton, {}, QPoint(6, memory->height() / 2));
    QVERIFY(!e->editingSignal());
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("wave.set"));
    QCOMPARE(e->data1()->recordCount(), 4096);
    m_dialogs->calls.clear();
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
    // The construction file name is still known from the first switch, so nothing has to be asked.
    QVERIFY(m_dialogs->calls.isEmpty());
    QVERIFY(e->editingSignal());

    // "No" opens an existing construction file.
    App().ConstructionFileName.clear();
    // The name was just cleared, so the next switch to the signal has to ask again. It must be
    // gone before that click, as a known name skips the question.
    QTest::mouseClick(memory, Qt::LeftButton, {}, QPoint(6, memory->height() / 2));
    m_dialogs->answers.push_back(MessageAnswer::No);
    m_dialogs->files.push_back(path("sig.con"));
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
    QCOMPARE(m_dialogs->calls.last().kind, QStringLiteral("open"));
    QCOMPARE(m_dialogs->calls.last().title, QStringLiteral("Select construction data"));
    QCOMPARE(m_dialogs->calls.last().file.flags, 0x1804);
    QCOMPARE(App().ConstructionFileName, path("sig.con"));
    QVERIFY(e->editingSignal());

    // The size switch keeps the mode and shows the other signal of the same file.
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    QVERIFY(e->editingSignal());
    QCOMPARE(ShownEditorState().LastIndex, 16384);
    QCOMPARE(e->data1()->recordCount(), 2);
    e->data1()->moveFirst();
    e->data1()->moveNext();
    // The new signal consists of its two end points, so the second record is the one at the far
    // end.
    QCOMPARE(e->data1()->value(QStringLiteral("Adr")).toInt(), 16384);
}

void TestEditor::modeSwitchCancelled()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // Both answers lead to a file dialog, one for saving and one for opening. Nothing is queued
    // for it, so it counts as cancelled, and either way the editor has to fall back to the memory
    // completely.
    for (const MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        m_dialogs->answers.push_back(answer); // then the file dialog is cancelled
        QAbstractButton* signal = e->editModeGroup()->button(1);
        QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
        QCOMPARE(e->editModeGroup()->checkedId(), 0); // the options show what the editor does
        QVERIFY(!e->editingSignal());
        QVERIFY(App().ConstructionFileName.isEmpty());
        QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("wave.set"));
        QVERIFY(!IsBusy());
    }
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.con")}, QDir::Files), QStringList{});
}

void TestEditor::loadingAFileWhileOpen()
{
    // Another settings file, whose 4K memory is a ramp.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a / 2);
    }
    App().SettingsFileName = path("other.set");
    // Has to happen before openEditor, which fills the memory with the sawtooth again. From then
    // on the ramp exists only in other.set.
    QVERIFY(SaveProgramSettings());

    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("sig.con"));
    QAbstractButton* signal = e->editModeGroup()->button(1);
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
    QVERIFY(e->editingSignal());

    m_dialogs->files.push_back(path("other.set"));
    m_window->mnulset_Click();
    QVERIFY(!e->editingSignal());
    QCOMPARE(e->editModeGroup()->checkedId(), 0);
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("other.set"));
    e->Timer1_Timer();
    QCOMPARE(e->data1()->recordCount(), 4096);
    // The ramp gives 3000 / 2 = 1500, whereas the sawtooth would give -100. The loaded file has
    // therefore reached the program's own points as well as the editor.
    QCOMPARE(App().Arb4Points[3000], 1500);
}

void TestEditor::savingOverTheOpenFile()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // "&Save settings" replaces the file the editor has open by a new one.
    App().Arb4Points[10] = 555;
    m_dialogs->files.push_back(path("wave.set"));
    m_window->mnusset_Click();
    // Positions the record set on address 10, and value then reads from that current record. The
    // sawtooth value there was -90, so 555 must come from the new file.
    e->data1()->findFirst(e->data1()->fieldIndex(QStringLiteral("Adr")), 10);
    QCOMPARE(e->data1()->value(QStringLiteral("Value")).toInt(), 555);

    // Replaced behind the editor's back: noticed before the next read.
    App().Arb4Points[11] = 666;
    App().SettingsFileName = path("wave.set");
    // Writes the file directly, without the main window's menu handler used above, so the editor
    // gets no word of it from there.
    QVERIFY(SaveProgramSettings());
    QCoreApplication::sendEvent(e, new QEvent(QEvent::WindowActivate));
    e->mnu4ksig_Click(); // refreshes Data1
    e->data1()->findFirst(e->data1()->fieldIndex(QStringLiteral("Adr")), 11);
    QCOMPARE(e->data1()->value(QStringLiteral("Value")).toInt(), 666);
}

void TestEditor::drawsAtOnceWhenOpenedAndResized()
{
    // Fills and triggers by hand instead of through openEditor, so that nothing beyond the trigger
    // itself stands between opening and the checks.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    // A flat 16K memory at 1000 keeps the two curves apart. At address 1550 the 4K curve is at 50,
    // so a black pixel there or at 1000 tells which memory was drawn.
    App().Arb16Points.fill(1000);
    m_dialogs->files.push_back(path("wave.set"));
    m_window->findChild<QAction*>(QStringLiteral("mnueditor"))->trigger();
    EditorWindow* e = editor();
    QVERIFY(e != nullptr);
    // No event has been processed since the window was shown: it was drawn at once, and
    // nothing waits for the next turn.
    QVERIFY(!e->timer1().isActive());
    QVERIFY(!e->redrawRequested());
    EditorCanvas* strip = e->picture1();
    EditorCanvas* canvas = e->picture2();
    QCOMPARE(canvas->image().size(), canvas->size() * e->devicePixelRatio());
    QCOMPARE(PixelAt(canvas, QPointF(1550, 1550 % 200 - 100)), QColor(Qt::black));
    // The window starts at 1000 with a margin of 20 addresses, so 990 lies in the frame to the
    // left of the curve.
    QCOMPARE(PixelAt(canvas, QPointF(990, 0)), kMargin);
    // The whole drawing, as a redraw makes it.
    const QImage opened = canvas->image();
    const QImage openedStrip = strip->image();
    e->RedrawEditor();
    // Compares whole images. This needs a drawing that depends on nothing but the state and the
    // file, so that a repeated one agrees pixel for pixel.
    QCOMPARE(canvas->image(), opened);
    QCOMPARE(strip->image(), openedStrip);

    // The size switch draws the other memory at once as well.
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    QCOMPARE(ShownEditorState().LastIndex, 16384);
    QCOMPARE(PixelAt(canvas, QPointF(1500, 1000)), QColor(Qt::black));
    QVERIFY(PixelAt(canvas, QPointF(1550, 1550 % 200 - 100)) != QColor(Qt::black));
    const QImage switched = canvas->image();
    e->RedrawEditor();
    QCOMPARE(canvas->image(), switched);
}

void TestEditor::drawing()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* strip = e->picture1();
    EditorCanvas* canvas = e->picture2();
    // A reference to the live state, so the checks further down see each change without reading it
    // anew.
    const EditorState& ed = ShownEditorState();
    // The margins expected in this test fit a fiftieth of the window's width, rounded: 1000
    // addresses give 20, 40 give 0.8 and so 1, and 25 give exactly 0.5, which counts as 0.
    QCOMPARE(ed.ViewMargin, 20);
    // Backgrounds: the strip, the shown window on it, the canvas and its margin frame.
    QCOMPARE(strip->image().pixelColor(1, 1), kStrip);
    QCOMPARE(PixelAt(strip, QPointF(1500, 1500)), kCanvas);
    QCOMPARE(PixelAt(canvas, QPointF(1300, 1500)), kCanvas);
    QCOMPARE(PixelAt(canvas, QPointF(990, 0)), kMargin);
    // 2055 and -2055 are beyond the largest values, 2047 and -2047, so both points fall into the
    // frame above and below the curve's area.
    QCOMPARE(PixelAt(canvas, QPointF(1500, 2055)), kMargin);
    QCOMPARE(PixelAt(canvas, QPointF(1500, -2055)), kMargin);
    // The curve of the memory: address 1500 holds -100 + 100 = 0... a value of its ramp.
    QCOMPARE(PixelAt(canvas, QPointF(1550, 1550 % 200 - 100)), QColor(Qt::black));
    // The point arrays mirror the table.
    QCOMPARE(App().Arb4Points[5], -95);

    // The middle grid line is twice as wide as the others.
    const auto greyColumns = [&](int address) {
        // Looks along one row at value 1800, well above the curve, whose highest value is 99. Grey
        // pixels there belong to the grid.
        const int row = strip->imagePixel(QPointF(address, 1800)).y();
        int n = 0;
        for (int x = 0; x < strip->image().width(); ++x) {
            const QPoint p = strip->imagePixel(QPointF(address, 0));
            // Counts grid-coloured pixels up to 4 columns to either side of the address, enough
            // for the wide line and too few to reach the next one.
            if (std::abs(x - p.x()) <= 4 && strip->image().pixelColor(x, row) == kGrid) {
                ++n;
            }
        }
        return n;
    };
    // Compares a ratio and no fixed widths, so it holds for any device pixel ratio that scales
    // both lines alike.
    QCOMPARE(greyColumns(2047), 2 * greyColumns(511));

    // ViewMargin 1 and 0.
    ShownEditorState().ViewStart = 100;
    ShownEditorState().ViewEnd = 140;
    e->RedrawEditor();
    QCOMPARE(ed.ViewMargin, 1);
    ShownEditorState().ViewEnd = 125;
    e->RedrawEditor();
    QCOMPARE(ed.ViewMargin, 0);
    // With a margin of 0 the canvas begins at ViewStart itself.
    QCOMPARE(canvas->scale().left, 100.0);

    // With 4K, a window beyond its end comes back to 1000..2000.
    e->mnu16ksig_Click();
    QCOMPARE(ed.LastIndex, 16384);
    ShownEditorState().ViewStart = 9000;
    ShownEditorState().ViewEnd = 9500;
    e->RedrawEditor();
    QCOMPARE(ed.ViewStart, 9000);
    // The strip spans the whole memory whatever window is shown, so its width follows the size
    // switch.
    QCOMPARE(strip->scale().width, 16384.0);
    e->mnu4ksig_Click();
    QCOMPARE(ed.ViewStart, 1000);
    QCOMPARE(ed.ViewEnd, 2000);

    // "V. points": red dots on the memory's points in the window.
    auto* marker = e->findChild<QCheckBox*>(QStringLiteral("Marker"));
    const RedrawWatch markerRedraw(e);
    QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(6, marker->height() / 2));
    QVERIFY(markerRedraw.asked());
    e->Timer1_Timer();
    // The curve passes through (1500, 0) in black, so red here means that the dots are drawn over
    // it.
    QCOMPARE(PixelAt(canvas, QPointF(1500, 1500 % 200 - 100)), QColor(255, 0, 0));
    QVERIFY(!IsBusy());
}

void TestEditor::windowSelectionOnTheStrip()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* strip = e->picture1();
    const EditorState& ed = ShownEditorState();
    // Taken before the drag, at a height the curve does not reach, so that a difference later on
    // comes from the band alone.
    const QColor before = PixelAt(strip, QPointF(3000, 1800));

    // A drag of 41 addresses gives exactly the dragged range, at the release.
    PressOn(strip, QPointF(2900, 0));
    MoveOn(strip, QPointF(2920, 0), Qt::LeftButton);
    MoveOn(strip, QPointF(2941, 0), Qt::LeftButton);
    QVERIFY(PixelAt(strip, QPointF(2930, 1800)) != before); // the band shows
    // The window must not follow the mouse during the drag; it changes with the release.
    QCOMPARE(ed.ViewStart, 1000);
    const RedrawWatch zoomRedraw(e);
    ReleaseOn(strip, QPointF(2941, 0));
    QCOMPARE(ed.ViewStart, 2900);
    QCOMPARE(ed.ViewEnd, 2941);
    QVERIFY(zoomRedraw.asked());

    // A short drag at the right end: 40 addresses, moved left to end at 4095.
    PressOn(strip, QPointF(4085, 0));
    MoveOn(strip, QPointF(4094, 0), Qt::LeftButton);
    // The drag covers 9 addresses and is widened to 40. Starting at 4085 these would run to 4125,
    // so the whole window moves left to 4055..4095 and is not cut short.
    ReleaseOn(strip, QPointF(4094, 0));
    QCOMPARE(ed.ViewStart, 4055);
    QCOMPARE(ed.ViewEnd, 4095);
    e->Timer1_Timer();
    QCOMPARE(ed.ViewMargin, 1);
}

void TestEditor::crosshairAndReadouts()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    const QImage clean = canvas->image();
    MoveOn(canvas, QPointF(1400, 1000));
    QVERIFY(canvas->image() != clean);
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corint0"))->text(), QStringLiteral("X= 1400"));
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corint1"))->text(), QStringLiteral("Y= 1000"));
    // Moving on erases the old crosshair; back at the start the image is as before plus one
    // crosshair, and a redraw leaves none.
    MoveOn(canvas, QPointF(1600, -500));
    // Looks at a point of the old vertical line, at 1400, that the new crosshair at (1600, -500)
    // does not touch. It must show again what was under the line.
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel(QPointF(1400, 1500))),
             clean.pixelColor(canvas->imagePixel(QPointF(1400, 1500))));
    e->RedrawEditor();
    QCOMPARE(canvas->image(), clean);
    QVERIFY(ShownEditorState().CrosshairCleared);

    // Beyond the right end and in the top margin: ViewEnd, 2047 and 50.0 %.
    MoveOn(canvas, QPointF(2015, 2058));
    // The mouse is in the margin, past 2000 and above 2047. The readouts hold to the edge of the
    // window and of the value range, as a point can only be set inside them.
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corint0"))->text(), QStringLiteral("X= 2000"));
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corint1"))->text(), QStringLiteral("Y= 2047"));
    // The percentage counts the full range from -2047 to 2047 as 100, so the largest value reads
    // as 50. For the address, 2000 of the 4K memory is 48.8 %.
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corper1"))->text(), QStringLiteral("Y= 50.0%"));
    QCOMPARE(e->findChild<QLabel*>(QStringLiteral("corper0"))->text(), QStringLiteral("X= 48.8%"));
    // The same crosshair drawn twice is gone.
    MoveOn(canvas, QPointF(2000, 2047));
    e->RedrawEditor();
    const QImage again = canvas->image();
    // Inverting a pixel twice gives back its old colour, which is why a second identical line
    // removes the first without a redraw. Both lines must have the same ends, colour and width, or
    // some pixels would be inverted just once.
    canvas->setInverting(true);
    canvas->drawLine(QPointF(1500, 2047), QPointF(1500, -2047), Qt::blue, 1);
    canvas->drawLine(QPointF(1500, 2047), QPointF(1500, -2047), Qt::blue, 1);
    canvas->setInverting(false);
    QCOMPARE(canvas->image(), again);
}

void TestEditor::unreadableFile()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    m_dialogs->calls.clear();
    // Counts only the editor's own boxes about the waveform file, by title and start of text, so
    // other dialogs in the log do not disturb the numbers.
    const auto boxes = [this] {
        int n = 0;
        for (const ScriptedDialogs::Call& c : m_dialogs->calls) {
            n += c.title == u"Arbitrary Editor" && c.text.startsWith(u"The waveform file") ? 1 : 0;
        }
        return n;
    };
    QVERIFY(QFile::remove(path("wave.set")));
    // Both redraws fail to read the file, yet there may be only one box. Otherwise each resize or
    // timer turn would bring up another.
    e->RedrawEditor();
    e->RedrawEditor();
    QCOMPARE(boxes(), 1);
    QVERIFY(m_dialogs->calls.first().text.contains(QDir::toNativeSeparators(path("wave.set"))));
    // Near the top and halfway across there is plain background, which shows that the canvas was
    // still painted although no curve could be read.
    QCOMPARE(e->picture2()->image().pixelColor(e->picture2()->image().width() / 2, 5), kCanvas);
    QCOMPARE(e->picture1()->image().pixelColor(5, 5), kStrip);
    QVERIFY(!IsBusy());
    // A new action of the user's may report it again; the editor stays usable.
    e->mnu16ksig_Click();
    QCOMPARE(boxes(), 2);
    // The settings file is still missing, but the signal lives in a file of its own. Switching to
    // it has to work without another box.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("fresh.con"));
    QAbstractButton* signal = e->editModeGroup()->button(1);
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
    e->Timer1_Timer();
    QCOMPARE(boxes(), 2);
    QCOMPARE(e->picture2()->image().pixelColor(e->picture2()->imagePixel(QPointF(1500, 1000))),
             kCanvas);
}

namespace {
// Goes through a real click, so the editor's reaction to the choice runs too, such as falling back
// to "Copy" when there is nothing to paste.
void ChoosePen(EditorWindow* e, int pen)
{
    QAbstractButton* b = e->penGroup()->button(pen);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The file matters for the first switch of a test only. Later calls go back to the construction
// file the program already knows.
void SwitchToSignal(EditorWindow* e, ScriptedDialogs* dialogs, const QString& file)
{
    // Answers are queued just when the program will ask. Left over, they would be taken by the
    // next dialog in the test and spoil it.
    if (App().ConstructionFileName.isEmpty()) {
        dialogs->answers.push_back(MessageAnswer::Yes);
        dialogs->files.push_back(file);
    }
    QAbstractButton* signal = e->editModeGroup()->button(1);
    QTest::mouseClick(signal, Qt::LeftButton, {}, QPoint(6, signal->height() / 2));
}
} // namespace

void TestEditor::linesInTheMemory()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    // The straight line from (1100, 500) to (1200, -500) falls by 10 at each address: 490 at 1101,
    // 0 at 1150 and -500 at 1200.
    const auto lineValue = [](int a) {
        return static_cast<int>(std::nearbyint(500.0 + (a - 1100) * -1000.0 / 100.0));
    };
    // Left to right and right to left write the same values.
    for (const bool leftToRight : {true, false}) {
        ClickOn(canvas, leftToRight ? QPointF(1100, 500) : QPointF(1200, -500));
        QVERIFY(ShownEditorState().LinePending);
        MoveOn(canvas, QPointF(1150, 0)); // the figure follows the mouse
        ClickOn(canvas, leftToRight ? QPointF(1200, -500) : QPointF(1100, 500));
        QVERIFY(!ShownEditorState().LinePending);
        // Reads the file itself through a helper, not the editor's record set, so it proves that
        // the line was written.
        const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
        QCOMPARE(rows.size(), 4096);
        for (int a = 1100; a <= 1200; ++a) {
            QCOMPARE(ValueAt(rows, a), lineValue(a));
        }
        // The neighbours on both sides keep their sawtooth values, -1 at 1099 and -99 at 1201: the
        // line includes both ends and nothing beyond them.
        QCOMPARE(ValueAt(rows, 1099), 1099 % 200 - 100);
        QCOMPARE(ValueAt(rows, 1201), 1201 % 200 - 100);
        QCOMPARE(App().Arb4Points[1150], lineValue(1150)); // redrawn from the file
    }
    // Two clicks on one address write the first click's value; the margin above writes 2047.
    ClickOn(canvas, QPointF(1300.2, 300));
    // 1300.2 and 1300.4 are different points on the canvas but round to the same address.
    ClickOn(canvas, QPointF(1300.4, 700));
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 1300), 300);
    ClickOn(canvas, QPointF(1400, 2058));
    ClickOn(canvas, QPointF(1400, 2058));
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 1400), 2047);

    // In the 16K memory a line to 16384 ends at the table's last row, 16383.
    e->mnu16ksig_Click();
    ShownEditorState().ViewStart = 15384;
    ShownEditorState().ViewEnd = 16384;
    e->RedrawEditor();
    m_dialogs->calls.clear();
    ClickOn(canvas, QPointF(16000, 100));
    // 16384 can be clicked because the 16K window reaches up to LastIndex, but the memory table
    // has no such row. The line writes up to 16383, adds no row and raises no box.
    ClickOn(canvas, QPointF(16384, 100));
    const QList<QPair<int, int>> rows16 = TableRows(path("wave.set"), QStringLiteral("ARB16"));
    QCOMPARE(rows16.size(), 16384);
    QCOMPARE(rows16.last(), (QPair<int, int>{16383, 100}));
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestEditor::deleteAndSetPoints()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    ChoosePen(e, 1);
    // In the memory: 0 and LastIndex are ignored, elsewhere the value becomes 0.
    ShownEditorState().ViewStart = 0;
    // A click reaches only addresses on the canvas, so the window is moved to one end of the
    // memory and then to the other.
    ShownEditorState().ViewEnd = 1000;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(0, 0));
    ClickOn(canvas, QPointF(5, 0));
    ShownEditorState().ViewStart = 3095;
    ShownEditorState().ViewEnd = 4095;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(4095, 0));
    QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(ValueAt(rows, 0), -100);
    QCOMPARE(ValueAt(rows, 5), 0);
    // 4095 % 200 - 100 is -5: the last address was clicked and kept its value, just like address 0
    // with -100.
    QCOMPARE(ValueAt(rows, 4095), 4095 % 200 - 100);

    // In the signal: "Set Point/Line" adds a point where none was, "Delete" takes the
    // neighbour at 1 and LastIndex - 1.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    // The delete pen was chosen before; the switch to the signal has put the choice back to
    // setting points.
    QCOMPARE(e->penGroup()->checkedId(), 0);
    ShownEditorState().ViewStart = 0;
    ShownEditorState().ViewEnd = 1000;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(500, 1234));
    ClickOn(canvas, QPointF(500, -20)); // the same address again: its value changes
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (QList<QPair<int, int>>{{0, 0}, {500, -20}, {4095, 0}}));
    ChoosePen(e, 1);
    // There is no point at 1. The click removes the end point at 0 instead, and the one at 4094
    // below removes 4095, which leaves only 500.
    ClickOn(canvas, QPointF(1, 0));
    ShownEditorState().ViewStart = 3095;
    ShownEditorState().ViewEnd = 4095;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(4094, 0));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (QList<QPair<int, int>>{{500, -20}}));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB16")).size(), 2);
}

void TestEditor::copyAndPaste()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    // "Paste" with nothing copied selects "Copy".
    ChoosePen(e, 3);
    QCOMPARE(e->penGroup()->checkedId(), 2);
    // The pen works on the canvas, and the keyboard goes there.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(canvas));

    // Dragged from right to left: copied in reverse.
    PressOn(canvas, QPointF(1300, 0));
    MoveOn(canvas, QPointF(1250, 0), Qt::LeftButton);
    MoveOn(canvas, QPointF(1200, 0), Qt::LeftButton);
    const RedrawWatch copyRedraw(e);
    ReleaseOn(canvas, QPointF(1200, 0));
    // CopyStart is where the drag began, even if it is the larger address. CopyBuffer[k] then
    // holds the value at 1300 - k, and both ends count, so 100 addresses of distance make 101
    // values.
    QCOMPARE(ShownEditorCopy().CopyStart, 1300);
    QCOMPARE(ShownEditorCopy().CopyEnd, 1200);
    QCOMPARE(ShownEditorCopy().CopyBuffer[0], App().Arb4Points[1300]);
    QCOMPARE(ShownEditorCopy().CopyBuffer[100], App().Arb4Points[1200]);
    QVERIFY(copyRedraw.asked());
    e->Timer1_Timer();

    // The paste box is 100 addresses wide; 101 values are pasted.
    ChoosePen(e, 3);
    QCOMPARE(e->penGroup()->checkedId(), 3);
    // Taken after the redraw, so it holds neither the copy marking nor a paste box.
    const QImage before = canvas->image();
    PressOn(canvas, QPointF(1500, 0));
    MoveOn(canvas, QPointF(1500, 0), Qt::LeftButton);
    const auto changed = [&](double x) {
        const QPoint p = canvas->imagePixel(QPointF(x, 1700));
        return canvas->image().pixelColor(p) != before.pixelColor(p);
    };
    // The box reaches from 1500 to 1600. Points just inside both edges must differ from the
    // earlier image, and 1602 must not; the row at 1700 is clear of the curve.
    QVERIFY(changed(1510.5)); // (the crosshair stands at 1500)
    QVERIFY(changed(1599.5));
    QVERIFY(!changed(1602));
    ReleaseOn(canvas, QPointF(1500, 0));
    const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    for (int k = 0; k <= 100; ++k) {
        // The values arrive in drag order: 1500 gets that of 1300, which is 0, and 1600 gets that
        // of 1200, which is -100.
        QCOMPARE(ValueAt(rows, 1500 + k), (1300 - k) % 200 - 100);
    }
    QCOMPARE(ValueAt(rows, 1601), 1601 % 200 - 100);

    // In the signal the paste adds a construction point for each address.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    ChoosePen(e, 3);
    PressOn(canvas, QPointF(1000, 0));
    // Released without a move in between; the press alone is enough to fix the place.
    ReleaseOn(canvas, QPointF(1000, 0));
    const QList<QPair<int, int>> points = TableRows(path("sig.con"), QStringLiteral("ARB4"));
    QCOMPARE(points.size(), 2 + 101);
    // The point at address 0 is still first, so the pasted ones take the positions 1 to 101.
    QCOMPARE(points.at(1), (QPair<int, int>{1000, (1300 % 200) - 100}));
    QCOMPARE(points.at(101), (QPair<int, int>{1100, (1200 % 200) - 100}));
    // A redraw in between keeps the drag: the release pastes.
    PressOn(canvas, QPointF(2000, 0));
    MoveOn(canvas, QPointF(2000, 0), Qt::LeftButton);
    e->RedrawEditor();
    ReleaseOn(canvas, QPointF(2000, 0));
    // The 103 points so far and 101 new ones. 2000..2100 overlaps neither the first paste nor an
    // end point, so none replaces another.
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")).size(), 103 + 101);
}

void TestEditor::rightButtonMovesTheWindow()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    EditorState& ed = ShownEditorState();
    ed.ViewStart = 300;
    ed.ViewEnd = 1300;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(285, 0), Qt::RightButton); // outer part of the left margin
    // A click in the margin shifts the window by half its width, here 500.
    QCOMPARE(ed.ViewStart, 0);                         // 300 - 500, held at 0 with its width
    QCOMPARE(ed.ViewEnd, 1000);
    // The right margin now runs from 1000 to 1020. Under the scale of the former window 1015 would
    // have been well inside it, so this works only because the shift above redrew the canvas at
    // once.
    ClickOn(canvas, QPointF(1015, 0), Qt::RightButton);
    QCOMPARE(ed.ViewStart, 500);
    QCOMPARE(ed.ViewEnd, 1500);
    ed.ViewStart = 3000;
    ed.ViewEnd = 4000;
    e->RedrawEditor();
    ClickOn(canvas, QPointF(4015, 0), Qt::RightButton);
    // Half a width further would be 3500..4500. The window stops at 4095 and keeps its width of
    // 1000 addresses.
    QCOMPARE(ed.ViewStart, 3095);
    QCOMPARE(ed.ViewEnd, 4095);
    // Inside the window it gives up a pending line.
    ClickOn(canvas, QPointF(3500, 0));
    QVERIFY(ed.LinePending);
    ClickOn(canvas, QPointF(3600, 0), Qt::RightButton);
    QVERIFY(!ed.LinePending);
    QCOMPARE(ed.ViewStart, 3095);
    // In the signal it makes the construction point beside the mouse the current record.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    ClickOn(canvas, QPointF(4094, 0), Qt::RightButton);
    // The signal has points only at 0 and 4095, and 4095 is the one next to the click at 4094.
    QCOMPARE(e->data1()->value(QStringLiteral("Adr")).toInt(), 4095);
}

void TestEditor::pointEntry()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* address = e->findChild<QLineEdit*>(QStringLiteral("Text1_0"));
    auto* value = e->findChild<QLineEdit*>(QStringLiteral("Text1_1"));
    QCOMPARE(address->text(), QStringLiteral("0"));
    // Types as a user would, key by key, so the box's own handling of keys takes part. The old
    // text is selected and deleted first, or the new keys would be added to it.
    const auto type = [](QLineEdit* box, const QString& keys) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, keys);
    };
    type(address, QStringLiteral("1a2. 3-"));
    // Letters, dots and blanks are dropped while digits and the minus sign pass, the latter at any
    // place. Values are only checked with Enter.
    QCOMPARE(address->text(), QStringLiteral("123-"));
    type(address, QStringLiteral("5000"));
    QTest::keyClick(address, Qt::Key_Return);
    // Enter holds the address to 0..4095 and writes it back with a leading blank, then moves on to
    // the value box.
    QCOMPARE(address->text(), QStringLiteral(" 4095"));
    QCOMPARE(QApplication::focusWidget(), value);
    type(address, QStringLiteral("-3"));
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(address->text(), QStringLiteral(" 0"));

    type(address, QStringLiteral("77"));
    type(value, QStringLiteral("3000"));
    // Writes the point, with 3000 held to 2047, and returns to the address box, so that pairs can
    // be typed one after the other.
    QTest::keyClick(value, Qt::Key_Return);
    QCOMPARE(value->text(), QStringLiteral(" 2047"));
    QCOMPARE(QApplication::focusWidget(), address);
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 77), 2047);
    // An address beyond the memory: clamped into it, and written there.
    type(address, QStringLiteral("9999"));
    type(value, QStringLiteral("-12"));
    QTest::keyClick(value, Qt::Key_Return);
    QCOMPARE(address->text(), QStringLiteral(" 4095"));
    QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    QCOMPARE(ValueAt(rows, 4095), -12);

    // In the signal Enter deletes the point there, and sets one where there is none.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    type(address, QStringLiteral("4095"));
    // The value has no effect on this Enter, as there is a point at 4095 and it is deleted. It
    // stays in the box for the next entry.
    type(value, QStringLiteral("5"));
    QTest::keyClick(value, Qt::Key_Return);
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")), (QList<QPair<int, int>>{{0, 0}}));
    type(address, QStringLiteral("600"));
    // Only the address was typed anew, so the new point at 600 takes the 5 left in the value box.
    QTest::keyClick(value, Qt::Key_Return);
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (QList<QPair<int, int>>{{0, 0}, {600, 5}}));
}

void TestEditor::fitCopiedToSignal()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* fit = e->findChild<QPushButton*>(QStringLiteral("opFit"));
    // Nothing copied: no data change, "Copy" selected, no question.
    QTest::mouseClick(fit, Qt::LeftButton);
    QCOMPARE(e->penGroup()->checkedId(), 2);
    QVERIFY(m_dialogs->calls.size() == 1); // only the "Store Settings" dialog

    for (const bool mirrored : {false, true}) {
        // Fills the copy directly instead of dragging. Mirrored stands for a drag from right to
        // left: the start is the larger address, and the buffer holds the values in drag order.
        ShownEditorCopy().CopyStart = mirrored ? 1100 : 1000;
        ShownEditorCopy().CopyEnd = mirrored ? 1000 : 1100;
        for (int k = 0; k <= 100; ++k) {
            ShownEditorCopy().CopyBuffer[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(
                App().Arb4Points[static_cast<std::size_t>(mirrored ? 1100 - k : 1000 + k)]);
        }
        // Only the first pass has no construction file yet. The second one finds its name known
        // and must not ask.
        if (!mirrored) {
            m_dialogs->answers.push_back(MessageAnswer::Yes);
            m_dialogs->files.push_back(path("fit.con"));
        }
        QTest::mouseClick(fit, Qt::LeftButton);
        QVERIFY(e->editingSignal());
        QCOMPARE(e->penGroup()->checkedId(), 2);
        const QList<QPair<int, int>> rows = TableRows(path("fit.con"), QStringLiteral("ARB4"));
        // The fit replaces the signal: its 101 points include the new ones at 0 and 4095, and
        // nothing else is left of the old content.
        QCOMPARE(rows.size(), 101);
        for (int k = 0; k <= 100; ++k) {
            // The 100 steps of the copy are spread over the 4095 of the signal, 40.95 addresses
            // each: the first points come at 0, 41 (40.95) and 82 (81.9), the last at 4095.
            QCOMPARE(rows.at(k).first, static_cast<int>(std::nearbyint(k * 40.95)));
            QCOMPARE(rows.at(k).second, (mirrored ? 1100 - k : 1000 + k) % 200 - 100);
        }
        QCOMPARE(TableRows(path("fit.con"), QStringLiteral("ARB16")).size(), 2);
    }
}

void TestEditor::writeFailureKeepsTheFile()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    m_dialogs->calls.clear();
    const QString moved = path("moved.set");
    QVERIFY(QFile::rename(path("wave.set"), moved));
    // The first click only starts the line. The write comes with the second, and a single box
    // reports it although 101 values were due.
    ClickOn(canvas, QPointF(1100, 500));
    ClickOn(canvas, QPointF(1200, -500));
    QCOMPARE(m_dialogs->calls.size(), 1);
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Arbitrary Editor"));
    QVERIFY(m_dialogs->calls.first().text.contains(QDir::toNativeSeparators(path("wave.set"))));
    // The data in the renamed file is untouched: 1150 still has its sawtooth value of 50.
    QCOMPARE(ValueAt(TableRows(moved, QStringLiteral("ARB4")), 1150), 1150 % 200 - 100);
    QVERIFY(!IsBusy());
    // Back in place, the editor works on.
    QVERIFY(QFile::rename(moved, path("wave.set")));
    ChoosePen(e, 1);
    ClickOn(canvas, QPointF(1150, 0));
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 1150), 0);
}

void TestEditor::clearing()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* clear = e->findChild<QAction*>(QStringLiteral("mnudelete"));
    // Kept for comparison, as clearing the 4K memory must leave the 16K table in the same file as
    // it is.
    const QList<QPair<int, int>> arb16 = TableRows(path("wave.set"), QStringLiteral("ARB16"));
    // No changes nothing and shows no busy pointer.
    m_dialogs->calls.clear();
    clear->trigger();
    QCOMPARE(m_dialogs->calls.first().text,
             QStringLiteral("Are you sure to set all Values to zero?"));
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Arbitrary Editor"));
    QCOMPARE(m_dialogs->calls.first().buttons, MessageButtons::YesNo);
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB4")), 5), -95);
    QVERIFY(!IsBusy());
    // The 4K memory: 4096 zeros; the 16K memory untouched.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    clear->trigger();
    const QList<QPair<int, int>> arb4 = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(arb4.size(), 4096);
    QVERIFY(std::all_of(arb4.begin(), arb4.end(), [](const auto& r) { return r.second == 0; }));
    QCOMPARE(arb4.last().first, 4095);
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB16")), arb16);
    QCOMPARE(App().Arb4Points[5], 0);

    // The 16K signal: its two end points; the 4K signal untouched. The size switch in
    // "Edit signal" asks for no file.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    ChoosePen(e, 0);
    // Gives the 4K signal a third point, which shows later that clearing the 16K signal did not
    // touch it.
    ClickOn(e->picture2(), QPointF(1500, 700));
    m_dialogs->calls.clear();
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    QVERIFY(m_dialogs->calls.isEmpty());
    QVERIFY(e->editingSignal());
    ClickOn(e->picture2(), QPointF(1500, 300));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB16")).size(), 3);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    clear->trigger();
    // A cleared signal is not empty: it gets back the two end points of a new one, since without
    // points nothing can be generated from it.
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB16")),
             (QList<QPair<int, int>>{{0, 0}, {16384, 0}}));
    QCOMPARE(TableRows(path("sig.con"), QStringLiteral("ARB4")),
             (QList<QPair<int, int>>{{0, 0}, {1500, 700}, {4095, 0}}));
    // The editor's open record set must follow the rewritten table, down from 3 points to 2.
    QCOMPARE(e->data1()->recordCount(), 2);

    // A file that is gone: one box, and the editor goes on.
    QVERIFY(QFile::remove(path("sig.con")));
    m_dialogs->calls.clear();
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    clear->trigger();
    QVERIFY(m_dialogs->messageTexts().contains(
        QStringLiteral("The waveform file can not be written:\n") +
        QDir::toNativeSeparators(path("sig.con"))));
    QVERIFY(!IsBusy());
}

void TestEditor::generatingMemoryData()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    auto* generate = e->findChild<QAction*>(QStringLiteral("mnulinint"));
    // In "Edit memory" both ways reproduce the memory.
    const QList<QPair<int, int>> memory = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    // In this mode each address is itself a point to pass through, so generating has to give back
    // the same 4096 values.
    generate->trigger();
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), memory);

    // A signal through (0, 0), (1000, 2000), (4095, 0): linear, then spline.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    ChoosePen(e, 0);
    // Brings address 1000 from the edge of the window to its middle for the click.
    ShownEditorState().ViewStart = 500;
    ShownEditorState().ViewEnd = 1500;
    e->RedrawEditor();
    ClickOn(e->picture2(), QPointF(1000, 2000));
    generate->trigger();
    QVERIFY(!e->editingSignal()); // it shows the memory it made
    QCOMPARE(e->editModeGroup()->checkedId(), 0);
    QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    QCOMPARE(ValueAt(rows, 500), 1000);
    QCOMPARE(ValueAt(rows, 1000), 2000);
    // Linear pieces: 500 is halfway up to 2000 and gives 1000. The second piece falls 2000 over
    // 3095 addresses, so 1000 addresses after the peak it is down by 646.2, and 1353.8 rounds to
    // 1354.
    QCOMPARE(ValueAt(rows, 2000), static_cast<int>(std::nearbyint(2000.0 - 1000 * 2000.0 / 3095)));

    // Generating has switched to the memory, so the signal must be chosen again before the second
    // run.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    QTest::mouseClick(e->interpolationGroup()->button(1), Qt::LeftButton, {},
                      QPoint(6, e->interpolationGroup()->button(1)->height() / 2));
    generate->trigger();
    rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    QList<int> held;
    for (const auto& [adr, value] : rows) {
        if (value == 2047) {
            held << adr;
        }
    }
    // The spline swings above the middle point, and what exceeds the range is held to 2047.
    // Addresses in the table are distinct, so a count equal to last minus first plus one, here
    // 1632, proves that the held stretch has no gaps.
    QCOMPARE(held.first(), 1036);
    QCOMPARE(held.last(), 2667);
    QCOMPARE(held.size(), 2667 - 1036 + 1);
    QCOMPARE(App().Arb4Points[1500], 2047);

    // The 16K memory table holds exactly 0..16383 after a rewrite.
    e->findChild<QAction*>(QStringLiteral("mnu16ksig"))->trigger();
    generate->trigger();
    const QList<QPair<int, int>> arb16 = TableRows(path("wave.set"), QStringLiteral("ARB16"));
    QCOMPARE(arb16.size(), 16384);
    QCOMPARE(arb16.first().first, 0);
    QCOMPARE(arb16.last().first, 16383);

    // A signal without points generates nothing and says so.
    SwitchToSignal(e, m_dialogs, path("sig.con"));
    {
        // Empties the table through a connection of its own, as the editor offers only a clear
        // that puts the end points back. The block closes it before the editor reads the file
        // again.
        SqlDatabase db;
        QVERIFY(db.open(path("sig.con")));
        const QtSqlConnection qConnection(db.path());
        QSqlQuery q(qConnection.database());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM ARB16")));
    }
    m_dialogs->calls.clear();
    generate->trigger();
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Arbitrary Editor")), 1);
    // The memory generated before is still there in full; it must not be emptied first and then
    // found to have no source.
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB16")), arb16);
}

void TestEditor::csvInTheWindows()
{
    // The main window: into the program's 4K memory, errors in a box, held values hinted.
    QFile csv(path("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // A heading line, a normal row and one above the range, so one import covers skipping, taking
    // over and holding: 5000 becomes 2047.
    csv.write("address,value\n3,100\n4,5000\n");
    csv.close();
    m_dialogs->files.push_back(path("in.csv"));
    m_window->findChild<QAction*>(QStringLiteral("mnuImportCsv4"))->trigger();
    QCOMPARE(App().Arb4Points[3], 100);
    QCOMPARE(App().Arb4Points[4], 2047);
    QCOMPARE(App().Arb4Points[5], 0); // left out: kept
    QCOMPARE(Hint().text(), QStringLiteral("2 of 4096 values imported from in.csv; the other 4094 "
                                           "addresses kept their values; 1 value(s) held to "
                                           "-2047..+2047"));
    QFile bad(path("bad.csv"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("1,2\n1,3\n");
    bad.close();
    m_dialogs->files.push_back(path("bad.csv"));
    m_window->findChild<QAction*>(QStringLiteral("mnuImportCsv16"))->trigger();
    QCOMPARE(m_dialogs->calls.last().title, QStringLiteral("Import CSV"));
    QVERIFY(
        m_dialogs->calls.last().text.endsWith(QStringLiteral("line 2: address 1 appears twice")));
    m_dialogs->files.push_back(path("out"));
    m_window->findChild<QAction*>(QStringLiteral("mnuExportCsv4"))->trigger();
    QFile out(path("out.csv"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray written = out.readAll();
    QVERIFY(written.startsWith("address,value\n0,0\n"));
    // The heading and 4096 rows, each ended by a line feed.
    QCOMPARE(written.count('\n'), 4097);

    // The editor: into the memory of the settings file it edits, and redrawn.
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    m_dialogs->files.push_back(path("in.csv"));
    e->findChild<QAction*>(QStringLiteral("mnuImportCsv"))->trigger();
    const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    // openEditor has filled the memory anew, so these addresses held -97 and -96 before. The
    // values can only come from the editor's own import, and address 6 keeps its -94.
    QCOMPARE(ValueAt(rows, 3), 100);
    QCOMPARE(ValueAt(rows, 4), 2047);
    QCOMPARE(ValueAt(rows, 6), 6 % 200 - 100);
    m_dialogs->files.push_back(path("again.csv"));
    e->findChild<QAction*>(QStringLiteral("mnuExportCsv"))->trigger();
    QFile again(path("again.csv"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The leading line feed ties the match to a whole row; without it, address 14 or 24 would
    // match as well.
    QVERIFY(again.readAll().contains("\n4,2047\n"));
}

// Supplies the main function with a QApplication for the widgets. The class with Q_OBJECT is
// declared in a source file, so its generated code has to be included after it.
QTEST_MAIN(TestEditor)
#include "test_editor.moc"
