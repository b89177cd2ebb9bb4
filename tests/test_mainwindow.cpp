// SPDX-License-Identifier: MIT
#include "core/app_state.h"
#include "core/busy.h"
#include "core/hint_line.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/serial_transport.h"
#include "mainwindow/main_window.h"
#include "mainwindow/sketch_view.h"
#include "program_files.h"
#include "rules/display.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"
#include "sim_fixture.h"
#include "storage/settings_database.h"
#include "ui/busy_pointer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <string_view>

// Drives the main window the way a user does, with key presses and mouse clicks on widgets found
// by object name, then compares the shared Record(), the text in the fields and the hint line with
// expected values. Other tests write Record() directly and call RefreshMainWindow to see how a
// given state is shown. That state outlives a single window, so init resets it before building a
// new one and cleanup takes the window, the port and the simulator down again. Tests that need an
// instrument start the simulator first and call ConnectInstrument after it. The level and offset
// tests rest on one idea: a pair the rules have adjusted must pass the same rules again unchanged.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each row of a
    // data-driven one, so rows cannot build on what an earlier row entered.
    void init();
    void cleanup();

    void levelAndOffsetRules_data();
    void levelAndOffsetRules();
    void vrmsLevelPlusOffset();
    void amSwitchesOffsetOff();
    void amLowersTheLevel();
    void amDepth_data();
    void amDepth();
    void frequencyEntry_data();
    void frequencyEntry();
    void commaLocaleEntry();
    void levelLimits();
    void keySets_data();
    void keySets();
    void enterWalksTheFields();
    void phaseAndSweepTimeLimits();
    void frequencyDisplay_data();
    void frequencyDisplay();
    void fskOverviewAndFields();
    void sweepOffDisablesButShows();
    void unknownSignalDrawsNothing();
    void vrmsCappedWhenAmIsShown();
    void overviewTabRebuilds();
    void unitSwitch();
    void modulationOptions();
    void optionsRunOnClicksOnly();
    void accessibility();
    void notConnectedButtons();
    void outputSwitchSendsAtOnce();
    void readAndSetAgainstInstrument();
    void rulesLeaveAPairThatPasses();
    void rulesHoldForRandomEntries();
    void unitOptionsShowTheRecord();
    void sketchCaptionsFit();

private:
    // A refresh after the rules ran changes nothing and shows no hint.
    // The fields also show exactly what the record holds: leaving them changes nothing.
    void expectRefreshChangesNothing(const QString& context);
    // Widgets are looked up by object name, so these tests depend on the names set in the window.
    // findChild gives null for an unknown name, and callers here use the result unchecked: n has
    // to be the number of an existing field.
    QLineEdit* text(int n) const
    {
        return m_window->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n));
    }
    QLabel* label(int n) const
    {
        return m_window->findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
    }
    // The object name is the group name followed directly by the index, so group "unit" and index
    // 1 find "unit1". QAbstractButton is the common base of the button types, which keeps the
    // helper independent of the exact class.
    QAbstractButton* option(const char* group, int index) const
    {
        return m_window->findChild<QAbstractButton*>(QString::fromLatin1(group) +
                                                     QString::number(index));
    }
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // calling function goes on with its next line.
    void click(const char* group, int index) const
    {
        QAbstractButton* b = option(group, index);
        QVERIFY(b != nullptr);
        QVERIFY(b->isEnabled());
        // The click lands 8 pixels from the left edge at half height, on the indicator. A radio
        // button reacts only within its indicator and text, so a click in the middle of one
        // stretched wide by the layout could miss.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    // Types into a field and presses Enter.
    void enter(int n, const QString& typed) const
    {
        // Uses real key events instead of setText, so the key filter of the field and its Enter
        // handling both run. Backspace on the selected text empties the field first; typing an
        // empty string therefore commits an empty field. Enter can move the focus on, so callers
        // should not assume that field n still has it.
        QLineEdit* f = text(n);
        f->setFocus();
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, typed);
        QTest::keyClick(f, Qt::Key_Return);
    }
    // The text stays until something replaces it. Tests that expect no hint, or a particular new
    // one, call Hint().reset() first so that an older message cannot decide the result.
    QString hint() const { return label(8)->text(); }
    void newWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    // Points to the object handed out by InstallScriptedDialogs, and is not owned here. Tests
    // queue answers in its files list and read its calls list to prove that no dialog was opened.
    ScriptedDialogs* m_dialogs = nullptr;
    SimFixture m_sim;
};

// The window is built last, once the defaults folder, the file in it and the locale are in place.
// A test that needs another locale has to set it and then call newWindow again, because the window
// takes its decimal character when it is created.
void TestMainWindow::init()
{
    InstallBusyPointer(); // the window program's pointer, which IsBusy reads
    ResetAppState();
    Hint().reset();
    m_dialogs = &InstallScriptedDialogs();
    m_dir = std::make_unique<QTemporaryDir>();
    App().DefaultsFolder = m_dir->path();
    App().ReplyCharTimeout = std::chrono::milliseconds(300);
    QFile def(QDir(m_dir->path()).filePath(QStringLiteral("5740.def")));
    QVERIFY(def.open(QIODevice::WriteOnly));
    def.write(ExampleDefaultsFile());
    // Closing writes out what QFile still buffers, so the file is complete on disk before the
    // window is created.
    def.close();
    // Sets the C locale again for each test, so numbers use a decimal point even after
    // commaLocaleEntry has switched the default to German.
    QLocale::setDefault(QLocale::c());
    newWindow();
}

