// SPDX-License-Identifier: MIT
// The editor's undo and redo: every kind of change undone to the file's rows as they were, to
// the byte, and redone; a mixed sequence there and back; one history for each file and table;
// the ends of a history; a failed write. Input goes through the windows, keys included.
#include "core/app_state.h"
#include "core/busy.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_canvas.h"
#include "editor/editor_window.h"
#include "editor_steps.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "waveshape/shapes.h"
#include "window_fixture.h"
#include "window_input.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {
// Case holds its table name by reference, so these names stay namespace constants that outlive the
// case list.
const QString kArb4 = QStringLiteral("ARB4");
const QString kArb16 = QStringLiteral("ARB16");

// Every row of the table by rowid, every field with its type and its exact bytes.
QStringList Dump(const QString& path, const QString& table)
{
    QStringList rows;
    {
        // The extra block destroys the query and the database handle before removeDatabase()
        // below. Qt requires that order, otherwise it warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "dump");
        db.setDatabaseName(path);
        // A file that can not be opened gives an empty list, not an error.
        if (db.open()) {
            QSqlQuery q(db);
            // The rowid is part of the dump, so an undo that puts a row back under another rowid
            // counts as a difference.
            q.exec(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(table));
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.record().count(); ++i) {
                    const QVariant v = q.value(i);
                    // Null is tested before the type, because a null field's QVariant can still
                    // carry a type and would then be written as an empty value of that type.
                    if (v.isNull()) {
                        fields << QStringLiteral("null");
                    } else if (v.typeId() == QMetaType::Double) {
                        // The double's 64 bits are written as 16 hex digits, so two values that
                        // print alike but differ in the last bit stay different. 1.0 becomes
                        // real:3ff0000000000000.
                        const double d = v.toDouble();
                        quint64 bits = 0;
                        std::memcpy(&bits, &d, sizeof bits);
                        fields << QStringLiteral("real:%1").arg(bits, 16, 16, QChar(u'0'));
                    } else if (v.typeId() == QMetaType::QByteArray) {
                        // Hex keeps zero bytes visible: the blob x'00ff' becomes blob:00ff, which
                        // can not be mistaken for a text.
                        fields << QStringLiteral("blob:") +
                                      QString::fromLatin1(v.toByteArray().toHex());
                    } else if (v.typeId() == QMetaType::QString) {
                        fields << QStringLiteral("text:") + v.toString();
                    } else {
                        fields << QStringLiteral("int:") + QString::number(v.toLongLong());
                    }
                }
                rows << fields.join(u'|');
            }
        }
    }
    // Frees the name "dump", so the next call can add its connection under the same name.
    QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    return rows;
}

} // namespace

// Each test builds a fresh directory and main window in init(), opens the editor, changes a file
// through clicks, keys and menu items, and compares Dump() of the file before and after. The undo
// and redo items' text and enabled state show where the history stands. writeSignalFile() runs
// before openEditor() in the tests that use a construction file.
class TestEditorUndo : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyStep_data();
    void everyStep();
    void mixedSequenceThereAndBack();
    void historiesAcrossModes();
    void historyEnds();
    void changedOutsideEndsTheHistory();
    void otherProgramBetweenEdits();
    void failedWriteKeepsFileAndHistory();

