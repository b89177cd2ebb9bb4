// SPDX-License-Identifier: MIT
// The editor when its file fails it or changes under it: a memory read that the file cannot
// take stays in the program and goes into the file later; undo after another program changed
// or replaced the file says so; a save of the edited file keeps its histories; a line that
// could not be written leaves the canvas showing the file. Real files, real widgets, input
// through the windows.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_steps.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/waveform_table.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using Rows = QList<QPair<int, int>>;

namespace {
const QString kArb4 = QStringLiteral("ARB4");
const QString kArb16 = QStringLiteral("ARB16");
const QString kHistoryEnded =
    QStringLiteral("The waveform file was changed outside the editor; its undo history ended");

void MoveOverCanvas(EditorCanvas* canvas, QPointF user)
{
    QTest::mouseMove(canvas->window()->windowHandle(), InWindow(canvas, CanvasPixel(canvas, user)));
}

// Another program holding the file in an exclusive transaction while the object lives.
class FileLock
{
public:
    explicit FileLock(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        m_locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_locked; }
    void release()
    {
        if (!QSqlDatabase::contains(kName)) {
            return;
        }
        {
            QSqlDatabase db = QSqlDatabase::database(kName);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
        m_locked = false;
    }

private:
    static inline const QString kName = QStringLiteral("locker");
    bool m_locked = false;
};

bool AllZero(const Rows& rows)
{
    return !rows.isEmpty() &&
           std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.second == 0; });
}

bool ZerosInProgram()
{
    const auto& points = App().Arb4Points;
    return std::all_of(points.begin(), points.begin() + kArb4StoredPoints,
                       [](int v) { return v == 0; });
}

// The pattern the tests start with, as init() puts it into the program.
int Pattern4(int a)
{
    return a % 200 - 100;
}

bool Uniform(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}
} // namespace

class TestEditorFileFaults : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readKeptWhileTheFileIsLocked();
    void readKeptWhileTheFileIsAway();
    void undoAfterTheFileWasReplaced();
    void undoAfterOtherRowsChanged();
    void saveKeepsTheHistories();
    void failedLineShowsTheFile();
    void loadWithARefusedTableShowsTheProgramsMemory();
    void importInTheMainWindowEndsTheEditsMessage();

private:
    EditorWindow* openEditor();
    bool connectInstrument();
    static QAction* action(QObject* owner, const char* name)
    {
        return owner->findChild<QAction*>(QString::fromLatin1(name));
    }
    static QLineEdit* box(EditorWindow* e, int index)
    {
        return e->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(index));
    }
    static QString guidance(EditorWindow* e)
    {
        return e->findChild<QLabel*>(QStringLiteral("guidance"))->text();
    }
    static bool activate(QWidget* w)
    {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    static void undo(EditorWindow* e)
    {
        QTest::keyClick(e->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    }
    static void redo(EditorWindow* e)
    {
        QTest::keyClick(e->windowHandle(), Qt::Key_Y, Qt::ControlModifier);
    }
    static bool curveAt(EditorWindow* e, QPointF user)
    {
        const EditorCanvas* c = e->picture2();
        return c->image().pixelColor(c->imagePixel(user)) == QColor(0, 0, 0);
    }
    QString file() const { return path("wave.set"); }
    QStringList boxes(const QString& part) const { return m_dialogs->messageTexts().filter(part); }

    SimFixture m_sim;
};

void TestEditorFileFaults::init()
{
    QVERIFY(start());
    QLocale::setDefault(QLocale::c());
    App().ReplyCharTimeout = 300ms;
    showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    App().SendDelayMs = 1;
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(Pattern4(a));
    }
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 300 - 150);
    }
}

