// SPDX-License-Identifier: MIT
// The editor and the files it edits: saving under another name, a failed store, a failed
// fit, and what closing the editor takes back into the program. Input goes through the
// windows, as the window system delivers it.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "storage/settings_database.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using Rows = QList<QPair<int, int>>;

namespace {
constexpr int kFullDiskBytes = 32 * 1024; // room for an empty settings file, not its rows

// The event goes to the top-level window and Qt picks the widget under that position. A widget
// that is covered, or whose window has no native handle yet, does not get the click.
void Click(QWidget* w)
{
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {},
                      InWindow(w, w->rect().center()));
}

// A click at the canvas pixel nearest to a user point; returns the user point it stands for.
QPointF ClickCanvas(EditorCanvas* canvas, QPointF user)
{
    // One pixel can stand for several user units, so the point hit may differ from the one asked
    // for. Tests must compare with the returned point.
    const QPoint pixel = CanvasPixel(canvas, user);
    QTest::mouseClick(canvas->window()->windowHandle(), Qt::LeftButton, {},
                      InWindow(canvas, pixel));
    return canvas->userAt(QPointF(pixel));
}

// Clicks into the box, selects what it holds, types over it and confirms with Enter.
void Type(QLineEdit* box, const QString& text)
{
    // The click gives the box the focus. The keys below go to the window, which passes them to the
    // widget that holds the focus.
    Click(box);
    QWindow* window = box->window()->windowHandle();
    // Selecting the old text makes the first typed key replace it; without this the new digits
    // would be inserted into the old number.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTest::keyClick(window, Qt::Key_Return);
}

// Rounds to the nearest integer, and in the default rounding mode a half goes to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

// A file size limit for the life of the object: the disk is full.
class FullDisk
{
public:
    FullDisk()
    {
        // Going over the limit raises SIGXFSZ, which would end the test program. With the signal
        // ignored, the write fails with an error instead, as it would on a full disk. The signal
        // stays ignored after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        // Just the soft limit is lowered. The hard limit keeps its old value, so the destructor
        // may raise the soft one again without special rights. The limit holds for the whole
        // process: a write that would take a file beyond 32 * 1024 = 32768 bytes fails.
        small.rlim_cur = kFullDiskBytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    // The limits found by the constructor, kept so that the destructor can put them back.
    rlimit m_saved{};
};
} // namespace

// Each test opens the editor from the main window, works on it through window events and menu
// actions, and then compares three places: the point memory in App(), the rows in the settings
// file and the texts of the dialogs. Dialogs are scripted, so a file name or an answer has to be
// queued before the action that asks for it. QtTest runs init() before and cleanup() after each
// test, so a test starts with a fresh window and known point memories.
class TestEditorFiles : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveUnderAnotherNameMovesTheEditor();
    void failedStoreOpensNoEditor();
    void failedSaveLeavesTheEditorOnItsFile();
    void failedFitKeepsTheMemoryFile();
    void closingKeepsWhatTheMainWindowChanged();
    void memoryReadWhileTheEditorIsOpen();
    void csvCommandsRefuseAFifo_data();
    void csvCommandsRefuseAFifo();

private:
    // Returns null when the editor does not open or does not become active. QVERIFY can not be
    // used inside, because it leaves the function with a plain return; the caller has to check the
    // pointer.
    EditorWindow* openEditor(const char* name);
    // Asks the main window afresh at each call, so a test can close the editor and wait for this
    // to become null. A pointer taken earlier does not show that.
    EditorWindow* editor() const { return m_window->editor(); }
    // Finds the action by object name among the owner's children, at any depth. The result is null
    // for an unknown name, and the callers use it without a check.
    QAction* action(QObject* owner, const char* name) const
    {
        return owner->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Index 0 is the address box and index 1 the value box.
    static QLineEdit* box(EditorWindow* e, int index)
    {
        return e->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(index));
    }
    static void choosePen(EditorWindow* e, int pen) { Click(e->penGroup()->button(pen)); }

    SimFixture m_sim;
};