private:
    // One change to undo and redo, run by everyStep(). The starting mode and the file changed are
    // given apart, because "Fit" starts in the memory and writes the construction file, while
    // "Generate" starts in the signal and writes the memory.
    struct Case
    {
        // Compared with the text after "&Undo ", "&Redo ", "Undone: " and "Redone: ", so it has to
        // match the editor's own name for the step exactly.
        const char* step;
        bool signal; // starts in "Edit signal"
        bool scope;  // the oscilloscope stand-in serves channel A
        // A name inside the test's directory: the file the action is expected to change, which
        // everyStep() dumps.
        const char* file;
        // Bound to kArb4 or kArb16; a temporary string here would leave the reference dangling.
        const QString& table;
        // The test object is passed in because the list is static and built once, while Qt Test
        // runs the rows one after another on the object.
        std::function<void(TestEditorUndo&, EditorWindow*)> action;
    };
    static const QList<Case>& cases();

    EditorWindow* openEditor();
    // A construction file as another program may write it: Value before Adr, a text field,
    // an address of 10.4.
    void writeSignalFile();
    void toSignal(EditorWindow* e) { Click(e->editModeGroup()->button(1)); }
    void toMemory(EditorWindow* e) { Click(e->editModeGroup()->button(0)); }
    // The pens used here are 0 for lines, 1 for deleting a point and 3 for pasting. The choice
    // stays until another pen is clicked, so a test that pasted has to go back to pen 0 before it
    // draws.
    static void choosePen(EditorWindow* e, int pen) { Click(e->penGroup()->button(pen)); }
    // Box 0 takes the address and box 1 the value: 1700 and 321 give the row with Adr 1700 the
    // value 321.
    static QLineEdit* box(EditorWindow* e, int index)
    {
        return e->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(index));
    }
    static QAction* action(QObject* owner, const char* name)
    {
        return owner->findChild<QAction*>(QString::fromLatin1(name));
    }
    static QAction* undoItem(EditorWindow* e) { return action(e, "mnuundo"); }
    static QAction* redoItem(EditorWindow* e) { return action(e, "mnuredo"); }
    // Shortcuts work in the active window, so tests call this before they press undo or redo keys.
    // It returns false if the window does not become active in time.
    static bool activate(QWidget* w)
    {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w);
    }
    // The key goes to the native window, not to a chosen widget, so it takes the way of a real key
    // press through focus and shortcuts.
    static void press(EditorWindow* e, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(e->windowHandle(), key, modifiers);
    }
    static void undo(EditorWindow* e) { press(e, Qt::Key_Z, Qt::ControlModifier); }
    static void redo(EditorWindow* e) { press(e, Qt::Key_Y, Qt::ControlModifier); }
    // A paste of `count` values of `value` at the address, the pen chosen on the way.
    void paste(EditorWindow* e, int at, int count, int value);
    bool startScope();
    // The point memory the editor shows holds what the file holds.
    static bool arraysMirror(const QString& file, bool memory4k);

    // Serves as TMPDIR for the test program and for the oscilloscope process, so both see the same
    // temporary directory. Declared before m_scope, it is destroyed after it.
    std::unique_ptr<QTemporaryDir> m_socketDir;
    std::unique_ptr<QProcess> m_scope;
};

// Qt Test runs this before each test function and before each data row, so no row sees files or a
// window left by the one before.
void TestEditorUndo::init()
{
    // Static, so the path is read once. Read again in the second test, it would be the first
    // test's m_socketDir, and replacing that below would delete the directories just made inside
    // it.
    static const QString base = QDir::tempPath(); // before any test changes TMPDIR
    QVERIFY(start(base + QStringLiteral("/tg5740-undo-XXXXXX")));
    m_socketDir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tg5740-sock-XXXXXX"));
    qputenv("TMPDIR", m_socketDir->path().toLocal8Bit());
    // The C locale fixes the decimal point and number format, whatever the machine's settings are.
    QLocale::setDefault(QLocale::c());
    showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A sawtooth from -100 to 99 with a period of 200: address 0 holds -100, 199 holds 99 and 250
    // holds -50. The 16K memory below has a period of 300 and runs from -150 to 149, so address 0
    // already tells the two apart.
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 200 - 100);
    }
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 300 - 150);
    }
}

// Runs after a failed test too. The window goes first, while the oscilloscope process still runs;
// the wait after terminate() lets that process end before the next test starts.
void TestEditorUndo::cleanup()
{
    closeWindow();
    if (m_scope) {
        m_scope->terminate();
        m_scope->waitForFinished();
        m_scope.reset();
    }
    // Keeps a busy state left by a test that stopped halfway from reaching the next one.
    EndBusy();
}

EditorWindow* TestEditorUndo::openEditor()
{
    EditorWindow* e = Exposed(triggerEditor("wave.set"));
    // Null stands for both failures, not shown and not active, so callers check one pointer before
    // they send input.
    if (e == nullptr || !activate(e)) {
        return nullptr;
    }
    return e;
}

void TestEditorUndo::writeSignalFile()
{
    const QString file = path("sig.con");
    // Unusual on purpose: a write that relied on column order, rounded 10.4 or dropped the Note
    // column would show in Dump(). Note holds text, null and a blob. Adr is declared DOUBLE, so
    // SQLite stores the address 500 as a real. A failed QVERIFY leaves this helper, not the test
    // that called it.
    QVERIFY(
        Exec(file, {QStringLiteral("CREATE TABLE ARB4 (Value SMALLINT, Adr DOUBLE, Note TEXT)"),
                    QStringLiteral("CREATE TABLE ARB16 (Value SMALLINT, Adr DOUBLE, Note TEXT)"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (0, 0, 'first')"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (300, 10.4, NULL)"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (-500, 500, 'mid')"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (700, 2000, x'00ff')"),
                    QStringLiteral("INSERT INTO ARB4 VALUES (0, 4095, 'last')"),
                    QStringLiteral("INSERT INTO ARB16 VALUES (0, 0, NULL)"),
                    QStringLiteral("INSERT INTO ARB16 VALUES (0, 16384, NULL)")}));
    App().ConstructionFileName = file;
}

