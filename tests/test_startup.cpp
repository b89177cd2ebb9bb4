// SPDX-License-Identifier: MIT
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/twips.h"
#include "doubles/scripted_dialogs.h"
#include "mainwindow/main_window.h"
#include "sim_fixture.h"
#include "storage/default_settings_file.h"
#include "ui/busy_pointer.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Returns the stored form of a main window at left 1000, top 500 twips, port 2 and 19200 baud;
// exampleBytes ties the encoder to these bytes, and the other tests change single fields of it.
QByteArray ExampleFile()
{
    return ExampleDefaultsFile();
}

// Takes the file by value, so the caller's bytes stay as they are.
QByteArray WithPort(QByteArray file, std::int16_t port)
{
    // The port is a 16-bit number with its low byte first: port 3 becomes the bytes 3 and 0 at
    // offsets 15 and 16.
    file[15] = static_cast<char>(port & 0xFF);
    file[16] = static_cast<char>((port >> 8) & 0xFF);
    return file;
}
} // namespace

// Qt Test calls each private slot as a test, with init before it and cleanup after it.
// foreignFiles runs once for each row that foreignFiles_data adds.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartWithoutFile();
    void startSetsEveryField();
    void exampleBytes();
    void foreignFiles_data();
    void foreignFiles();
    void shortFileKeepsDefaultsBeyondItsEnd();
    void portFiveIsStoredButNotTaken();
    void bytesAfterTheRecordSurvive();
    void maximisedWindowKeepsPlacementReadAtStart();
    void normalWindowStoresItsPosition();
    void positionBeyondTheFileKeepsTheStoredOne();
    void answeringNoWritesNothing();
    void unwritableFolderStillEnds();
    void exitMenuClosesThroughUnload();
    void hintFlashesAfterTheLastHint();
    void endBusyRestoresPointer();
    void decimalCharFromLocale();

