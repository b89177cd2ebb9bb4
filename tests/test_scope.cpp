// SPDX-License-Identifier: MIT
// The import from the oscilloscope program, against its stand-in over a real local socket.
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/operation.h"
#include "doubles/scripted_dialogs.h"
#include "editor/editor_window.h"
#include "editor/scope_import.h"
#include "mainwindow/main_window.h"
#include "program_files.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

class TestScope : public QObject, private WindowFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pasteArmsThePen();
    void multipleToTheMemory();
    void fitToSignal();
    void failures_data();
    void failures();
    void silentServerTimesOut();
    void fileWithLineBreaksIsOneReply();
    void exitDuringAFetchStopsIt();
    void fitIntoFieldsOfAnotherOrder();

private:
    // The helpers report failure as a bool because QVERIFY only leaves the function it stands in,
    // so the calling test has to do the check.
    bool startSim(const QStringList& options);
    // `text` as the oscilloscope's channel A, from the file `name` of the folder.
    bool serveChannelA(const char* name, const QByteArray& text);
    EditorWindow* openEditor();

    // Declared before m_sim, so on destruction the process goes first and its socket folder after
    // it.
    std::unique_ptr<QTemporaryDir> m_socketDir;
    std::unique_ptr<QProcess> m_sim;
};

void TestScope::init()
{
    // init() runs before every test but the static is set only once. Without it, the second test
    // would take the first one's socket folder as its base, since QDir::tempPath() follows TMPDIR.
    static const QString base = QDir::tempPath(); // before any test changes TMPDIR
    QVERIFY(start(base + QStringLiteral("/tg5740-scope-XXXXXX")));
    // A socket folder of this test's own: the stand-in and the editor meet there only.
    m_socketDir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tg5740-sock-XXXXXX"));
    // Comes before showMainWindow() and before any startSim(), so both ends look for the socket in
    // the same folder.
    qputenv("TMPDIR", m_socketDir->path().toLocal8Bit());
    showMainWindow();
}

void TestScope::cleanup()
{
    // QtTest calls cleanup() after a failed test as well, so nothing here may rely on the test
    // having reached its end.
    closeWindow();
    if (m_sim) {
        m_sim->terminate();
        // The process is given time to end by itself; destroying a QProcess that still runs would
        // kill it.
        m_sim->waitForFinished();
        m_sim.reset();
    }
    EndBusy();
}

bool TestScope::startSim(const QStringList& options)
{
    m_sim = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_socketDir->path());
    m_sim->setProcessEnvironment(env);
    m_sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sim->start(QStringLiteral(KD290_SIM_PATH), options);
    if (!m_sim->waitForStarted()) {
        return false;
    }
    while (!m_sim->canReadLine()) {
        if (!m_sim->waitForReadyRead(10000)) {
            return false;
        }
    }
    return true;
}

bool TestScope::serveChannelA(const char* name, const QByteArray& text)
{
    QFile item(path(name));
    if (!item.open(QIODevice::WriteOnly)) {
        return false;
    }
    item.write(text);
    // Closing flushes the text to disk before another process is asked to read it.
    item.close();
    return startSim({QStringLiteral("-a"), path(name)});
}

// Fills both memories with 5 before the editor opens, so a test can tell untouched points from
// imported ones: the import scales to -1500..1500, and multipleToTheMemory() finds the 5 again in
// ARB16. May return null, which the tests check first.
EditorWindow* TestScope::openEditor()
{
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = 5;
        // One loop serves both arrays; the guard keeps the index inside the shorter one.
        if (a < kArb4Size) {
            App().Arb4Points[static_cast<std::size_t>(a)] = 5;
        }
    }
    triggerEditor("wave.set");
    // Drops whatever opening the editor recorded, so that later checks see only the dialogs of the
    // import.
    m_dialogs->calls.clear();
    return m_window->editor();
}