// Fills the editor's copy buffer directly instead of copying a range first, then drops it with the
// mouse.
void TestEditorUndo::paste(EditorWindow* e, int at, int count, int value)
{
    ShownEditorCopy().CopyStart = 0;
    // CopyEnd is inclusive: 11 values run from 0 to 10.
    ShownEditorCopy().CopyEnd = static_cast<std::int16_t>(count - 1);
    std::fill_n(ShownEditorCopy().CopyBuffer.begin(), count, static_cast<std::int16_t>(value));
    choosePen(e, 3);
    EditorCanvas* canvas = e->picture2();
    QWindow* window = e->windowHandle();
    // The press is five addresses left of the target, so the block is really dragged before it is
    // dropped. The address has to be at least 5 to stay in the memory: for 8 the press is at 3.
    QTest::mousePress(window, Qt::LeftButton, {},
                      InWindow(canvas, CanvasPixel(canvas, {at - 5.0, 0})));
    const QPoint target = CanvasPixel(canvas, {static_cast<double>(at), 0});
    QTest::mouseMove(window, InWindow(canvas, target));
    QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(canvas, target));
    // Moves on with the button up after the drop; this must add no further step, as everyStep()
    // finds nothing left to undo after one undo.
    QTest::mouseMove(window, InWindow(canvas, CanvasPixel(canvas, {at + 20.0, 0})));
}

bool TestEditorUndo::startScope()
{
    QFile item(path("a.txt"));
    if (!item.open(QIODevice::WriteOnly)) {
        return false;
    }
    // 2048 samples in 0..255: sample 36 is 252 and sample 37 is 259 % 256 = 3.
    item.write(Numbers(2048, [](int i) { return (i * 7) % 256; }).toLatin1());
    item.close();
    m_scope = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_socketDir->path());
    m_scope->setProcessEnvironment(env);
    // Errors go straight to the test's own output, while standard output stays readable for the
    // loop below.
    m_scope->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_scope->start(QStringLiteral(KD290_SIM_PATH), {QStringLiteral("-a"), path("a.txt")});
    if (!m_scope->waitForStarted()) {
        return false;
    }
    // Waits for the first complete line the process prints, as the sign that it is up. A partial
    // line starts another wait of up to 10 seconds; a timeout or an early exit returns false.
    while (!m_scope->canReadLine()) {
        if (!m_scope->waitForReadyRead(10000)) {
            return false;
        }
    }
    return true;
}

// Goes by the file's rows: each address listed there must hold the same value in memory. Addresses
// without a row are not compared.
bool TestEditorUndo::arraysMirror(const QString& file, bool memory4k)
{
    const QList<QPair<int, int>> rows = TableRows(file, memory4k ? kArb4 : kArb16);
    for (const auto& [a, v] : rows) {
        const int held = memory4k ? App().Arb4Points[static_cast<std::size_t>(a)]
                                  : App().Arb16Points[static_cast<std::size_t>(a)];
        if (held != v) {
            return false;
        }
    }
    // An empty table counts as a failure; otherwise a file without rows would pass with nothing
    // compared.
    return !rows.isEmpty();
}