private:
    QString defPath() const { return QDir(m_dir->path()).filePath(QStringLiteral("5740.def")); }
    // QVERIFY returns only from this helper, so the calling test still runs on after a failure
    // here. The file is closed when f goes out of scope, so the bytes are on disk before a window
    // reads them.
    void writeDef(const QByteArray& bytes) const
    {
        QFile f(defPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Gives an empty array both for an empty file and for one that cannot be opened. A size of 0
    // therefore does not show that the file exists.
    QByteArray readDef() const
    {
        QFile f(defPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Replaced in init, which also deletes the folder of the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not owned; points at the object that InstallScriptedDialogs returns.
    ScriptedDialogs* m_dialogs = nullptr;
};

// The order matters: the folder is set after ResetAppState, so the reset cannot undo it, and
// before a test makes its MainWindow, which reads 5740.def from there.
void TestStartup::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    ResetAppState();
    Hint().reset();
    m_dir = std::make_unique<QTemporaryDir>();
    App().DefaultsFolder = m_dir->path();
    m_dialogs = &InstallScriptedDialogs();
    // decimalCharFromLocale changes the default locale, so it is set back here for the next test.
    QLocale::setDefault(QLocale::c());
}

// Also runs after a failed test, so a busy state left behind does not reach the next one.
void TestStartup::cleanup()
{
    EndBusy();
}

// A start without a file reports it, makes an empty 5740.def and goes on with the defaults.
void TestStartup::firstStartWithoutFile()
{
    MainWindow w;
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Generate new default settings"});
    QCOMPARE(m_dialogs->calls.first().title, QStringLiteral("Load default settings"));
    // Checked apart from the size below, because readDef gives 0 bytes for a missing file too.
    QVERIFY(QFile::exists(defPath()));
    QCOMPARE(readDef().size(), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("TG5740 - V1.02       Offline"));

    InstrumentSettings expected; // the defaults; the first refresh puts 1.0 Vpp in range 2
    expected.bmBereich = 2;
    QCOMPARE(Record(), expected);
    QCOMPARE(Record().mFreq, 1000.0);
    QCOMPARE(Record().bmAmDepth, 50);
    QCOMPARE(App().PortNumber, 2);
    QCOMPARE(App().BaudRate, 19200);
    QCOMPARE(App().Connected, 0);
    QVERIFY(!w.findChild<QCheckBox*>(QStringLiteral("cRM"))->isChecked());
    QCOMPARE(App().EditorPlacement, (EditorWindowPlacement{0, 105, 0, 8000, 6000}));
}

// The record's defaults live in its type; a start replaces whatever the record held.
void TestStartup::startSetsEveryField()
{
    // A reference to the live record, so the assignment below changes what the window finds at its
    // start.
    InstrumentSettings& before = Record();
    // None of these numbers is a value expected below, so a numeric field that the start left
    // alone would fail its check.
    before = {9,   9,   9,   9,   9,   3,   99,   5.0,   5.0,   5.0, 5.0,
              5.0, 5.0, 5.0, 5.0, 5.0, 5.0, true, false, false, true};
    App().EditorPlacement = {1, 1, 1, 1, 1};
    MainWindow w;
    const InstrumentSettings& s = Record();
    QCOMPARE(s.mAmp, 1.0);
    QCOMPARE(s.bmBereich, 2); // 1 until the first refresh puts 1.0 Vpp in range 2
    QCOMPARE(s.mFreq, 1000.0);
    QCOMPARE(s.mOffset, 0.0);
    QCOMPARE(s.tmOffset, false);
    QCOMPARE(s.tmOut, false);
    QCOMPARE(s.tmIntRef, true);
    QCOMPARE(s.bmWobbel, 0);
    QCOMPARE(s.bmSignal, 0);
    QCOMPARE(s.bmAmpMod, 0);
    QCOMPARE(s.bmFMod, 0);
    QCOMPARE(s.bmMode, 0);
    QCOMPARE(s.tmVPP, true);
    QCOMPARE(s.bmAmDepth, 50);
    QCOMPARE(s.mcFreq, 1000.0);
    QCOMPARE(s.mhFreq, 1100.0);
    QCOMPARE(s.mPhasea, 90.0);
    QCOMPARE(s.mPhaseb, 180.0);
    QCOMPARE(s.msWobbel, 1000.0);
    QCOMPARE(s.meWobbel, 50000.0);
    QCOMPARE(s.mtWobbel, 1.0);
    QCOMPARE(App().EditorPlacement, (EditorWindowPlacement{0, 105, 0, 8000, 6000}));
    QCOMPARE(App().SendDelayMs, 5);
}

// Reaches the same bytes in two ways: by encoding a value directly, and by writing the file from
// the program's state. The port and baud rate in the second case are those left by ResetAppState.
void TestStartup::exampleBytes()
{
    QCOMPARE(EncodeDefaults({{0, 1000, 500}, 2, 19200, {}}), ExampleFile());
    App().MainPlacement = {0, 1000, 500};
    WriteDefaultSettingsFile();
    QCOMPARE(readDef(), ExampleFile());
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestStartup::foreignFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray upper = WithPort(ExampleFile(), 3);
    upper[5] = 'D'; // "5740Def02"
    QByteArray random(31, '\0');
    QByteArray megabyte(1 << 20, '\0');
    auto* gen = QRandomGenerator::global();
    for (char& c : random) {
        // bounded(256) gives 0 to 255, so each byte value can occur. The contents differ from run
        // to run.
        c = static_cast<char>(gen->bounded(256));
    }
    for (char& c : megabyte) {
        c = static_cast<char>(gen->bounded(256));
    }
    random[0] = 'x'; // never the marker by chance
    megabyte[0] = 'x';
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("8 bytes") << QByteArray("5740def0");
    QTest::newRow("marker in other case") << upper;
    QTest::newRow("31 random bytes") << random;
    QTest::newRow("a megabyte") << megabyte;
}

// A file without the exact marker counts as no settings: the message comes, and port, baud rate
// and both placements keep their defaults, whatever the length of the file.
void TestStartup::foreignFiles()
{
    QFETCH(QByteArray, bytes);
    writeDef(bytes);
    MainWindow w;
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Generate new default settings"});
    QCOMPARE(App().PortNumber, 2);
    QCOMPARE(App().BaudRate, 19200);
    QCOMPARE(App().MainPlacement, MainWindowPlacement{});
    QCOMPARE(App().EditorPlacement, EditorWindowPlacement{});
}

// Fields are taken one by one as far as the file reaches. The first 18 bytes are offsets 0 to 17,
// so the port at 15 and 16 is whole, while the baud rate has only its first byte and stays at the
// default.
void TestStartup::shortFileKeepsDefaultsBeyondItsEnd()
{
    writeDef(WithPort(ExampleFile(), 4).left(18)); // placement and port, half the baud rate
    MainWindow w;
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Generate new default settings"});
    QCOMPARE(App().MainPlacement, (MainWindowPlacement{0, 1000, 500}));
    QCOMPARE(App().PortNumber, 4);
    QCOMPARE(App().BaudRate, 19200);
    QCOMPARE(App().EditorPlacement, EditorWindowPlacement{});
}

// Reading and writing treat the port differently: 5 in the file is replaced by the default 2, but
// 5 in the state is written as it is.
void TestStartup::portFiveIsStoredButNotTaken()
{
    writeDef(WithPort(ExampleFile(), 5));
    {
        MainWindow w;
        QVERIFY(m_dialogs->calls.isEmpty());
        QCOMPARE(App().PortNumber, 2); // no port the setup offers: the default
        App().PortNumber = 5;          // as after a search that found nothing
        // A maximised window writes back the placement it read, so only the port could differ in
        // the comparison below.
        w.setWindowState(Qt::WindowMaximized);
        // Answers are queued before the dialog opens; close() asks whether to save and takes this
        // one.
        m_dialogs->answers.push_back(MessageAnswer::Yes);
        w.close();
    }
    QCOMPARE(readDef(), WithPort(ExampleFile(), 5));
}

// The save overwrites only the record at the start of the file, so bytes behind it must come
// through unchanged, here with port 3 in place of 2.
void TestStartup::bytesAfterTheRecordSurvive()
{
    const QByteArray tail("older file tail");
    writeDef(ExampleFile() + tail);
    MainWindow w;
    w.setWindowState(Qt::WindowMaximized);
    App().PortNumber = 3;
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    w.close();
    QCOMPARE(readDef(), WithPort(ExampleFile(), 3) + tail);
}

// With the window maximised, its screen position is not a useful one to store. The file must come
// out byte for byte as it went in, with left 1000 and top 500.
void TestStartup::maximisedWindowKeepsPlacementReadAtStart()
{
    QByteArray file = ExampleFile();
    file[9] = 2; // maximised
    writeDef(file);
    MainWindow w;
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    w.show();
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    w.close();
    QCOMPARE(readDef(), file);
    QCOMPARE(m_dialogs->calls.last().text, QStringLiteral("Save default settings?"));
    QCOMPARE(m_dialogs->calls.last().title, QStringLiteral("Exit Program"));
    QCOMPARE(m_dialogs->calls.last().buttons, MessageButtons::YesNo);
}

// Positions are stored in twips, 1440 to the inch. At 96 dpi, 100 pixels become 100 * 1440 / 96 =
// 1500 twips and 50 pixels become 750.
void TestStartup::normalWindowStoresItsPosition()
{
    MainWindow w;
    w.move(100, 50);
    // Taken from the window's own screen, since the resolution depends on where the test runs.
    const double dpi = w.screen()->logicalDotsPerInchX();
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    w.close();
    QCOMPARE(App().MainPlacement.left, static_cast<std::int16_t>(std::nearbyint(100 * 1440 / dpi)));
    QCOMPARE(App().MainPlacement.top, static_cast<std::int16_t>(std::nearbyint(50 * 1440 / dpi)));
    StoredDefaults back;
    QVERIFY(DecodeDefaults(readDef(), back).complete);
    QCOMPARE(back.main, App().MainPlacement);
}

// Left and top are judged separately. 45000 is above 32767, the largest 16-bit value, so left
// stays at the 1000 read at the start while top takes the new position.
void TestStartup::positionBeyondTheFileKeepsTheStoredOne()
{
    writeDef(ExampleFile()); // left 1000, top 500 twips
    MainWindow w;
    const double dpi = w.screen()->logicalDotsPerInchX();
    // 45000 twips do not fit the 16-bit field; the top still does.
    w.move(TwipsToPixels(45000, dpi), 50);
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    w.close();
    StoredDefaults back;
    QVERIFY(DecodeDefaults(readDef(), back).complete);
    QCOMPARE(back.main.left, 1000);
    QCOMPARE(back.main.top, static_cast<std::int16_t>(std::nearbyint(50 * 1440 / dpi)));
}

// After No, the file stays as the start left it, which is empty.
void TestStartup::answeringNoWritesNothing()
{
    {
        MainWindow w;
        m_dialogs->answers.push_back(MessageAnswer::No);
        w.close();
    }
    QCOMPARE(readDef().size(), 0);
    // Drops the first window's calls, so the list below holds only what the second start shows.
    m_dialogs->calls.clear();
    MainWindow again; // the empty file brings the message again
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Generate new default settings"});
}

// A folder with the name of the file makes both reading and writing fail, and the window must
// still close.
void TestStartup::unwritableFolderStillEnds()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("5740.def"))); // cannot be opened as a file
    MainWindow w;
    w.show();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Generate new default settings"});
    m_dialogs->answers.push_back(MessageAnswer::Yes);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    // The three calls are the message at the start, the question whether to save, and the report
    // that saving failed.
    QCOMPARE(m_dialogs->calls.size(), 3);
    QCOMPARE(m_dialogs->calls.last().title, QStringLiteral("Save Settings"));
}