void TestEditorFileFaults::cleanup()
{
    closeWindow();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

EditorWindow* TestEditorFileFaults::openEditor()
{
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    return e != nullptr && activate(e) ? e : nullptr;
}

bool TestEditorFileFaults::connectInstrument()
{
    // The virtual instrument's memory is all zeros; the file's is the pattern.
    if (!m_sim.start(2)) {
        return false;
    }
    App().PortNumber = 2;
    App().BaudRate = 921600;
    ConnectInstrument();
    return App().Connected == 1;
}

void TestEditorFileFaults::readKeptWhileTheFileIsLocked()
{
    QVERIFY(connectInstrument());
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(curveAt(e, {1150.0, 1.0 * Pattern4(1150)}));
    const Rows before = TableRows(file(), kArb4);
    {
        FileLock lock(file());
        QVERIFY(lock.locked());
        action(m_window.get(), "mnuRdArb4")->trigger();
        QCOMPARE(App().Connected, 1);
        // The box says where the read is; nothing says the file holds it.
        QCOMPARE(boxes(QStringLiteral("is in the program but not in the waveform file")).size(), 1);
        QVERIFY(ZerosInProgram());
        // The editor shows the program's memory and says that the file does not hold it.
        QVERIFY(curveAt(e, {1150, 0}));
        QVERIFY(!curveAt(e, {1150.0, 1.0 * Pattern4(1150)}));
        QVERIFY(guidance(e).contains(QStringLiteral("does not hold")));
        e->RedrawEditor();
        QVERIFY(ZerosInProgram());
        QVERIFY(curveAt(e, {1150, 0}));
        lock.release();
    }
    QCOMPARE(TableRows(file(), kArb4), before);

    // The file free again: the editor writes the read when it next looks at the file.
    QVERIFY(activate(m_window.get()));
    QVERIFY(activate(e));
    QTRY_VERIFY(AllZero(TableRows(file(), kArb4)));
    QVERIFY(!guidance(e).contains(QStringLiteral("does not hold")));
    QVERIFY(ZerosInProgram());
    QCOMPARE(action(e, "mnuundo")->text(), QStringLiteral("&Undo Memory Update"));
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), before);
    QCOMPARE(App().Arb4Points[1150], Pattern4(1150));
    QCOMPARE(m_dialogs->messageTexts().size(), 1); // the one box of the read
}

void TestEditorFileFaults::readKeptWhileTheFileIsAway()
{
    QVERIFY(connectInstrument());
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(QFile::rename(file(), path("away.set")));
    action(m_window.get(), "mnuRdArb4")->trigger();
    QCOMPARE(boxes(QStringLiteral("is in the program but not in the waveform file")).size(), 1);
    QVERIFY(ZerosInProgram());
    QVERIFY(curveAt(e, {1150, 0}));
    QVERIFY(guidance(e).contains(QStringLiteral("does not hold")));
    QCOMPARE(boxes(QStringLiteral("can not be read")).size(), 0);

    // Back in place, the file takes the read when the editor closes; the program keeps it.
    QVERIFY(QFile::rename(path("away.set"), file()));
    e->close();
    QTRY_VERIFY(m_window->editor() == nullptr);
    QVERIFY(AllZero(TableRows(file(), kArb4)));
    QVERIFY(ZerosInProgram());

    // Still away when the editor closes: the program keeps the read all the same.
    App().Arb4Points.fill(5);
    e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(QFile::rename(file(), path("away.set")));
    action(m_window.get(), "mnuRdArb4")->trigger();
    e->close();
    QTRY_VERIFY(m_window->editor() == nullptr);
    QVERIFY(ZerosInProgram());
}

void TestEditorFileFaults::undoAfterTheFileWasReplaced()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    QVERIFY(QFile::copy(file(), path("other.set")));
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, 700});
    QVERIFY(curveAt(e, {1200, 700}));
    QVERIFY(action(e, "mnuundo")->isEnabled());

    // Another program moves its own file over the edited one.
    QVERIFY(QFile::remove(file()));
    QVERIFY(QFile::rename(path("other.set"), file()));
    const Rows replaced = TableRows(file(), kArb4);
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), replaced);
    QCOMPARE(e->statusBar()->currentMessage(), kHistoryEnded);
    QVERIFY(!action(e, "mnuundo")->isEnabled());
    // The canvas shows the file: the line is not in it.
    QVERIFY(!curveAt(e, {1200, 700}));
    QVERIFY(curveAt(e, {1150.0, 1.0 * Pattern4(1150)}));
    QCOMPARE(App().Arb4Points[1200], Pattern4(1200));
}