void TestScope::pasteArmsThePen()
{
    QVERIFY(startSim({QStringLiteral("--wave"), QStringLiteral("triangle"), QStringLiteral("--log"),
                      path("scope.log")}));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->findChild<QAction*>(QStringLiteral("mnurdbinchb"))->trigger();
    const EditorState& ed = ShownEditorState();
    QVERIFY(!ed.ScopeImportFailed);
    QCOMPARE(ShownEditorCopy().CopyStart, 0);
    // The 2048 samples lie at 1 to 2048, and index 0 repeats the first one.
    QCOMPARE(ShownEditorCopy().CopyEnd, 2048);
    QCOMPARE(ShownEditorCopy().CopyBuffer[1], -1500); // the triangle starts at its lowest
    QCOMPARE(ShownEditorCopy().CopyBuffer[0], ShownEditorCopy().CopyBuffer[1]);
    // Index 1025 is sample 1024 counted from 0, half way through the 2048, where the triangle
    // peaks.
    QCOMPARE(ShownEditorCopy().CopyBuffer[1025], 1500);
    // The paste pen is selected after a successful import; failures() expects id 0 to stay checked
    // instead.
    QCOMPARE(e->penGroup()->checkedId(), 3);
    QVERIFY(m_dialogs->calls.isEmpty());
    QFile log(path("scope.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The whole log is compared, so an additional request or another order fails too.
    QCOMPARE(QString::fromLatin1(log.readAll()),
             QStringLiteral("CONNECT dde data\nEXECUTE getbinchb\nREQUEST data\n"));
}

void TestScope::multipleToTheMemory()
{
    // The smallest sample maps to -1500 and the largest to 1500. With 0 and 200 as the extremes,
    // 100 lands in the middle: 100 / 200 * 3000 - 1500 = 0.
    QVERIFY(serveChannelA("a.txt", Numbers(2048, [](int i) {
                                       return i == 0 ? 0 : (i == 2047 ? 200 : 100);
                                   }).toLatin1()));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->findChild<QAction*>(QStringLiteral("mnuchamulti"))->trigger();
    const QList<QPair<int, int>> rows = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 4096);
    QCOMPARE(rows.at(0).second, -1500);
    // The 2048 samples fill the 4096 addresses twice over, so row 2048 is the first sample again
    // and row 4095 the last.
    QCOMPARE(rows.at(2048).second, -1500);
    QCOMPARE(rows.at(2047).second, 1500);
    QCOMPARE(rows.at(4095).second, 1500);
    QCOMPARE(rows.at(1).second, 0);
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB16")).at(9).second, 5); // untouched
    QVERIFY(!e->editingSignal());
    // Calls the timer's handler directly instead of waiting for it; afterwards the program's own
    // points must match the table.
    e->Timer1_Timer();
    QCOMPARE(App().Arb4Points[4095], 1500);
}

void TestScope::fitToSignal()
{
    QVERIFY(serveChannelA("a.txt", Numbers(2048, [](int i) { return i % 256; }).toLatin1()));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->mnu16ksig_Click();
    // Both answers are queued before the trigger, because the dialogs are answered while it runs.
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    m_dialogs->files.push_back(path("scope.con"));
    e->findChild<QAction*>(QStringLiteral("mnuchafit"))->trigger();
    QCOMPARE(m_dialogs->calls.first().text, QStringLiteral("Do you want to create a new Signal?"));
    const QList<QPair<int, int>> rows = TableRows(path("scope.con"), QStringLiteral("ARB16"));
    // One row for each sample plus a closing row. 16384 addresses / 2048 samples = 8 apart, so the
    // last sample sits at 2047 * 8 = 16376, and the closing row repeats its value at 16383, the
    // end of the memory.
    QCOMPARE(rows.size(), 2049);
    QCOMPARE(rows.at(0), (QPair<int, int>{0, -1500}));
    QCOMPARE(rows.at(1).first, 8);
    QCOMPARE(rows.at(2047).first, 16376);
    QCOMPARE(rows.at(2048).first, 16383);
    QCOMPARE(rows.at(2048).second, rows.at(2047).second);
    QCOMPARE(rows.at(2047).second, 1500);
    QCOMPARE(TableRows(path("scope.con"), QStringLiteral("ARB4")).size(), 2); // untouched
    QVERIFY(e->editingSignal());
}

void TestScope::failures_data()
{
    QTest::addColumn<QStringList>("options"); // empty: no server at all
    QTest::newRow("no server") << QStringList{};
    QTest::newRow("command refused") << QStringList{"--refuse", "EXECUTE"};
    QTest::newRow("request refused") << QStringList{"--refuse", "REQUEST"};
    // With all samples equal, the smallest and the largest coincide and leave no span to scale.
    QTest::newRow("all alike, not 0") << QStringList{"--flat", "90"};
    QTest::newRow("reply of several lines") << QStringList{"--split-lines"};
}

void TestScope::failures()
{
    QFETCH(QStringList, options);
    if (!options.isEmpty()) {
        QVERIFY(startSim(options));
    }
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    EditorState& ed = ShownEditorState();
    // Marker values that a failed import must leave alone; they are checked after all three menu
    // items have run.
    ShownEditorCopy().CopyStart = 7;
    ShownEditorCopy().CopyEnd = 9;
    ShownEditorCopy().CopyBuffer[1] = 42;
    const QList<QPair<int, int>> before = TableRows(path("wave.set"), QStringLiteral("ARB4"));
    for (const char* item : {"mnurdbincha", "mnuchamulti", "mnuchafit"}) {
        m_dialogs->calls.clear();
        e->findChild<QAction*>(QString::fromLatin1(item))->trigger();
        // Comparing the whole list also proves that the fit item fails before it asks about a new
        // signal.
        QCOMPARE(m_dialogs->messageTexts(), QStringList{"DDE-Error (Is KD290 running?)"});
        QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("DDE comunication"));
        QVERIFY(ed.ScopeImportFailed);
    }
    QCOMPARE(ShownEditorCopy().CopyStart, 7);
    QCOMPARE(ShownEditorCopy().CopyEnd, 9);
    QCOMPARE(ShownEditorCopy().CopyBuffer[1], 42);
    QCOMPARE(TableRows(path("wave.set"), QStringLiteral("ARB4")), before);
    // No construction file was chosen or created by the failed fit.
    QVERIFY(App().ConstructionFileName.isEmpty());
    QCOMPARE(e->penGroup()->checkedId(), 0);
    QVERIFY(!IsBusy());
}