void TestEditorFiles::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    App().ReplyCharTimeout = 300ms;
    showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    App().SendDelayMs = 1; // the window's load set the default
    // A sawtooth from -100 to 99 that repeats after 200 addresses. Address 1150 holds 1150 % 200 -
    // 100 = 50, which the test of the memory read looks for on the canvas.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    // Another period and height than in the 4K memory, so the two can not be mistaken for each
    // other. Address 5000 holds 5000 % 300 - 150 = 50, so a later 0 there shows that the memory
    // was cleared.
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 300 - 150);
    }
}

void TestEditorFiles::cleanup()
{
    // QtTest calls this after a failed test too. The window goes first, then the port it may have
    // been using, then the simulator at the other end. Ending the busy state last keeps an
    // interrupted test from passing it on to the next.
    closeWindow();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

EditorWindow* TestEditorFiles::openEditor(const char* name)
{
    EditorWindow* e = triggerEditor(name);
    if (e == nullptr) {
        return nullptr;
    }
    e->activateWindow();
    // Typed keys reach the editor only once its window is active, so the wait comes before any
    // test input.
    if (!QTest::qWaitForWindowActive(e)) {
        return nullptr;
    }
    e->RedrawEditor(); // the canvas gets its scale without waiting for the timer
    return e;
}

void TestEditorFiles::saveUnderAnotherNameMovesTheEditor()
{
    EditorWindow* e = openEditor("a.set");
    QVERIFY(e != nullptr);
    // Queued before the action, which takes it as the user's choice in the file dialog.
    m_dialogs->files.push_back(path("b.set"));
    action(m_window.get(), "mnusset")->trigger();
    QCOMPARE(App().SettingsFileName, path("b.set"));
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("b.set"));
    // Snapshots of the first file after the save. They show that the second file got the same
    // points, and at the end that the edits left the first one alone.
    const Rows a4 = TableRows(path("a.set"), QStringLiteral("ARB4"));
    const Rows a16 = TableRows(path("a.set"), QStringLiteral("ARB16"));
    QCOMPARE(TableRows(path("b.set"), QStringLiteral("ARB4")), a4);
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    EditorCanvas* canvas = e->picture2();

    // A line with the pen, flat at the height clicked.
    const QPointF from = ClickCanvas(canvas, QPointF(1100, 700));
    const QPointF to = ClickCanvas(canvas, QPointF(1200, 700));
    Rows b4 = TableRows(path("b.set"), QStringLiteral("ARB4"));
    // Both ends belong to the line. The two clicks aim at the same height and so hit the same
    // pixel row, which is why the height of the first click holds for the whole span.
    for (int a = Round(from.x()); a <= Round(to.x()); ++a) {
        QCOMPARE(ValueAt(b4, a), Round(from.y()));
    }
    // "Delete" sets a point to 0.
    choosePen(e, 1);
    const int deleted = Round(ClickCanvas(canvas, QPointF(1500, 0)).x());
    // A point typed into "Address" and "Value".
    Type(box(e, 0), QStringLiteral("1700"));
    // The value is written at the address entered before it, so the order of the two boxes
    // matters.
    Type(box(e, 1), QStringLiteral("321"));
    // A paste of eleven copied values.
    ShownEditorCopy().CopyStart = 0;
    // The end address is included: 0 to 10 are eleven values, the count filled in below. Setting
    // the copy directly saves a drag with the copy pen.
    ShownEditorCopy().CopyEnd = 10;
    std::fill_n(ShownEditorCopy().CopyBuffer.begin(), 11, std::int16_t{900});
    choosePen(e, 3);
    QWindow* window = e->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, InWindow(canvas, CanvasPixel(canvas, {1800, 0})));
    const QPoint target = CanvasPixel(canvas, {1810, 0});
    QTest::mouseMove(window, InWindow(canvas, target));
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(canvas, target));
    // A move without the button completes the paste. It goes 40 addresses further on purpose: the
    // paste has to stay where the button was released.
    QTest::mouseMove(window, InWindow(canvas, CanvasPixel(canvas, {1850, 0})));
    const int pasted = Round(canvas->userAt(QPointF(target)).x());

    // The rows read earlier are a snapshot from before these edits, so the file is read again.
    b4 = TableRows(path("b.set"), QStringLiteral("ARB4"));
    QCOMPARE(ValueAt(b4, deleted), 0);
    QCOMPARE(ValueAt(b4, 1700), 321);
    for (int a = pasted; a <= pasted + 10; ++a) {
        QCOMPARE(ValueAt(b4, a), 900);
    }
    // The point memory shows the paste before the next redraw.
    QCOMPARE(App().Arb4Points[static_cast<std::size_t>(pasted)], 900);

    // "Delete signal / memory" on the 16K memory.
    action(e, "mnu16ksig")->trigger();
    // The command asks before it clears a memory, and the answer has to be waiting when it does.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    action(e, "mnudelete")->trigger();
    const Rows b16 = TableRows(path("b.set"), QStringLiteral("ARB16"));
    QCOMPARE(b16.size(), 16384);
    QVERIFY(std::all_of(b16.begin(), b16.end(), [](const auto& r) { return r.second == 0; }));
    action(e, "mnu4ksig")->trigger();

    // a.set stays as it was saved.
    QCOMPARE(TableRows(path("a.set"), QStringLiteral("ARB4")), a4);
    QCOMPARE(TableRows(path("a.set"), QStringLiteral("ARB16")), a16);
    // No dialog complained about a file during any of these edits.
    QVERIFY(m_dialogs->messageTexts().filter(QStringLiteral("can not")).isEmpty());

    // Closing takes all of it into the program.
    e->close();
    // The main window may let go of the editor only when events are handled, so this waits. The
    // point memory is compared after that.
    QTRY_VERIFY(editor() == nullptr);
    QCOMPARE(App().Arb4Points[1700], 321);
    QCOMPARE(App().Arb4Points[static_cast<std::size_t>(deleted)], 0);
    QCOMPARE(App().Arb4Points[static_cast<std::size_t>(pasted + 10)], 900);
    QCOMPARE(App().Arb4Points[static_cast<std::size_t>(Round(from.x()))], Round(from.y()));
    QCOMPARE(App().Arb16Points[5000], 0);
}