const QList<TestEditorUndo::Case>& TestEditorUndo::cases()
{
    using T = TestEditorUndo;
    // Built on the first call and kept, so the index made in everyStep_data() names the same case
    // in everyStep() and references to a case stay valid.
    static const QList<Case> all{
        {"Line", false, false, "wave.set", kArb4,
         [](T&, EditorWindow* e) {
             // In the memory the first click sets the start of the line and the second its end.
             // Both together are one step.
             ClickCanvas(e->picture2(), {1100, 700});
             ClickCanvas(e->picture2(), {1300, -400});
         }},
        {"Line", false, false, "wave.set", kArb4,
         [](T&, EditorWindow* e) {
             // Drawn by a drag with the button held.
             EditorCanvas* canvas = e->picture2();
             QWindow* window = e->windowHandle();
             const QPoint from = CanvasPixel(canvas, {1200, -300});
             const QPoint to = CanvasPixel(canvas, {1700, 900});
             // Press, a small move, the midpoint and the end are separate events, yet the drag has
             // to come out as one step: everyStep() expects an empty history after a single undo.
             QTest::mousePress(window, Qt::LeftButton, {}, InWindow(canvas, from));
             QTest::mouseMove(window, InWindow(canvas, from + QPoint(3, 1)));
             QTest::mouseMove(window, InWindow(canvas, (from + to) / 2));
             QTest::mouseMove(window, InWindow(canvas, to));
             QTest::mouseRelease(window, Qt::LeftButton, {}, InWindow(canvas, to));
         }},
        {"Set Point", false, false, "wave.set", kArb4,
         [](T&, EditorWindow* e) {
             Type(box(e, 0), QStringLiteral("1700"));
             Type(box(e, 1), QStringLiteral("321"));
         }},
        {"Delete Point", false, false, "wave.set", kArb4,
         [](T&, EditorWindow* e) {
             choosePen(e, 1);
             ClickCanvas(e->picture2(), {1500, 0});
         }},
        {"Paste", false, false, "wave.set", kArb4,
         [](T& t, EditorWindow* e) { t.paste(e, 1800, 11, 900); }},
        {"Set Point", true, false, "sig.con", kArb4,
         [](T&, EditorWindow* e) {
             ClickCanvas(e->picture2(), {1200, 800});
         }},
        {"Delete Point", true, false, "sig.con", kArb4,
         [](T&, EditorWindow* e) {
             // Narrowed to 0..1000, the view gives each address more pixels, so the click meets
             // the point at 500. The redraw comes before the click position is worked out for the
             // new limits. The click is at value 0 although the point is at -500.
             ShownEditorState().ViewStart = 0;
             ShownEditorState().ViewEnd = 1000;
             e->RedrawEditor();
             choosePen(e, 1);
             ClickCanvas(e->picture2(), {500, 0});
         }},
        {"Delete Point", true, false, "sig.con", kArb4,
         [](T&, EditorWindow* e) {
             // In a signal the value 1 typed at the existing point 2000 is expected to be recorded
             // as a deletion, not as "Set Point".
             Type(box(e, 0), QStringLiteral("2000"));
             Type(box(e, 1), QStringLiteral("1"));
         }},
        {"Paste", true, false, "sig.con", kArb4,
         [](T& t, EditorWindow* e) {
             // Over the point at 10.4, which the paste writes at 10.
             ShownEditorState().ViewStart = 0;
             ShownEditorState().ViewEnd = 100;
             e->RedrawEditor();
             t.paste(e, 8, 5, -900);
         }},
        {"Fit", false, false, "sig.con", kArb4,
         [](T&, EditorWindow* e) {
             // The copied range 1000..1100 is inclusive, 101 values, and the buffer counts from
             // its start: index 0 belongs to address 1000. The values rise by 9, from 0 to 900.
             ShownEditorCopy().CopyStart = 1000;
             ShownEditorCopy().CopyEnd = 1100;
             for (int k = 0; k <= 100; ++k) {
                 ShownEditorCopy().CopyBuffer[static_cast<std::size_t>(k)] =
                     static_cast<std::int16_t>(k * 9);
             }
             Click(e->findChild<QPushButton*>(QStringLiteral("opFit")));
         }},
        {"Delete", false, false, "wave.set", kArb16,
         [](T& t, EditorWindow* e) {
             action(e, "mnu16ksig")->trigger();
             // The answer is queued before the menu item is triggered, because the question is
             // asked while trigger() runs.
             t.m_dialogs->answers.push_back(MessageAnswer::Yes);
             action(e, "mnudelete")->trigger();
         }},
        {"Delete", true, false, "sig.con", kArb4,
         [](T& t, EditorWindow* e) {
             t.m_dialogs->answers.push_back(MessageAnswer::Yes);
             action(e, "mnudelete")->trigger();
         }},
        {"Generate", true, false, "wave.set", kArb4,
         [](T&, EditorWindow* e) { action(e, "mnulinint")->trigger(); }},
        {"Import Multiple", false, true, "wave.set", kArb4,
         [](T&, EditorWindow* e) { action(e, "mnuchamulti")->trigger(); }},
        {"Import Fit", false, true, "sig.con", kArb4,
         [](T&, EditorWindow* e) { action(e, "mnuchafit")->trigger(); }},
        {"Import CSV", false, false, "wave.set", kArb4,
         [](T& t, EditorWindow* e) {
             QFile csv(t.path("in.csv"));
             // A failed check here leaves just the lambda; everyStep() then goes on and fails
             // where it expects the file to have changed.
             QVERIFY(csv.open(QIODevice::WriteOnly));
             csv.write("address,value\n3,100\n4000,-7\n");
             csv.close();
             t.m_dialogs->files.push_back(t.path("in.csv"));
             action(e, "mnuImportCsv")->trigger();
         }},
        {"Shape", false, false, "wave.set", kArb16,
         [](T&, EditorWindow* e) {
             // What the shape dialog's "OK" writes: a ramp over 1000..1499 of the 16K memory.
             action(e, "mnu16ksig")->trigger();
             // Falls by 8 an address, from 3000 at 1000 to 3000 - 8 * 499 = -992 at 1499.
             std::vector<double> ramp(500);
             for (std::size_t k = 0; k < ramp.size(); ++k) {
                 ramp[k] = 3000.0 - 8.0 * static_cast<double>(k);
             }
             QVERIFY(e->applyShape({1000, 500}, HoldToPoints(ramp), QStringLiteral("Ramp")));
         }},
        {"Shape", true, false, "sig.con", kArb4,
         [](T&, EditorWindow* e) {
             // In a signal a construction point at every address, over the points there.
             const std::vector<double> level(60, -123.4);
             // Addresses 0 to 59 take in the points at 0 and 10.4, so the undo has to bring back
             // the fractional address and both Note fields.
             QVERIFY(e->applyShape({0, 60}, HoldToPoints(level), QStringLiteral("DC")));
         }},
        {"Memory Update", false, false, "wave.set", kArb4,
         [](T& t, EditorWindow* e) {
             // The main window takes a CSV file into the memory the editor shows.
             QFile csv(t.path("main.csv"));
             QVERIFY(csv.open(QIODevice::WriteOnly));
             csv.write("address,value\n5,55\n4095,-55\n");
             csv.close();
             t.m_dialogs->files.push_back(t.path("main.csv"));
             t.m_window->importCsv(true);
             // The change came from the main window; the editor has to be active again before its
             // history is looked at.
             QVERIFY(activate(e));
         }},
    };
    return all;
}