void TestScope::silentServerTimesOut()
{
    QVERIFY(startSim({QStringLiteral("--silent")}));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // The window's events go on while the answer is awaited.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(100);
    e->findChild<QAction*>(QStringLiteral("mnurdbincha"))->trigger();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"DDE-Error (Is KD290 running?)"});
    // trigger() returns only when the fetch has given up, so these ticks were counted inside it.
    // At 100 ms each, 30 ticks mean about three seconds of events being handled.
    QVERIFY2(ticks >= 30, qPrintable(QString::number(ticks)));
    QVERIFY(!OperationRunning());
}

void TestScope::fileWithLineBreaksIsOneReply()
{
    // A file with one number a line: the stand-in sends its text as one line.
    QFile item(path("lines.txt"));
    QVERIFY(item.open(QIODevice::WriteOnly));
    item.write("10,\n250,\r\n130\n");
    item.close();
    QVERIFY(startSim({QStringLiteral("-a"), path("lines.txt")}));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->findChild<QAction*>(QStringLiteral("mnurdbincha"))->trigger();
    QVERIFY(m_dialogs->calls.isEmpty());
    const EditorState& ed = ShownEditorState();
    QVERIFY(!ed.ScopeImportFailed);
    const QList<int> got{ShownEditorCopy().CopyBuffer[1], ShownEditorCopy().CopyBuffer[2],
                         ShownEditorCopy().CopyBuffer[3], ShownEditorCopy().CopyBuffer[2048]};
    // 10 and 250 are the extremes, so 130 becomes (130 - 10) / 240 * 3000 - 1500 = 0. Places
    // beyond the three samples read 0, as index 2048 shows.
    QCOMPARE(got, (QList<int>{-1500, 1500, 0, 0}));

    // One number a line without commas: their digits run together into one number that no
    // sample can hold, which fails the import.
    QVERIFY(item.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < 2048; ++i) {
        item.write(QByteArray::number(i % 256) + '\n');
    }
    item.close();
    e->findChild<QAction*>(QStringLiteral("mnurdbincha"))->trigger();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"DDE-Error (Is KD290 running?)"});
    QVERIFY(ed.ScopeImportFailed);
    // The value from the first import is still there: a failed fetch doesn't overwrite the buffer.
    QCOMPARE(ShownEditorCopy().CopyBuffer[2], 1500);
}