// Stores an older file, changes the program's values, and lets the store for the editor fail over
// that file. Three things must hold afterwards: the program keeps its new values, the old file
// keeps its rows, and the current file name stays as it was.
void TestEditorFiles::failedStoreOpensNoEditor()
{
    // An older locked.set, with other parameters and another memory.
    Record().mFreq = 1234.0;
    App().SettingsFileName = path("locked.set");
    QVERIFY(SaveProgramSettings());
    const Rows old4 = TableRows(path("locked.set"), QStringLiteral("ARB4"));
    Record().mFreq = 4321.0;
    // The sawtooth gives 5 - 100 = -95 here, so 777 can not come from the older file. If that file
    // were loaded after the failed store, the check below would find -95.
    App().Arb4Points[5] = 777;
    App().SettingsFileName = path("earlier.set");

    m_dialogs->files.push_back(path("locked.set"));
    {
        // The limit covers just the action. The checks that follow, which open the file again, run
        // with the old limit back in place.
        const FullDisk full;
        action(m_window.get(), "mnueditor")->trigger();
    }
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 1);
    QVERIFY(editor() == nullptr);
    QVERIFY(!App().EditorOpen);
    QCOMPARE(Record().mFreq, 4321.0);
    QCOMPARE(App().Arb4Points[5], 777);
    QCOMPARE(App().SettingsFileName, path("earlier.set"));
    QCOMPARE(TableRows(path("locked.set"), QStringLiteral("ARB4")), old4);
    QVERIFY(!IsBusy());
}