void TestEditorUndo::everyStep_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i) {
        const Case& c = cases().at(i);
        // The index makes the row names unique, since "Line", "Delete Point" and others occur more
        // than once. The first row is "0 Line in wave.set from the memory".
        QTest::addRow("%d %s in %s %s", i, c.step, c.file,
                      c.signal ? "from the signal" : "from the memory")
            << i;
    }
}

void TestEditorUndo::everyStep()
{
    QFETCH(int, index);
    const Case& c = cases().at(index);
    // The oscilloscope process has to be up before the action imports from it.
    if (c.scope) {
        QVERIFY(startScope());
    }
    writeSignalFile();
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    if (c.signal) {
        toSignal(e);
        QVERIFY(e->editingSignal());
        e->RedrawEditor();
    }
    const QString file = path(c.file);
    const QString step = QString::fromLatin1(c.step);
    // Taken after the editor is open and in its mode, so a write made by opening it does not count
    // as part of the step.
    const QStringList before = Dump(file, c.table);
    QVERIFY(!undoItem(e)->isEnabled());
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo"));

    c.action(*this, e);
    const QStringList after = Dump(file, c.table);
    // Without this, an action that did nothing would pass the comparison after the undo.
    QVERIFY(after != before);
    // The editor's write failures contain "can not"; this catches one that was reported while the
    // file still changed in part.
    QVERIFY(m_dialogs->messageTexts().filter(QStringLiteral("can not")).isEmpty());
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo ") + step);
    QVERIFY(undoItem(e)->isEnabled());
    QVERIFY(!redoItem(e)->isEnabled());

    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(file, c.table), before);
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("Undone: ") + step);
    QCOMPARE(redoItem(e)->text(), QStringLiteral("&Redo ") + step);
    // One undo has emptied the history, so the action was recorded as a single step.
    QVERIFY(!undoItem(e)->isEnabled());
    // Asks for the mode now, not the one at the start: "Generate" begins in the signal and ends in
    // the memory, so it is checked as well. The QByteArray makes this a comparison of text, not of
    // pointers.
    const bool memoryShown = !e->editingSignal() && c.file == QByteArrayLiteral("wave.set");
    if (memoryShown) {
        QVERIFY(arraysMirror(file, c.table == kArb4));
    }

    redo(e);
    QCOMPARE(Dump(file, c.table), after);
    QCOMPARE(e->statusBar()->currentMessage(), QStringLiteral("Redone: ") + step);
    QVERIFY(!redoItem(e)->isEnabled());
    if (memoryShown) {
        QVERIFY(arraysMirror(file, c.table == kArb4));
    }
    QVERIFY(m_dialogs->messageTexts().filter(QStringLiteral("can not")).isEmpty());
}