void TestMainWindow::newWindow()
{
    // The old window is destroyed before the new one is constructed. Assigning the result of
    // make_unique alone would build the second window while the first still exists, and both would
    // work on the same global state.
    m_window.reset();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // The focus checks and mouse clicks need a window that is really on screen, so the test waits
    // for that instead of going on right after show().
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Takes things down from the user's side inwards: first the window, so none of its handlers can
// run any more, then the port, then the simulator at the other end. EndBusy clears a busy state
// that a failed test may have left behind, which would otherwise reach the next one.
void TestMainWindow::cleanup()
{
    m_window.reset();
    CloseComPort();
    m_sim.stop();
    EndBusy();
}

void TestMainWindow::levelAndOffsetRules_data()
{
    QTest::addColumn<QString>("firstLevel");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("levelShown");
    QTest::addColumn<QString>("offsetShown");
    QTest::addColumn<QString>("lastHint");

    const QString range1 = QStringLiteral(
        "2 X offset + output voltage is higher then the max. possible level Range1: 0.20V");
    QTest::newRow("0.205 Vpp is range 3: 4 V accepted") << "0.205"
                                                        << "4"
                                                        << ""
                                                        << "0.20500"
                                                        << "4.0000"
                                                        << "";
    QTest::newRow("+0.05 at 0.15 Vpp lowers the level") << "0.1"
                                                        << "0.05"
                                                        << "0.15"
                                                        << "0.10000"
                                                        << "0.0500" << range1;
    QTest::newRow("-0.05 at 0.15 Vpp lowers the offset") << "0.1"
                                                         << "-0.05"
                                                         << "0.15"
                                                         << "0.15000"
                                                         << "-0.0250" << range1;
    // The offset maximum alone decides here: 0.7 is cut to 0.5. In the row for 19 Vpp it is the
    // sum that decides: (20 - 19) / 2 leaves 0.5, and the minus sign is kept.
    QTest::newRow("0.7 V at 1.0 Vpp") << "1.0"
                                      << "0.7"
                                      << ""
                                      << "1.00000"
                                      << "0.5000"
                                      << "Max Offset in Range2 is 500mV";
    QTest::newRow("-1.234 V at 19 Vpp")
        << "19"
        << "-1.234"
        << ""
        << "19.00000"
        << "-0.5000"
        << "2 X offset + output voltage is higher then the max. possible level Range3: 20.00V";
    // Cutting the offset to 0.05 gives 2 x 0.05 + 0.1 = 0.20, exactly the limit of range 1. A sum
    // equal to the limit passes, so the level is left alone.
    QTest::newRow("-0.1 at 0.1 Vpp") << "0.1"
                                     << "-0.1"
                                     << ""
                                     << "0.10000"
                                     << "-0.0500"
                                     << "Max Offset in Range1 is 50mV";
}

void TestMainWindow::levelAndOffsetRules()
{
    QFETCH(QString, firstLevel);
    QFETCH(QString, offset);
    QFETCH(QString, level);
    QFETCH(QString, levelShown);
    QFETCH(QString, offsetShown);
    QFETCH(QString, lastHint);
    enter(2, firstLevel);
    // Drops a hint from the first level, so the hint compared below comes from the offset or from
    // the second level.
    Hint().reset();
    enter(4, offset);
    // An empty entry in the table means that no second level is typed. It does not stand for an
    // emptied field.
    if (!level.isEmpty()) {
        enter(2, level);
    }
    QCOMPARE(text(2)->text(), levelShown);
    QCOMPARE(text(4)->text(), offsetShown);
    QCOMPARE(hint(), lastHint);
    // The adjusted pair passes the rules: a refresh brings no new hint.
    Hint().reset();
    m_window->RefreshMainWindow();
    QCOMPARE(hint(), QString());
    QCOMPARE(text(4)->text(), offsetShown);
}

void TestMainWindow::vrmsLevelPlusOffset()
{
    struct Case
    {
        const char* level;
        const char* offset;
        const char* laterLevel;
        const char* levelShown;
        const char* offsetShown;
        const char* range;
    };
    const Case cases[] = {
        {"0.6", "0.3", nullptr, "0.60000", "0.0700", "Range2: 0.70V"},  // offset gives way
        {"0.1", "0.3", "0.6", "0.27570", "0.3000", "Range2: 0.70V"},    // level gives way
        {"0.071", "0.4", "0.07", "0.07000", "0.0000", "Range1: 0.07V"}, // no room: the offset goes
    };
    for (const Case& c : cases) {
        // The cases share one window, so the record goes back to its defaults and is shown again
        // before each of them. Otherwise the unit, level and offset of the previous case would
        // still be in force.
        Record() = InstrumentSettings{};
        m_window->RefreshMainWindow();
        click("vunit", 1);
        enter(2, QString::fromLatin1(c.level));
        enter(4, QString::fromLatin1(c.offset));
        if (c.laterLevel != nullptr) {
            enter(2, QString::fromLatin1(c.laterLevel));
        }
        QCOMPARE(text(2)->text(), QString::fromLatin1(c.levelShown));
        QCOMPARE(text(4)->text(), QString::fromLatin1(c.offsetShown));
        // Compares only the end of the message, which names the range and its limit. That is
        // enough to show which range the rules applied.
        QVERIFY(hint().endsWith(QString::fromLatin1(c.range)));
        Hint().reset();
        m_window->RefreshMainWindow();
        QCOMPARE(hint(), QString());
    }
}

// Switching AM on does not touch the offset by itself. The offset flag falls only when a level is
// committed, because that is what runs the offset rules. The number in the offset field stays at
// 0.3000, so the typed value is not lost when the offset goes off.
void TestMainWindow::amSwitchesOffsetOff()
{
    auto* check1 = m_window->findChild<QCheckBox*>(QStringLiteral("Check1"));
    QTest::mouseClick(check1, Qt::LeftButton);
    QVERIFY(Record().tmOffset);
    enter(4, QStringLiteral("0.3"));
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    click("opmod", 0);
    QCOMPARE(Record().bmAmpMod, 2);
    QVERIFY(Record().tmOffset); // stays until the offset rules next run
    enter(2, QStringLiteral("1"));
    QVERIFY(!Record().tmOffset);
    QVERIFY(!check1->isChecked());
    QCOMPARE(hint(), QStringLiteral("An offset voltage cannot be superimposed to an AM signal"));
    QCOMPARE(text(4)->text(), QStringLiteral("0.3000"));
    // Ticking the box again while AM is on is refused at once.
    QTest::mouseClick(check1, Qt::LeftButton);
    QVERIFY(!check1->isChecked());
    QVERIFY(!Record().tmOffset);
}

// Unlike the offset, the level is brought down as soon as AM is clicked, without another entry.
// The limit with AM is half of the normal one: 10 instead of 20 Vpp.
void TestMainWindow::amLowersTheLevel()
{
    enter(2, QStringLiteral("12"));
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    click("opmod", 0);
    QCOMPARE(Record().mAmp, 10.0);
    QCOMPARE(text(2)->text(), QStringLiteral("10.00000"));
    QCOMPARE(hint(), QStringLiteral("Am-Modulation is On. Max. Level: 10.0000"));
}

// The stored depth is a whole number up to 100. The row 50.5 gives 50, so a half is not rounded
// up; text that is no number counts as 0. None of these corrections shows a hint.
void TestMainWindow::amDepth_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("100.4") << "100.4" << 100;
    QTest::newRow("150") << "150" << 100;
    QTest::newRow("50.5") << "50.5" << 50;
    QTest::newRow("not a number") << "x" << 0;
}