// The editor is opened while there is still room, so just the second save fails. Title and file
// name must both stay with the first file, and later edits must go there.
void TestEditorFiles::failedSaveLeavesTheEditorOnItsFile()
{
    EditorWindow* e = openEditor("a.set");
    QVERIFY(e != nullptr);
    m_dialogs->files.push_back(path("b.set"));
    {
        const FullDisk full;
        action(m_window.get(), "mnusset")->trigger();
    }
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Save Settings")), 1);
    QCOMPARE(App().SettingsFileName, path("a.set"));
    QCOMPARE(e->windowTitle(), QStringLiteral("Arbitrary Editor    ") + path("a.set"));
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));
    // Runs the timer's slot by hand, so that its work is done before the file is read without
    // waiting for it to fire.
    e->Timer1_Timer();
    QCOMPARE(ValueAt(TableRows(path("a.set"), QStringLiteral("ARB4")), 1700), 321);
    QVERIFY(m_dialogs->messageTexts().filter(QStringLiteral("can not")).isEmpty());
}

void TestEditorFiles::failedFitKeepsTheMemoryFile()
{
    EditorWindow* e = openEditor("a.set");
    QVERIFY(e != nullptr);
    // The fit takes its target from this name, so no file name is queued for a dialog. The file
    // has to exist before it can be locked.
    App().ConstructionFileName = path("fit.con");
    QVERIFY(SaveProgramConstruction());
    const Rows construction = TableRows(path("fit.con"), QStringLiteral("ARB4"));
    ShownEditorCopy().CopyStart = 1000;
    ShownEditorCopy().CopyEnd = 1100;
    std::fill_n(ShownEditorCopy().CopyBuffer.begin(), 101, std::int16_t{55});

    // A second connection locks the construction file, as another process would, while
    // "Fit copied to signal" runs.
    {
        // A connection name of its own keeps this from replacing a connection the program has open
        // under another name.
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path("fit.con"));
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        // An exclusive transaction keeps other connections from writing to the file until it ends.
        // It is opened before the click and rolled back after it, so the fit meets the lock for
        // its whole run.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        Click(e->findChild<QPushButton*>(QStringLiteral("opFit")));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query has to let go of the connection before it is closed, and the database handle
        // has to leave its scope before removeDatabase() is called. Otherwise Qt warns that the
        // connection is still in use.
        lock = QSqlQuery();
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Arbitrary Editor")), 1);
    QVERIFY(m_dialogs->calls.last().text.contains(QDir::toNativeSeparators(path("fit.con"))));
    // A failed fit must not switch to the signal. If it did, the edits below would go to the
    // construction file.
    QVERIFY(!e->editingSignal());

    // The memory is edited in a.set, by the mouse and by typing, and fit.con keeps its points.
    choosePen(e, 1);
    const int deleted = Round(ClickCanvas(e->picture2(), QPointF(1500, 0)).x());
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));
    const Rows a4 = TableRows(path("a.set"), QStringLiteral("ARB4"));
    QCOMPARE(ValueAt(a4, deleted), 0);
    QCOMPARE(ValueAt(a4, 1700), 321);
    QCOMPARE(TableRows(path("fit.con"), QStringLiteral("ARB4")), construction);
    // Still the one message from the fit: the later edits raised no other.
    QCOMPARE(m_dialogs->messageCount(QStringLiteral("Arbitrary Editor")), 1);
}