// The menu entry must go through the same close path as the window itself, seen by the question it
// asks.
void TestStartup::exitMenuClosesThroughUnload()
{
    MainWindow w;
    w.show();
    m_dialogs->calls.clear();
    w.findChild<QAction*>(QStringLiteral("mnuexit"))->trigger();
    QVERIFY(!w.isVisible());
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Save default settings?"});
}

// Calls tick() directly in place of waiting for the timer. At 250 ms a tick, the 40 flashes take
// 10 seconds.
void TestStartup::hintFlashesAfterTheLastHint()
{
    MainWindow w;
    auto* label = w.findChild<QLabel*>(QStringLiteral("Label8"));
    QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 255, 0));

    HintLine& hint = Hint();
    ShowHint(QStringLiteral("  first hint  "));
    QCOMPARE(label->text(), QStringLiteral("first hint"));
    for (int i = 0; i < 5; ++i) {
        hint.tick();
    }
    ShowHint(QStringLiteral("second hint "));
    // A new hint starts the count again. If the 5 earlier ticks still counted, the text would go
    // at tick 36 and not at tick 41.
    QCOMPARE(App().HintTicks, 0);
    QVERIFY(hint.timer().isActive());
    QCOMPARE(hint.timer().interval(), 250);
    for (int tick = 1; tick <= 40; ++tick) {
        hint.tick();
        QCOMPARE(label->text(), QStringLiteral("second hint"));
        // Odd ticks show yellow and even ticks green, so tick 40 ends on green and the colour must
        // be put back with the text.
        const QColor expected = tick % 2 == 1 ? QColor(255, 255, 0) : QColor(0, 255, 0);
        QCOMPARE(label->palette().color(QPalette::Window), expected);
    }
    // Tick 41 clears the text, restores yellow and stops the timer.
    hint.tick();
    QCOMPARE(label->text(), QString());
    QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 255, 0));
    QVERIFY(!hint.timer().isActive());
    QCOMPARE(App().HintTicks, 0);
}

// Busy does not nest: one EndBusy ends two BeginBusy calls. Qt keeps override cursors on a stack,
// so a second one pushed by BeginBusy would still show here.
void TestStartup::endBusyRestoresPointer()
{
    BeginBusy();
    BeginBusy();
    QVERIFY(IsBusy());
    EndBusy();
    QVERIFY(!IsBusy());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// The window takes the decimal character from the default locale when it is made, so the locale is
// set first. 44 is the comma and 46 the full stop.
void TestStartup::decimalCharFromLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        MainWindow w;
        QCOMPARE(App().DecimalChar, 44);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    MainWindow w;
    QCOMPARE(App().DecimalChar, 46);
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