void TestMainWindow::amDepth()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    click("opmod", 0);
    Hint().reset();
    QLineEdit* field = text(5);
    field->setFocus();
    field->setText(typed); // pasted text; typing would refuse the point
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(Record().bmAmDepth, stored);
    // The field shows the number with a blank in front, so 50 reads " 50" and a comparison with
    // the bare number would fail.
    QCOMPARE(field->text(), u' ' + QString::number(stored));
    QCOMPARE(hint(), QString());
}

// inField is the text after typing, once the key filter has changed it; shown is the text after
// the commit, in the unit that fits the value. So 2e3 typed at kHz reads "2E3", is stored as 2000
// x 1000 = 2e6 Hz and comes back as 2.0000000000 with MHz selected. Both ends of the range are
// accepted without a hint.
void TestMainWindow::frequencyEntry_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inField");
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("unitShown");
    QTest::addColumn<QString>("hintShown");

    const QString range = QStringLiteral("Frequencyrange: 0.0001 to 15000000.0000");
    QTest::newRow("2e3 kHz") << 1 << "2e3"
                             << "2E3" << 2e6 << "2.0000000000" << 2 << "";
    QTest::newRow("16 MHz") << 2 << "16"
                            << "16" << 15e6 << "15.0000000000" << 2 << range;
    QTest::newRow("15 MHz exactly") << 2 << "15"
                                    << "15" << 15e6 << "15.0000000000" << 2 << "";
    QTest::newRow("0.0001 Hz exactly") << 0 << "0.0001"
                                       << "0.0001" << 0.0001 << "0.0001" << 0 << "";
    // An empty field and "1/2" both end at the lower limit of 0.0001 Hz with the range hint. The
    // slash passes the key filter, but the text is not worked out as a fraction, which would give
    // 0.5.
    QTest::newRow("emptied") << 0 << ""
                             << "" << 0.0001 << "0.0001" << 0 << range;
    QTest::newRow("slash") << 0 << "1/2"
                           << "1/2" << 0.0001 << "0.0001" << 0 << range;
}

void TestMainWindow::frequencyEntry()
{
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(QString, inField);
    QFETCH(double, hz);
    QFETCH(QString, shown);
    QFETCH(int, unitShown);
    QFETCH(QString, hintShown);
    click("unit", unit);
    QLineEdit* field = text(1);
    QVERIFY(field->hasFocus()); // the unit option hands the focus back
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), inField);
    text(2)->setFocus(); // leaving the field commits it
    QCOMPARE(Record().mFreq, hz);
    QCOMPARE(field->text(), shown);
    QVERIFY(option("unit", unitShown)->isChecked());
    QCOMPARE(hint(), hintShown);
}