// Changes made on both sides have to survive the close: a point from the editor, and a frequency
// and a 16K memory from the main window. Taking the whole file back over the program's values, or
// none of it, would lose one side.
void TestEditorFiles::closingKeepsWhatTheMainWindowChanged()
{
    EditorWindow* e = openEditor("wave.set");
    QVERIFY(e != nullptr);
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));

    // Meanwhile in the main window: another frequency, and a 16K memory from a CSV file.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* frequency = m_window->findChild<QLineEdit*>(QStringLiteral("Text1"));
    Type(frequency, QStringLiteral("2500"));
    // Read back from the program and not assumed to be 2500, since what counts later is that
    // closing the editor does not change it.
    const double typed = Record().mFreq;
    QVERIFY(typed != 1000.0);
    const QString shown = frequency->text();
    QFile csv(path("in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // Two addresses are given, one near the start and the last of the 16384. The sawtooth holds
    // -147 and 33 there, so 100 and -7 can come only from this file.
    csv.write("address,value\n3,100\n16383,-7\n");
    csv.close();
    m_dialogs->files.push_back(path("in.csv"));
    m_window->importCsv(false);
    QCOMPARE(ValueAt(TableRows(path("wave.set"), QStringLiteral("ARB16")), 16383), -7);

    e->close();
    QTRY_VERIFY(editor() == nullptr);
    QCOMPARE(Record().mFreq, typed);
    QCOMPARE(frequency->text(), shown);
    QCOMPARE(App().Arb4Points[1700], 321);
    QCOMPARE(App().Arb16Points[3], 100);
    QCOMPARE(App().Arb16Points[16383], -7);
}

void TestEditorFiles::memoryReadWhileTheEditorIsOpen()
{
    // The simulator's number and the port number set below have to match for the connection to be
    // made.
    QVERIFY(m_sim.start(2));
    App().PortNumber = 2;
    App().BaudRate = 921600;
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    EditorWindow* e = openEditor("wave.set");
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    const QColor curve(0, 0, 0);
    // The curve passes through height 50 at address 1150 before the read, so this pixel has its
    // colour. After the read the same pixel has to lose it.
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel({1150, 50})), curve);

    // The editor redraws once in the middle of the read.
    bool redrawn = false;
    // Set up before the action, because trigger() does not return until the read is over. The
    // second function runs during the read, once the progress has reached 200.
    WhileRunning([this] { return m_window->progressBar()->value() >= 200; },
                 [&redrawn, e] {
                     e->requestRedraw();
                     // A failed check here leaves just this function. The flag then stays false,
                     // and the test fails after the read.
                     QTRY_VERIFY(!e->redrawRequested());
                     redrawn = true;
                 });
    action(m_window.get(), "mnuRdArb4")->trigger();
    QVERIFY(redrawn);
    QCOMPARE(App().Connected, 1);

    // The virtual instrument's memory is all zeros: so are the file and the canvas now.
    const auto zeros = [](const auto& points) {
        return std::all_of(points.begin(), points.begin() + 4096, [](int v) { return v == 0; });
    };
    const Rows rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    QVERIFY(std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.second == 0; }));
    QVERIFY(zeros(App().Arb4Points));
    QVERIFY(canvas->image().pixelColor(canvas->imagePixel({1150, 50})) != curve);
    QCOMPARE(canvas->image().pixelColor(canvas->imagePixel({1150, 0})), curve);
    // Another redraw must not bring the old curve back into the point memory.
    e->RedrawEditor();
    QVERIFY(zeros(App().Arb4Points));
    e->close();
    QTRY_VERIFY(editor() == nullptr);
    QVERIFY(zeros(App().Arb4Points));
}

// Each row runs the test once: the object name of the menu action, and the title its refusal must
// carry.
void TestEditorFiles::csvCommandsRefuseAFifo_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::newRow("Import CSV") << "mnuImportCsv"
                                << "Import CSV";
    QTest::newRow("Export CSV") << "mnuExportCsv"
                                << "Export CSV";
}

void TestEditorFiles::csvCommandsRefuseAFifo()
{
    // A FIFO would hold the window up until a program came to its other end.
    QFETCH(QString, action);
    QFETCH(QString, title);
    EditorWindow* e = openEditor("wave.set");
    QVERIFY(e != nullptr);
    const QString fifo = path("wave.csv");
    // The name ends like an ordinary CSV file, so only the kind of file can give it away.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QList<QPair<int, int>> before = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    // Opening the editor has already used dialogs. Clearing the record leaves just what the CSV
    // command shows.
    m_dialogs->calls.clear();
    m_dialogs->files.push_back(fifo);
    QElapsedTimer took;
    took.start();
    // The local variable made by QFETCH hides the method of the same name, hence the explicit
    // this.
    this->action(e, qPrintable(action))->trigger();
    // Catches a refusal that comes slowly. A command that really blocked would not get as far as
    // this line.
    QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(m_dialogs->messageTexts(),
             QStringList{fifo + QStringLiteral(": a FIFO, not a regular file")});
    QCOMPARE(m_dialogs->calls.last().title, title);
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), before);
    QVERIFY(!IsBusy());
}

QTEST_MAIN(TestEditorFiles)
#include "test_editor_files.moc"