void TestEditorFileFaults::undoAfterOtherRowsChanged()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, 700});
    // Another program changes a row that no step touched.
    QVERIFY(Exec(file(), {QStringLiteral("UPDATE ARB4 SET Value = 1500 WHERE Adr = 1700")}));
    const Rows outside = TableRows(file(), kArb4);
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), outside);
    QCOMPARE(e->statusBar()->currentMessage(), kHistoryEnded);
    QVERIFY(!action(e, "mnuundo")->isEnabled());
    QVERIFY(!action(e, "mnuredo")->isEnabled());
    QVERIFY(curveAt(e, {1700, 1500}));
    QCOMPARE(App().Arb4Points[1700], 1500);

    // An edit after a change outside ends the history before it: it says so, and its own
    // step is the only one.
    Type(box(e, 0), QStringLiteral("1800"));
    Type(box(e, 1), QStringLiteral("9"));
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("Point 1800 set to 9"));
    QVERIFY(Exec(file(), {QStringLiteral("UPDATE ARB4 SET Value = 1400 WHERE Adr = 1700")}));
    Type(box(e, 0), QStringLiteral("1900"));
    Type(box(e, 1), QStringLiteral("8"));
    QCOMPARE(e->statusBar()->currentMessage(),
             kHistoryEnded + QStringLiteral(". Point 1900 set to 8"));
    QCOMPARE(action(e, "mnuundo")->text(), QStringLiteral("&Undo Set Point"));
    undo(e);
    QVERIFY(!action(e, "mnuundo")->isEnabled());
    const Rows now = TableRows(file(), kArb4);
    QCOMPARE(ValueAt(now, 1900), Pattern4(1900));
    QCOMPARE(ValueAt(now, 1800), 9);
    QCOMPARE(ValueAt(now, 1700), 1400);
}

void TestEditorFileFaults::saveKeepsTheHistories()
{
    QVERIFY(connectInstrument());
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const Rows before4 = TableRows(file(), kArb4);
    const Rows before16 = TableRows(file(), kArb16);
    action(e, "mnu16ksig")->trigger();
    Type(box(e, 0), QStringLiteral("1500"));
    Type(box(e, 1), QStringLiteral("-77"));
    action(e, "mnu4ksig")->trigger();
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, 700});
    const Rows line4 = TableRows(file(), kArb4);

    // "Save settings" under the same name: the file is a new one, its tables as they were.
    const QString identity = FileIdentity(file());
    m_dialogs->files.push_back(file());
    action(m_window.get(), "mnusset")->trigger();
    QVERIFY(FileIdentity(file()) != identity);
    QCOMPARE(TableRows(file(), kArb4), line4);
    QVERIFY(activate(e));
    QCOMPARE(action(e, "mnuundo")->text(), QStringLiteral("&Undo Line"));
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), before4);
    redo(e);
    QCOMPARE(TableRows(file(), kArb4), line4);
    action(e, "mnu16ksig")->trigger();
    QCOMPARE(action(e, "mnuundo")->text(), QStringLiteral("&Undo Set Point"));
    undo(e);
    QCOMPARE(TableRows(file(), kArb16), before16);
    action(e, "mnu4ksig")->trigger();

    // A read the locked file could not take goes into the file with the save, as a step.
    {
        FileLock lock(file());
        QVERIFY(lock.locked());
        action(m_window.get(), "mnuRdArb4")->trigger();
        QCOMPARE(boxes(QStringLiteral("is in the program but not in the waveform file")).size(), 1);
    }
    // (A save waits for a file another program holds locked, then refuses: it comes after.)
    m_dialogs->files.push_back(file());
    action(m_window.get(), "mnusset")->trigger();
    QVERIFY(AllZero(TableRows(file(), kArb4)));
    QVERIFY(!guidance(e).contains(QStringLiteral("does not hold")));
    QVERIFY(activate(e));
    QCOMPARE(action(e, "mnuundo")->text(), QStringLiteral("&Undo Memory Update"));
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), line4);
    undo(e);
    QCOMPARE(TableRows(file(), kArb4), before4);
}