// Typing a point gives the comma of the locale, and the committed text uses the comma too. The
// entry 1,5 at kHz is stored as 1500 Hz, which shows that the comma is read back as the decimal
// sign and not as an end of the number.
void TestMainWindow::commaLocaleEntry()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    newWindow();
    // 44 is the character code of the comma. The window has to be rebuilt after the locale change
    // for this value to be picked up.
    QCOMPARE(App().DecimalChar, 44);
    QCOMPARE(text(1)->text(), QStringLiteral("1,0000000"));
    click("unit", 1);
    QLineEdit* field = text(1);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("1.5"));
    QCOMPARE(field->text(), QStringLiteral("1,5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(Record().mFreq, 1500.0);
    QCOMPARE(field->text(), QStringLiteral("1,5000000"));
    QCOMPARE(label(4)->text(), QStringLiteral("kHz"));
    QVERIFY(field->hasFocus());
}

// Out-of-range levels are moved to the nearest limit and the hint names that limit. AM is then
// switched on in the record alone, without a click, so the cap of 10 must come from the commit of
// the level itself.
void TestMainWindow::levelLimits()
{
    enter(2, QStringLiteral("25"));
    QCOMPARE(Record().mAmp, 20.0);
    QCOMPARE(hint(), QStringLiteral("Max. Level: 20.0000"));
    enter(2, QStringLiteral("0"));
    QCOMPARE(Record().mAmp, 0.02);
    QCOMPARE(hint(), QStringLiteral("Min. Level: 0.0200"));
    Record().bmAmpMod = 2;
    enter(2, QStringLiteral("12"));
    QCOMPARE(Record().mAmp, 10.0);
    QCOMPARE(hint(), QStringLiteral("Am-Modulation is On. Max. Level: 10.0000"));
}

// Each row types wanted and unwanted characters mixed together. Set A drops the letters, blank and
// signs but turns a comma into a point and e into E. Set B also accepts minus and plus. Set C
// keeps digits only, so "5.-0eE+ 1" becomes 501.
void TestMainWindow::keySets_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inField");
    QTest::newRow("set A") << 1 << "a1 b,5e-+x/"
                           << "1.5E/";
    QTest::newRow("set B") << 4 << "-0,1e+q "
                           << "-0.1E+";
    QTest::newRow("set C") << 5 << "5.-0eE+ 1"
                           << "501";
}

void TestMainWindow::keySets()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, inField);
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    click("opmod", 0); // AM enables the depth field
    QLineEdit* f = text(field);
    f->setFocus();
    f->clear();
    QTest::keyClicks(f, typed);
    QCOMPARE(f->text(), inField);
    // Backspace arrives as a key press too. The filter has to let it through, or a typing mistake
    // could not be corrected.
    QTest::keyClick(f, Qt::Key_Backspace);
    QCOMPARE(f->text(), inField.chopped(1));
}

// Enter in the sweep fields goes 10, 11, 12 and back to 10; the fourth step proves that the circle
// closes. The sweep has to be switched on first, since these fields are disabled while it is off
// and could not take the focus.
void TestMainWindow::enterWalksTheFields()
{
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
    click("opwob", 1);
    text(10)->setFocus();
    for (const int next : {11, 12, 10, 11}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), text(next));
    }
    // The main frequency keeps the focus after Enter.
    text(1)->setFocus();
    QTest::keyClick(text(1), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), text(1));
}

// Values beyond a limit are replaced by the limit and reported. A value inside the limits is only
// rounded to the shown decimals, so 0.016 becomes 0.02 both in the field and in the record,
// without a hint.
void TestMainWindow::phaseAndSweepTimeLimits()
{
    auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    tabs->setCurrentIndex(1);
    click("opmod", 2);
    enter(8, QStringLiteral("400"));
    QCOMPARE(Record().mPhasea, 359.9);
    QCOMPARE(text(8)->text(), QStringLiteral("359.9"));
    QCOMPARE(hint(), QStringLiteral("Phaseange: 0° to 359.9°"));
    QCOMPARE(QApplication::focusWidget(), text(9));

    tabs->setCurrentIndex(2);
    click("opwob", 1);
    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
        const char* hint;
    };
    for (const Case c : {Case{"0", 0.01, "0.01", "Minimum sweep time : 0.01 sec"},
                         Case{"100", 40.0, "40.00", "Maximun sweep time : 40 sec"},
                         Case{"0.016", 0.02, "0.02", ""}}) {
        Hint().reset();
        enter(12, QString::fromLatin1(c.typed));
        QCOMPARE(Record().mtWobbel, c.stored);
        QCOMPARE(text(12)->text(), QString::fromLatin1(c.shown));
        QCOMPARE(hint(), QString::fromUtf8(c.hint));
    }
    // Enter moved the focus on, and leaving the field stored what it shows.
    QCOMPARE(QApplication::focusWidget(), text(10));
}

// The unit follows from the value itself and not from its rounded text. 999.99996 is below 1000
// and stays in Hz, although four decimals round it to "1000.0000". Exactly 1000 is already shown
// in kHz. The number of decimals grows with the unit: four for Hz, seven for kHz and ten for MHz.
void TestMainWindow::frequencyDisplay_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("unit");
    QTest::newRow("999.99996 Hz") << 999.99996 << "1000.0000"
                                  << "Hz";
    QTest::newRow("999.5 Hz") << 999.5 << "999.5000"
                              << "Hz";
    QTest::newRow("1000 Hz") << 1000.0 << "1.0000000"
                             << "kHz";
    QTest::newRow("1 MHz") << 1e6 << "1.0000000000"
                           << "MHz";
    QTest::newRow("15 MHz") << 15e6 << "15.0000000000"
                            << "MHz";
}

void TestMainWindow::frequencyDisplay()
{
    QFETCH(double, hz);
    QFETCH(QString, shown);
    QFETCH(QString, unit);
    Record().mFreq = hz;
    m_window->RefreshMainWindow();
    QCOMPARE(text(1)->text(), shown);
    QCOMPARE(label(4)->text(), unit);
    const int index = unit == u"Hz" ? 0 : (unit == u"kHz" ? 1 : 2);
    QVERIFY(option("unit", index)->isChecked());
}