void TestEditorUndo::mixedSequenceThereAndBack()
{
    writeSignalFile();
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const QString file = path("wave.set");
    // There is one state more than there are steps: states[i] is the file before step i and
    // states[i + 1] the file after it.
    QList<QStringList> states{Dump(file, kArb4)};
    QStringList steps;
    // Called once after each finished change, with the name the undo item is expected to show.
    const auto did = [&](const char* step) {
        states << Dump(file, kArb4);
        steps << QString::fromLatin1(step);
    };
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1900, -700});
    did("Line");
    Type(box(e, 0), QStringLiteral("1500"));
    Type(box(e, 1), QStringLiteral("-2047"));
    did("Set Point");
    paste(e, 1400, 50, 1234);
    did("Paste");
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    action(e, "mnudelete")->trigger();
    did("Delete");
    // Needed because paste() left the paste pen chosen.
    choosePen(e, 0);
    ClickCanvas(e->picture2(), {1200, 100});
    ClickCanvas(e->picture2(), {1250, 100});
    did("Line");
    // Generated from the signal: the editor goes back to the memory.
    toSignal(e);
    action(e, "mnulinint")->trigger();
    QVERIFY(!e->editingSignal());
    did("Generate");
    choosePen(e, 1);
    ClickCanvas(e->picture2(), {1600, 0});
    did("Delete Point");
    QVERIFY(activate(e));

    // Seven steps, undone from index 6 down to 0. The item's text is checked before each undo, so
    // a wrong order is found even where two states are alike.
    for (int i = static_cast<int>(steps.size()) - 1; i >= 0; --i) {
        QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo ") + steps.at(i));
        undo(e);
        QCOMPARE(Dump(file, kArb4), states.at(i));
    }
    QVERIFY(!undoItem(e)->isEnabled());
    QVERIFY(arraysMirror(file, true));
    for (int i = 0; i < steps.size(); ++i) {
        QCOMPARE(redoItem(e)->text(), QStringLiteral("&Redo ") + steps.at(i));
        // Redo by Ctrl+Shift+Z here; everyStep() uses Ctrl+Y, so both keys are covered.
        press(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Dump(file, kArb4), states.at(i + 1));
    }
    QVERIFY(!redoItem(e)->isEnabled());
    QVERIFY(arraysMirror(file, true));
    // A new change after some undos drops the steps that could have been redone.
    undo(e);
    undo(e);
    Type(box(e, 0), QStringLiteral("100"));
    Type(box(e, 1), QStringLiteral("7"));
    QVERIFY(!redoItem(e)->isEnabled());
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo Set Point"));
    undo(e);
    // Of eight states, two undos lead from states[7] to states[5], the file before "Generate".
    // Undoing the new point has to land there again: 8 - 3 = 5.
    QCOMPARE(Dump(file, kArb4), states.at(states.size() - 3));
}

void TestEditorUndo::historiesAcrossModes()
{
    writeSignalFile();
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const QString memory = path("wave.set");
    const QString signal = path("sig.con");
    // Both files are dumped, so each undo and redo below can be checked for leaving the other file
    // alone.
    const QStringList memoryBefore = Dump(memory, kArb4);
    const QStringList signalBefore = Dump(signal, kArb4);
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, -400});
    const QStringList memoryAfter = Dump(memory, kArb4);

    toSignal(e);
    e->RedrawEditor();
    // The signal's history is its own: nothing to undo there yet.
    QVERIFY(!undoItem(e)->isEnabled());
    ClickCanvas(e->picture2(), {1200, 800});
    const QStringList signalAfter = Dump(signal, kArb4);
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo Set Point"));
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(signal, kArb4), signalBefore);
    QCOMPARE(Dump(memory, kArb4), memoryAfter); // the memory's line stays
    QVERIFY(!undoItem(e)->isEnabled());

    // The 16K memory has a history of its own too.
    toMemory(e);
    // Switching to the signal and back has kept the memory's step.
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo Line"));
    action(e, "mnu16ksig")->trigger();
    QVERIFY(!undoItem(e)->isEnabled());
    action(e, "mnu4ksig")->trigger();
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(memory, kArb4), memoryBefore);
    QCOMPARE(Dump(signal, kArb4), signalBefore);

    // Both histories kept what they can redo.
    toSignal(e);
    QCOMPARE(redoItem(e)->text(), QStringLiteral("&Redo Set Point"));
    QVERIFY(activate(e));
    redo(e);
    QCOMPARE(Dump(signal, kArb4), signalAfter);
    QCOMPARE(Dump(memory, kArb4), memoryBefore);
}