void TestEditorFileFaults::failedLineShowsTheFile()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorCanvas* canvas = e->picture2();
    ClickCanvas(canvas, {1100, 700});
    MoveOverCanvas(canvas, {1250, 1200});
    MoveOverCanvas(canvas, {1300, 1400});
    QVERIFY(QFile::rename(file(), path("away.set")));
    ClickCanvas(canvas, {1300, 1400});
    QCOMPARE(boxes(QStringLiteral("The waveform file can not be written")).size(), 1);
    QCOMPARE(boxes(QStringLiteral("can not be read")).size(), 0);
    // No file to show: nothing drawn, neither the curve nor the line's figure, through moves
    // and the timer's redraws.
    const auto figureGone = [e] {
        const EditorCanvas* c = e->picture2();
        return c->image().pixelColor(c->imagePixel({1200, 1050})) == c->background() &&
               Uniform(e->picture1()->image(), e->picture1()->background());
    };
    QVERIFY(figureGone());
    MoveOverCanvas(canvas, {1500, -1500});
    e->requestRedraw();
    QTRY_VERIFY(!e->redrawRequested());
    MoveOverCanvas(canvas, {1600, -1400});
    QVERIFY(figureGone());

    // Back in place: the canvas shows the file, without the line.
    QVERIFY(QFile::rename(path("away.set"), file()));
    e->requestRedraw();
    QTRY_VERIFY(!e->redrawRequested());
    QVERIFY(curveAt(e, {1150.0, 1.0 * Pattern4(1150)}));
    QVERIFY(!curveAt(e, {1200, 1050}));
    QVERIFY(!action(e, "mnuundo")->isEnabled());
}

void TestEditorFileFaults::loadWithARefusedTableShowsTheProgramsMemory()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    Type(box(e, 0), QStringLiteral("1800"));
    Type(box(e, 1), QStringLiteral("9"));
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("Point 1800 set to 9"));
    // Another settings file whose 4K table has a row that is no point.
    const QString other = path("other.set");
    QVERIFY(QFile::copy(file(), other));
    QVERIFY(Exec(other, {QStringLiteral("update ARB4 set Value = 1000"),
                         QStringLiteral("update ARB4 set Value = 'abc' where Adr = 5")}));
    m_dialogs->files.push_back(other);
    action(m_window.get(), "mnulset")->trigger();
    QVERIFY(Hint().text().startsWith(QStringLiteral("Not loaded: ARB4 row 6 is not a point")));
    e->RedrawEditor();
    // The program kept its 4K memory, and the editor shows that one, not the refused table:
    // a redraw does not take the table into the program, with its bad row as 0.
    QCOMPARE(App().Arb4Points[1150], Pattern4(1150));
    QCOMPARE(App().Arb4Points[5], Pattern4(5));
    QCOMPARE(App().Arb4Points[1800], 9);
    QVERIFY(curveAt(e, {1150.0, 1.0 * Pattern4(1150)}));
    QVERIFY(guidance(e).contains(QStringLiteral("does not hold")));
    QVERIFY(e->statusBar()->currentMessage().isEmpty()); // the note is not hidden
    // Nothing is written over the loaded file before the user's next step.
    QCOMPARE(ValueAt(TableRows(other, kArb4), 1150), 1000);
}

void TestEditorFileFaults::importInTheMainWindowEndsTheEditsMessage()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    Type(box(e, 0), QStringLiteral("1800"));
    Type(box(e, 1), QStringLiteral("9"));
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("Point 1800 set to 9"));
    // "Import 4K CSV..." of the main window replaces the memory the editor shows: the
    // status line no longer says what the last edit did to it.
    const QString csv = path("three.csv");
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("100\n200\n300\n") > 0);
    f.close();
    m_dialogs->files.push_back(csv);
    action(m_window.get(), "mnuImportCsv4")->trigger();
    QCOMPARE(App().Arb4Points[2], 300);
    QVERIFY(e->statusBar()->currentMessage().isEmpty());
}

QTEST_MAIN(TestEditorFileFaults)
#include "test_editor_file_faults.moc"