// Carrier and hop frequency choose their units separately: 500 stays in Hz while 2000 becomes
// 2.0000000 kHz, in the overview text as well as in the fields. The AM depth field stays disabled
// because only FSK is on.
void TestMainWindow::fskOverviewAndFields()
{
    Record().bmFMod = 2;
    Record().mcFreq = 500.0;
    Record().mhFreq = 2000.0;
    m_window->RefreshMainWindow();
    const QString overview =
        m_window->findChild<QPlainTextEdit*>(QStringLiteral("Text3"))->toPlainText();
    QVERIFY(overview.contains(QStringLiteral("Carrier frequency: 500.0000Hz")));
    QVERIFY(overview.contains(QStringLiteral("Hop frequency: 2.0000000kHz")));
    QCOMPARE(text(6)->text(), QStringLiteral("500.0000"));
    QCOMPARE(label(16)->text(), QStringLiteral("Hz"));
    QVERIFY(option("ocFreq", 0)->isChecked());
    QCOMPARE(text(7)->text(), QStringLiteral("2.0000000"));
    QCOMPARE(label(17)->text(), QStringLiteral("kHz"));
    QVERIFY(option("ohFreq", 1)->isChecked());
    QVERIFY(option("opmod", 1)->isChecked());
    QVERIFY(text(6)->isEnabled());
    QVERIFY(!text(5)->isEnabled());
}

// With the sweep off its fields are disabled but still filled from the record, so the stored 2500
// Hz can be read as 2.5000000 in the start field.
void TestMainWindow::sweepOffDisablesButShows()
{
    Record().msWobbel = 2500.0;
    m_window->RefreshMainWindow();
    for (const int n : {10, 11, 12}) {
        QVERIFY(!text(n)->isEnabled());
    }
    for (int n = 18; n <= 22; ++n) {
        QVERIFY(!label(n)->isEnabled());
    }
    QCOMPARE(text(10)->text(), QStringLiteral("2.5000000"));
    QCOMPARE(text(11)->text(), QStringLiteral("50.0000000"));
    QCOMPARE(text(12)->text(), QStringLiteral("1.00"));
    QVERIFY(option("opwob", 0)->isChecked());
}

// The value 9 lies outside the options 0 to 8. The window must then leave the sketch empty and no
// signal option selected, instead of keeping the picture and the selection of the previous signal.
void TestMainWindow::unknownSignalDrawsNothing()
{
    auto* sketch = m_window->findChild<SketchView*>(QStringLiteral("Picture1"));
    QCOMPARE(sketch->sketch().lines.size(), 63); // the sine at start
    Record().bmSignal = 9;
    m_window->RefreshMainWindow();
    QVERIFY(sketch->sketch().lines.isEmpty());
    QVERIFY(sketch->sketch().text.isEmpty());
    QCOMPARE(text(1)->toolTip(), QStringLiteral("The frequency can not be varied in noise mode"));
    for (int i = 0; i <= 8; ++i) {
        QVERIFY(!option("opsignal", i)->isChecked());
    }
    click("opsignal", 7);
    QCOMPARE(sketch->sketch().text, QStringLiteral("White noise"));
    click("opsignal", 2);
    QCOMPARE(text(11)->toolTip(), QStringLiteral("The maximum frequency range is 1MHz"));
    QCOMPARE(Record().bmSignal, 2);
}

// The record is filled directly with a level that is too high for AM in Vrms. Showing it is enough
// to cap it: half of 7.07 is 3.535, and the corrected value is written back to the record.
void TestMainWindow::vrmsCappedWhenAmIsShown()
{
    Record().tmVPP = false;
    Record().mAmp = 5.0;
    Record().bmAmpMod = 2;
    m_window->RefreshMainWindow();
    QCOMPARE(Record().mAmp, 3.535);
    QCOMPARE(hint(), QStringLiteral("Am-Modulation is On. Max. Level: 3.5350"));
    QCOMPARE(label(6)->text(), QStringLiteral("RMS"));
    QCOMPARE(text(2)->toolTip(),
             QStringLiteral("Level range is from 0.007 Vrms to 7.07 Vrms (incl. 2X offset)"));
    QCOMPARE(text(4)->toolTip(),
             QStringLiteral("Max offset in range3 is 5.00V (level <= 7.07 Vrms)"));
}

// The overview text is built when its tab is selected, not when a setting changes. After the click
// it still names the old mode, also on the middle tab, and is right again only on the return to
// tab 0.
void TestMainWindow::overviewTabRebuilds()
{
    auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    auto* overview = m_window->findChild<QPlainTextEdit*>(QStringLiteral("Text3"));
    QVERIFY(overview->toPlainText().endsWith(QStringLiteral("Mode: Free running")));
    tabs->setCurrentIndex(2);
    click("opmodes", 3);
    QCOMPARE(Record().bmMode, 3);
    QVERIFY(overview->toPlainText().endsWith(QStringLiteral("Mode: Free running")));
    tabs->setCurrentIndex(1);
    QVERIFY(overview->toPlainText().endsWith(QStringLiteral("Mode: Free running")));
    tabs->setCurrentIndex(0);
    QVERIFY(overview->toPlainText().endsWith(QStringLiteral("Mode: Triggered positive slope")));
}

void TestMainWindow::unitSwitch()
{
    enter(2, QStringLiteral("2"));
    QCOMPARE(text(2)->text(), QStringLiteral("2.00000"));
    click("vunit", 1);
    QVERIFY(!Record().tmVPP);
    QCOMPARE(Record().mAmp, 2.0 / std::sqrt(2.0));
    QCOMPARE(text(2)->text(), QStringLiteral("1.41421"));
    QCOMPARE(QApplication::focusWidget(), text(2));
    click("vunit", 0);
    QVERIFY(Record().tmVPP);
    // Converting back starts from the five decimals that the field shows, not from the longer
    // stored value. 1.41421 x 1.41421 gives about 1.999995, so switching to RMS and back loses a
    // little; the next check pins that it stays below 2.
    QCOMPARE(Record().mAmp, 1.41421 * std::sqrt(2.0));
    QVERIFY(Record().mAmp < 2.0);

    // The option already selected changes nothing but the focus.
    text(1)->setFocus();
    const InstrumentSettings before = Record();
    click("vunit", 0);
    QCOMPARE(Record(), before);
    QCOMPARE(QApplication::focusWidget(), text(2));

    // 20 Vpp would convert to 14.14 Vrms, more than the maximum of 7.07, so the switch of the unit
    // also applies the level limit and says so.
    enter(2, QStringLiteral("20"));
    Hint().reset();
    click("vunit", 1);
    QCOMPARE(Record().mAmp, 7.07);
    QCOMPARE(hint(), QStringLiteral("Max. Level: 7.0700"));
}