void TestEditorUndo::historyEnds()
{
    writeSignalFile();
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // One step in the memory and one in the signal, so that each can end without the other.
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));
    toSignal(e);
    ClickCanvas(e->picture2(), {1200, 800});
    toMemory(e);
    QVERIFY(undoItem(e)->isEnabled());

    // Another settings file loaded: the memory's history ends, the signal's stays.
    App().SettingsFileName = path("other.set");
    QVERIFY(SaveProgramSettings());
    App().SettingsFileName = path("wave.set");
    m_dialogs->files.push_back(path("other.set"));
    action(m_window.get(), "mnulset")->trigger();
    QCOMPARE(e->currentDatabase(), path("other.set"));
    QVERIFY(!undoItem(e)->isEnabled());
    // Loading the first file again does not bring its old history back.
    m_dialogs->files.push_back(path("wave.set"));
    action(m_window.get(), "mnulset")->trigger();
    QVERIFY(!undoItem(e)->isEnabled());
    toSignal(e);
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo Set Point"));

    // The construction file replaced behind the editor by another file of the same name:
    // its history ends when the editor looks at it again.
    const QString replacement = path("new.con");
    // The copy has the same name and the same content but is a different file on disk, so neither
    // name nor content can tell the editor about the change.
    QVERIFY(QFile::copy(path("sig.con"), replacement));
    QVERIFY(QFile::remove(path("sig.con")));
    QVERIFY(QFile::rename(replacement, path("sig.con")));
    const QStringList replaced = Dump(path("sig.con"), kArb4);
    // The editor has to lose the focus first; activating a window that is already active would
    // give it no occasion to look at the file again.
    QVERIFY(activate(m_window.get()));
    QVERIFY(activate(e));
    QTRY_VERIFY(!undoItem(e)->isEnabled());
    // With the history ended the key must do nothing, and the replaced file stays as it is.
    undo(e);
    QCOMPARE(Dump(path("sig.con"), kArb4), replaced);

    // Closing the editor ends every history.
    ClickCanvas(e->picture2(), {1300, 800});
    QVERIFY(undoItem(e)->isEnabled());
    e->close();
    // The window may go away later, through the event loop, so the check is repeated until the
    // main window has let go of it. The old pointer is not used after this.
    QTRY_VERIFY(m_window->editor() == nullptr);
    e = openEditor();
    QVERIFY(e != nullptr);
    toSignal(e);
    QVERIFY(!undoItem(e)->isEnabled());
}

void TestEditorUndo::changedOutsideEndsTheHistory()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));
    // Another program writes the same row in place.
    QVERIFY(Exec(path("wave.set"), {QStringLiteral("UPDATE ARB4 SET Value = 5 WHERE Adr = 1700")}));
    const QStringList outside = Dump(path("wave.set"), kArb4);
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(path("wave.set"), kArb4), outside);
    // The undo ends with a note in the status bar and no message box, as the empty list of message
    // texts below confirms.
    QCOMPARE(e->statusBar()->currentMessage(),
             QStringLiteral("The waveform file was changed outside the editor; its undo history "
                            "ended"));
    QVERIFY(m_dialogs->messageTexts().isEmpty());
    QVERIFY(!undoItem(e)->isEnabled());
    QVERIFY(!redoItem(e)->isEnabled());
}