void TestScope::exitDuringAFetchStopsIt()
{
    QVERIFY(startSim({QStringLiteral("--silent")}));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    e->copied().CopyStart = 7;
    e->copied().CopyEnd = 9;
    // Answers are used in the order of the questions, which the message list at the end confirms.
    m_dialogs->answers = {MessageAnswer::Yes, MessageAnswer::No}; // stop; keep no defaults
    QTimer closer;
    closer.setInterval(1);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (OperationRunning()) {
            // Stopped before close(), since closing asks questions and a further tick could close
            // the window a second time.
            closer.stop();
            m_window->close();
        }
    });
    closer.start();
    QElapsedTimer clock;
    clock.start();
    e->findChild<QAction*>(QStringLiteral("mnurdbincha"))->trigger();
    // Half the timeout separates a fetch that was stopped from one that merely ran out of time.
    QVERIFY2(clock.elapsed() < kScopeAnswerTimeout.count() / 2,
             qPrintable(QString::number(clock.elapsed())));
    // The fetch has ended; the window closes after it (queued), taking its state along.
    QVERIFY(e->state().ScopeImportFailed);
    QCOMPARE(e->copied().CopyStart, 7);
    QCOMPARE(e->copied().CopyEnd, 9);
    // Runs the event loop until the queued close has happened; the editor's state has to be read
    // before this point.
    QTRY_VERIFY(!m_window->isVisible());
    QCOMPARE(m_dialogs->messageTexts(),
             (QStringList{"The instrument is busy. Stop the running operation and exit?",
                          "Save default settings?"}));
    QVERIFY(!OperationRunning());
}

void TestScope::fitIntoFieldsOfAnotherOrder()
{
    QVERIFY(serveChannelA("a.txt", Numbers(2048, [](int i) { return i % 256; }).toLatin1()));
    EditorWindow* e = openEditor();
    QVERIFY(e != nullptr);
    // A construction file of another program's: its ARB4 holds (Value, Adr).
    App().ConstructionFileName = path("other.con");
    // The file must exist before its fields can be swapped. As a construction file is already set,
    // the fit raises no question.
    QVERIFY(SaveProgramConstruction());
    QVERIFY(SwapPointFields(path("other.con"), QStringLiteral("ARB4")));
    e->findChild<QAction*>(QStringLiteral("mnuchafit"))->trigger();
    QVERIFY(m_dialogs->calls.isEmpty());
    const QList<QPair<int, int>> rows = TableRows(path("other.con"), QStringLiteral("ARB4"));
    QCOMPARE(rows.size(), 2049);
    QCOMPARE(rows.at(0), (QPair<int, int>{0, -1500}));
    // Here 4096 / 2048 = 2 addresses lie between samples, so sample 255, the first peak, is at
    // 510.
    QCOMPARE(rows.at(255), (QPair<int, int>{510, 1500}));
    QCOMPARE(rows.at(2048), (QPair<int, int>{4095, 1500}));
    // The fields keep their foreign order, so values must be written by field name and not by
    // position.
    QCOMPARE(TableFields(path("other.con"), QStringLiteral("ARB4")), (QStringList{"Value", "Adr"}));
}

// The tests show real widgets, so they need the full application object. The .moc include belongs
// here because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestScope)
#include "test_scope.moc"