// AM and FSK exclude each other: choosing one sets the field of the other to 0. Coming back to AM
// starts at 2 again, not at the 1 chosen earlier. Option 3 switches modulation off and disables
// the frame with the AM choice.
void TestMainWindow::modulationOptions()
{
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    click("opmod", 0);
    click("opAmMod", 1);
    QCOMPARE(Record().bmAmpMod, 1);
    click("opmod", 1);
    QCOMPARE(Record().bmFMod, 2);
    QCOMPARE(Record().bmAmpMod, 0);
    click("opmod", 0);
    QCOMPARE(Record().bmAmpMod, 2); // internal, whatever was chosen before
    QCOMPARE(Record().bmFMod, 0);
    QVERIFY(option("opAmMod", 0)->isChecked());
    click("opmod", 3);
    QCOMPARE(Record().bmAmpMod, 0);
    QVERIFY(!m_window->findChild<QGroupBox*>(QStringLiteral("Frame2"))->isEnabled());
}

void TestMainWindow::optionsRunOnClicksOnly()
{
    // Showing a record changes nothing in it, even where options must be selected.
    Record().bmSignal = 4;
    Record().bmMode = 2;
    Record().tmIntRef = false;
    Record().bmWobbel = 1;
    // The expected record is a copy with the range set to 2, because showing a record also works
    // out bmBereich from the level. That is the one field the refresh may write here; a change
    // elsewhere would mean that selecting an option had run its click handler.
    const InstrumentSettings before = [] {
        InstrumentSettings s = Record();
        s.bmBereich = 2;
        return s;
    }();
    m_window->RefreshMainWindow();
    QCOMPARE(Record(), before);
    QVERIFY(option("opsignal", 4)->isChecked());
    QVERIFY(option("opmodes", 2)->isChecked());
    QVERIFY(option("opreference", 1)->isChecked());
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
    click("opreference", 0);
    QVERIFY(Record().tmIntRef);
}

// Each pair is a label number and the field it belongs to. A buddy label gives a screen reader the
// name of its field, and the unit frames carry their names as accessible text. The frames are
// listed in the order of the expected names, so both lists must be changed together.
void TestMainWindow::accessibility()
{
    const std::array<std::pair<int, int>, 11> buddies{{{1, 1},
                                                       {2, 2},
                                                       {10, 4},
                                                       {11, 5},
                                                       {12, 6},
                                                       {13, 7},
                                                       {14, 8},
                                                       {15, 9},
                                                       {19, 10},
                                                       {21, 11},
                                                       {22, 12}}};
    for (const auto& [l, t] : buddies) {
        QCOMPARE(label(l)->buddy(), text(t));
    }
    QStringList names;
    for (const int frame : {10, 12, 13, 14, 15, 11}) {
        names << m_window->findChild<QGroupBox*>(QStringLiteral("Frame%1").arg(frame))
                     ->accessibleName();
    }
    QCOMPARE(names, (QStringList{"Frequency unit", "Carrier frequency unit", "Hop frequency unit",
                                 "Sweep start unit", "Sweep stop unit", "Level unit"}));
}

// Without a connection Command3 and Command4 only leave a hint, and Command7 stays silent. The
// output switch still changes the record and the label. No dialog may open in any of these cases,
// which the empty calls list confirms.
void TestMainWindow::notConnectedButtons()
{
    for (const char* name : {"Command3", "Command4"}) {
        Hint().reset();
        QTest::mouseClick(m_window->findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
        QCOMPARE(hint(), QStringLiteral("Not connected - RM ist off"));
    }
    Hint().reset();
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command7")),
                      Qt::LeftButton);
    QCOMPARE(hint(), QString());
    click("Opoutput", 0);
    QVERIFY(Record().tmOut);
    QCOMPARE(label(3)->text(), QStringLiteral("Output: On"));
    QCOMPARE(label(3)->palette().color(QPalette::Window), QColor(255, 128, 128));
    QVERIFY(m_dialogs->calls.isEmpty());
}

void TestMainWindow::outputSwitchSendsAtOnce()
{
    QVERIFY(m_sim.start(2));
    ConnectInstrument();
    QCOMPARE(App().Connected, 1);
    // Connecting already exchanges lines with the simulator. Clearing its log here means the
    // comparison sees only what the click sent.
    m_sim.clearLog();
    click("Opoutput", 0);
    QCOMPARE(m_sim.syncedLines(), QStringList{"OT1"});
    m_sim.clearLog();
    click("Opoutput", 1);
    QCOMPARE(m_sim.syncedLines(), QStringList{"OT0"});
    QCOMPARE(label(3)->text(), QStringLiteral("Output: Off"));
    QCOMPARE(label(3)->palette().color(QPalette::Window), QColor(255, 255, 128));
}