// The editor draws from the rows it wrote itself and undoes through its own connection
// while nobody else wrote the file; another program's write between two edits is seen all
// the same: in the drawing, in what the undo restores, and in the history that ended.
void TestEditorUndo::otherProgramBetweenEdits()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const QString file = path("wave.set");
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, -400});
    QVERIFY(arraysMirror(file, true));
    // Another program writes a row beside the line and one the next line goes over.
    QVERIFY(Exec(file, {QStringLiteral("UPDATE ARB4 SET Value = 5 WHERE Adr = 1700"),
                        QStringLiteral("UPDATE ARB4 SET Value = -9 WHERE Adr = 1500")}));
    const QStringList outside = Dump(file, kArb4);
    ClickCanvas(e->picture2(), {1400, 300});
    ClickCanvas(e->picture2(), {1600, 300});
    const QStringList second = Dump(file, kArb4);
    QVERIFY(second != outside);
    // The editor took in the other program's row when it drew the second line.
    QCOMPARE(App().Arb4Points[1700], std::int16_t{5});
    QVERIFY(arraysMirror(file, true));

    // The undo gives back the other program's rows, not what the editor had seen before.
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(file, kArb4), outside);
    QCOMPARE(App().Arb4Points[1500], std::int16_t{-9});
    QVERIFY(arraysMirror(file, true));
    QVERIFY(!undoItem(e)->isEnabled()); // the first line's step ended with the other write
    // The undone second line can still be redone, although the first line's step is gone.
    redo(e);
    QCOMPARE(Dump(file, kArb4), second);
    QVERIFY(arraysMirror(file, true));

    // Written again between a redo and the next undo: the history ends, the file stays.
    QVERIFY(Exec(file, {QStringLiteral("UPDATE ARB4 SET Value = 11 WHERE Adr = 1450")}));
    const QStringList last = Dump(file, kArb4);
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(Dump(file, kArb4), last);
    QCOMPARE(App().Arb4Points[1450], std::int16_t{11});
    QVERIFY(arraysMirror(file, true));
    QVERIFY(!undoItem(e)->isEnabled());
    QVERIFY(m_dialogs->messageTexts().isEmpty());
}

void TestEditorUndo::failedWriteKeepsFileAndHistory()
{
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    const QString file = path("wave.set");
    const QStringList before = Dump(file, kArb4);
    ClickCanvas(e->picture2(), {1100, 700});
    ClickCanvas(e->picture2(), {1300, -400});
    Type(box(e, 0), QStringLiteral("1700"));
    Type(box(e, 1), QStringLiteral("321"));
    const QStringList after = Dump(file, kArb4);
    // The stack is held by pointer, so its index can be read after each failure. The index counts
    // the steps in effect: 2 after the line and the point.
    const QUndoStack* history = e->histories().group().activeStack();
    QVERIFY(history != nullptr);
    QCOMPARE(history->index(), 2);

    // A second connection holds the file locked, as another process would.
    {
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(file);
        QVERIFY(locker.open());
        QSqlQuery lock(locker);
        // The exclusive lock keeps the editor's connection from writing until the rollback. The
        // rollback comes before the next Dump(), which has to read the file.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(activate(e));
        undo(e);
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query lets go of the connection before it is closed; with the block's end nothing
        // refers to it when it is removed.
        lock = QSqlQuery();
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    const QString failure =
        QStringLiteral("The waveform file can not be written:\n") + QDir::toNativeSeparators(file);
    // The failure is reported once for one key press, and below neither the file nor the history
    // index has moved, so the same undo can be tried again.
    QCOMPARE(m_dialogs->messageTexts().filter(failure).size(), 1);
    QCOMPARE(Dump(file, kArb4), after);
    QCOMPARE(history->index(), 2);
    QCOMPARE(undoItem(e)->text(), QStringLiteral("&Undo Set Point"));
    // The failed write must also end the busy state, or the window would stay blocked for input.
    QVERIFY(!IsBusy());

    // The file gone for a moment: the same, and back in place the steps undo as before.
    QVERIFY(QFile::rename(file, path("away.set")));
    QVERIFY(activate(e));
    undo(e);
    QCOMPARE(m_dialogs->messageTexts().filter(failure).size(), 2);
    // QFile::rename() does not overwrite, so this also fails if the undo had created a new file
    // under the old name. Moved back, it is still the same file, unlike the copy in historyEnds(),
    // and the history goes on.
    QVERIFY(QFile::rename(path("away.set"), file));
    QCOMPARE(history->index(), 2);
    QCOMPARE(Dump(file, kArb4), after);
    QVERIFY(activate(e));
    undo(e);
    undo(e);
    QCOMPARE(history->index(), 0);
    QCOMPARE(Dump(file, kArb4), before);
    // Still two: the undos that worked reported nothing.
    QCOMPARE(m_dialogs->messageTexts().filter(failure).size(), 2);
}

// The .moc file is included at the end because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestEditorUndo)
#include "test_editor_undo.moc"