// Covers both directions: Command4 sends the window's settings to the instrument, and Command3
// reads the instrument's state back.
void TestMainWindow::readAndSetAgainstInstrument()
{
    QVERIFY(m_sim.start(2));
    ConnectInstrument();
    m_sim.clearLog();
    click("opsignal", 1);
    click("unit", 0);
    enter(1, QStringLiteral("2500"));
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command4")),
                      Qt::LeftButton);
    const QStringList lines = m_sim.syncedLines();
    // Pins the first eight commands and their order, and below that the closing query. The lines
    // in between are left open. The frequency goes out in Hz, padded with zeros to eight digits
    // before the point, whatever unit the window shows.
    QCOMPARE(lines.mid(0, 8),
             (QStringList{"sqr", "ctm", "SW0", "rfi", "am0", "psk0", "fsk0", "frq:00002500.0000"}));
    QCOMPARE(lines.last(), QStringLiteral("frq?"));
    QCOMPARE(text(1)->text(), QStringLiteral("2.5000000"));

    // The instrument changed at its front panel: "Read" brings it into the window.
    Send(QStringLiteral("tri"));
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command3")),
                      Qt::LeftButton);
    QCOMPARE(Record().bmSignal, 2);
    QVERIFY(option("opsignal", 2)->isChecked());
    QVERIFY(m_dialogs->calls.isEmpty());
    QVERIFY(!IsBusy());
}

// Checks a settled pair twice: by a refresh, then by typing the shown text of both fields in
// again. The second pass catches a value stored with more decimals than its field shows, since
// re-entering it would change the record. The context string goes into the failure messages and
// tells the caller's cases apart.
void TestMainWindow::expectRefreshChangesNothing(const QString& context)
{
    const InstrumentSettings before = Record();
    const QString levelShown = text(2)->text();
    const QString offsetShown = text(4)->text();
    Hint().reset();
    m_window->RefreshMainWindow();
    QVERIFY2(hint().isEmpty(), qPrintable(context + QStringLiteral(" hint: ") + hint()));
    QVERIFY2(Record() == before, qPrintable(context));
    QCOMPARE(text(2)->text(), levelShown);
    QCOMPARE(text(4)->text(), offsetShown);
    // What the fields show is what the record holds: leaving them changes nothing either.
    for (const int n : {2, 4}) {
        // Leading blanks in a field are padding of the display and not part of the number, so they
        // are not typed.
        enter(n, text(n)->text().trimmed());
        QVERIFY2(hint().isEmpty(), qPrintable(context + QStringLiteral(" re-entered: ") + hint()));
        QVERIFY2(Record() == before, qPrintable(context + QStringLiteral(" re-entered")));
    }
}

void TestMainWindow::rulesLeaveAPairThatPasses()
{
    struct Case
    {
        const char* name;
        bool vppFirst; // entered in Vpp, then switched to Vrms
        const char* level;
        const char* offset;
        const char* laterLevel;
        const char* levelShown;
        const char* offsetShown;
        int range;
    };
    const Case cases[] = {
        // The level at its Vrms maximum leaves no room: the offset gives way, the range stays.
        {"10 Vpp, 5 V, then RMS", true, "10", "5", nullptr, "7.07000", "0.0000", 3},
        // Range 2 takes no 1 V offset: 0.5 V would still not fit, a smaller offset does.
        {"Vrms 1/1, then 0.5", false, "1.0", "1.0", "0.5", "0.50000", "0.1410", 2},
        // The lowered level is cut at its five shown decimals.
        {"Vrms 0.6 at 0.3", false, "0.1", "0.3", "0.6", "0.27570", "0.3000", 2},
        // The lowered offset is cut, not rounded up, at its two kept decimals.
        {"Vpp 15.54418 at -4.3", true, "15.54418", "-4.3", nullptr, "15.54418", "-2.2200", 3},
    };
    for (const Case& c : cases) {
        Record() = InstrumentSettings{};
        m_window->RefreshMainWindow();
        click("vunit", c.vppFirst ? 0 : 1);
        enter(2, QString::fromLatin1(c.level));
        enter(4, QString::fromLatin1(c.offset));
        // The case name steers the test: one that ends in "then RMS" switches the unit after both
        // entries. Renaming such a case changes what it does.
        if (std::string_view(c.name).ends_with("then RMS")) {
            click("vunit", 1);
        }
        if (c.laterLevel != nullptr) {
            enter(2, QString::fromLatin1(c.laterLevel));
        }
        QCOMPARE(text(2)->text(), QString::fromLatin1(c.levelShown));
        QCOMPARE(text(4)->text(), QString::fromLatin1(c.offsetShown));
        QCOMPARE(Record().bmBereich, c.range);
        expectRefreshChangesNothing(QString::fromLatin1(c.name));
    }
}

// Of ten equally likely draws four enter a level, four an offset, one switches the unit and one
// changes AM. After each step the test works out the limits for itself and then asks for a refresh
// without effect.
void TestMainWindow::rulesHoldForRandomEntries()
{
    // Levels and offsets typed in any order, in either unit, with AM and the offset box
    // switched in between: whatever the rules leave passes them.
    QRandomGenerator random(5740);
    // Many of these values lie at or just beside the borders between ranges and the maximum
    // levels, which evenly spread random numbers would rarely hit.
    const char* levels[] = {"0.02", "0.0071", "0.07", "0.0705", "0.2", "0.205", "0.21", "0.7",
                            "0.71", "2",      "2.5",  "7.07",   "10",  "19.99", "20"};
    const auto anyLevel = [&] {
        if (random.bounded(2) == 0) {
            return QString::fromLatin1(levels[random.bounded(int(std::size(levels)))]);
        }
        // Gives a level from 0 up to but not including 20, with one to five decimals, because
        // bounded leaves out its upper end. Levels below the minimum are wanted too: the limits
        // have to correct them.
        return QString::number(random.bounded(20.0), 'f', random.bounded(1, 6));
    };
    const auto anyOffset = [&] {
        return QString::number(random.bounded(12.0) - 6.0, 'f', random.bounded(1, 5));
    };
    auto* check1 = m_window->findChild<QCheckBox*>(QStringLiteral("Check1"));
    m_window->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    for (int step = 0; step < 250; ++step) {
        const int what = random.bounded(10);
        QString context = QStringLiteral("step %1: ").arg(step);
        if (what < 4) {
            const QString typed = anyLevel();
            context += QStringLiteral("level ") + typed;
            enter(2, typed);
        } else if (what < 8) {
            const QString typed = anyOffset();
            context += QStringLiteral("offset ") + typed;
            enter(4, typed);
        } else if (what == 8) {
            // Picks the unit that is not in force, 1 for RMS and 0 for VPP. Clicking the selected
            // option again would change nothing but the focus.
            const int unit = Record().tmVPP ? 1 : 0;
            context += QStringLiteral("unit %1").arg(unit);
            click("vunit", unit);
            // The converted level is kept unrounded; its field commits it as shown.
            enter(2, text(2)->text().trimmed());
        } else {
            const bool am = random.bounded(2) == 0;
            context += am ? QStringLiteral("AM on") : QStringLiteral("AM off");
            click("opmod", am ? 0 : 3);
            // The offset box is clicked only while AM is off, since AM refuses it. The click
            // toggles, so it can switch the offset on or off.
            if (!am && random.bounded(2) == 0) {
                QTest::mouseClick(check1, Qt::LeftButton);
            }
            // Switching AM leaves an offset on until the rules next run: a commit.
            enter(2, text(2)->text().trimmed());
        }
        context += QStringLiteral(" -> %1 / %2").arg(text(2)->text(), text(4)->text());
        QCOMPARE(Record().bmBereich, LevelRange(Record().mAmp, Record().tmVPP));
        const InstrumentSettings& s = Record();
        const double factor = s.tmVPP ? 2.0 : std::sqrt(2.0);
        // The small allowance covers rounding in the floating-point sum. A pair that lies exactly
        // on the limit must not fail because of the last binary digit.
        QVERIFY2(factor * std::fabs(s.mOffset) + s.mAmp <=
                     LevelPlusOffsetLimit(s.bmBereich, s.tmVPP) + 1e-9,
                 qPrintable(context));
        QVERIFY2(std::fabs(s.mOffset) <= OffsetLimit(s.bmBereich), qPrintable(context));
        expectRefreshChangesNothing(context);
        // A failed check inside the helper ends only the helper. Without this exit the loop would
        // go on from a state already known to be wrong and bury the first failure under later
        // ones.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void TestMainWindow::unitOptionsShowTheRecord()
{
    // At start the default Vpp is selected.
    QVERIFY(option("vunit", 0)->isChecked());
    QVERIFY(!option("vunit", 1)->isChecked());

    // A loaded file in Vrms selects "RMS", running no handler (the level stays as stored).
    InstrumentSettings rms;
    rms.tmVPP = false;
    rms.mAmp = 0.5;
    Record() = rms;
    const QString file = QDir(m_dir->path()).filePath(QStringLiteral("rms.set"));
    App().SettingsFileName = file;
    SaveProgramSettings();
    // Puts the window back to the Vpp defaults after saving, so that the "RMS" seen after loading
    // can only come from the file.
    Record() = InstrumentSettings{};
    m_window->RefreshMainWindow();
    // Queues the path that the scripted file dialog will hand back when the menu entry asks for a
    // file.
    m_dialogs->files.push_back(file);
    m_window->mnulset_Click();
    QVERIFY(option("vunit", 1)->isChecked());
    // If selecting "RMS" had run the click handler, the level would have been converted once more,
    // from 0.5 to about 0.354.
    QCOMPARE(Record().mAmp, 0.5);

    // "Read" from an instrument in Vpp selects "VPP" again.
    QVERIFY(m_sim.start(2));
    ConnectInstrument();
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command3")),
                      Qt::LeftButton);
    QVERIFY(Record().tmVPP);
    QVERIFY(option("vunit", 0)->isChecked());
    QVERIFY(!option("vunit", 1)->isChecked());
}

// Tries wide, tall and flat areas, so that in some the width and in others the height sets the
// font size. An unknown family name is included because Qt then substitutes another font with its
// own measurements. The size may shrink from the designed 36 points but must not grow beyond it.
void TestMainWindow::sketchCaptionsFit()
{
    // Whatever font the system falls back to, and however small the sketch, the caption
    // stays inside it.
    for (const char* family : {"Arial", "DejaVu Serif", "Courier", "NoSuchFont"}) {
        for (const QSizeF room :
             {QSizeF(120, 40), QSizeF(300, 150), QSizeF(40, 300), QSizeF(900, 20)}) {
            QFont designed(QString::fromLatin1(family));
            designed.setPointSizeF(36);
            for (const char* caption : {"White noise", "Pink noise"}) {
                const QFont font = FitCaptionFont(designed, QString::fromLatin1(caption), room);
                const QSizeF needed =
                    QFontMetricsF(font).size(Qt::TextSingleLine, QString::fromLatin1(caption));
                QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                         family);
                QVERIFY(font.pointSizeF() <= 36);
            }
        }
    }
    // Where it fits already, it keeps its size.
    QFont small(QStringLiteral("Arial"));
    small.setPointSizeF(8);
    QCOMPARE(FitCaptionFont(small, QStringLiteral("Pink noise"), QSizeF(800, 400)).pointSizeF(),
             8.0);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
