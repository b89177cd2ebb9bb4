// SPDX-License-Identifier: MIT
// The numeric entry fields and the option handlers.
#include "commands/setting_commands.h"
#include "core/hint_line.h"
#include "core/numbers.h"
#include "core/operation.h"
#include "mainwindow/entry_field.h"
#include "mainwindow/main_window.h"
#include "mainwindow/remote_check_box.h"
#include "rules/display.h"
#include "rules/instrument_limits.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <cmath>

namespace {
// Reads the text afresh on each call, with the decimal separator in force at that moment. No range
// is checked here: each commit function passes the number on to its own clamp or rule.
double FieldNumber(const EntryField* field)
{
    return ParseUserNumber(field->text(), DecimalSeparator());
}

// An entry field's two handlers by their given names. KeyPress: EntryField filters the
// typed keys by the field's key set, and Enter commits and moves the focus on to `next`
// (0: it stays). LostFocus: leaving the field commits.
struct EntryHandlers
{
    const char* keyPress;
    const char* lostFocus;
    // Both the index into m_text and the case that commit() selects on.
    int field;
    int next;
};

// Enter walks FSK and PSK in pairs and the sweep fields in a circle.
constexpr std::array<EntryHandlers, 11> kEntryHandlers{{
    {"Text1_KeyPress", "Text1_LostFocus", kTextFrequency, kNoText},
    {"Text2_KeyPress", "Text2_LostFocus", kTextLevel, kNoText},
    {"Text4_KeyPress", "Text4_LostFocus", kTextOffset, kNoText},
    {"Text5_KeyPress", "Text5_LostFocus", kTextAmDepth, kNoText},
    {"Text6_KeyPress", "Text6_LostFocus", kTextCarrier, kTextHop},
    {"Text7_KeyPress", "Text7_LostFocus", kTextHop, kTextCarrier},
    {"Text8_KeyPress", "Text8_LostFocus", kTextPhase0, kTextPhase1},
    {"Text9_KeyPress", "Text9_LostFocus", kTextPhase1, kTextPhase0},
    {"Text10_KeyPress", "Text10_LostFocus", kTextSweepStart, kTextSweepStop},
    {"Text11_KeyPress", "Text11_LostFocus", kTextSweepStop, kTextSweepTime},
    {"Text12_KeyPress", "Text12_LostFocus", kTextSweepTime, kTextSweepStart},
}};

// A unit option group's handler by its given name, and the field whose unit it is.
struct UnitHandler
{
    const char* click;
    QButtonGroup* group;
    int field;
};
} // namespace

// The groups, fields, tabs and buttons must exist before this runs, because it reads the member
// pointers that the build functions store. The option groups report through idClicked, which a
// setChecked() call from the program does not emit, so showing the record in the options does not
// run the handlers.
void MainWindow::connectHandlers()
{
    connect(m_opsignal, &QButtonGroup::idClicked, this, &MainWindow::opsignal_Click);
    connect(m_opmodes, &QButtonGroup::idClicked, this, &MainWindow::opmodes_Click);
    connect(m_opwob, &QButtonGroup::idClicked, this, &MainWindow::opwob_Click);
    connect(m_opreference, &QButtonGroup::idClicked, this, &MainWindow::opreference_Click);
    connect(m_opoutput, &QButtonGroup::idClicked, this, &MainWindow::Opoutput_Click);
    connect(m_opmod, &QButtonGroup::idClicked, this, &MainWindow::opmod_Click);
    connect(m_opAmMod, &QButtonGroup::idClicked, this, &MainWindow::opAmMod_Click);
    connect(m_vunit, &QButtonGroup::idClicked, this, &MainWindow::vunit_Click);
    // A unit option takes effect at the next commit; the focus goes back to its field.
    const std::array<UnitHandler, 5> units{{
        {"unit_Click", m_unit, kTextFrequency},
        {"ocFreq_Click", m_ocFreq, kTextCarrier},
        {"ohFreq_Click", m_ohFreq, kTextHop},
        {"owopsfreq_Click", m_owopsfreq, kTextSweepStart},
        {"owopefreq_Click", m_owopefreq, kTextSweepStop},
    }};
    for (const UnitHandler& unit : units) {
        EntryField* target = m_text[static_cast<std::size_t>(unit.field)];
        // The field is the context object, so the connection ends with it. The record stays as it
        // is on this click; the new factor counts when the field commits, for instance when the
        // focus leaves it again.
        connect(unit.group, &QButtonGroup::idClicked, target, [target] { target->setFocus(); });
    }
    // Unlike the click signals, currentChanged also fires when the program switches the tab. The
    // index it carries is dropped, so the handler asks the tab widget.
    connect(m_sstab1, &QTabWidget::currentChanged, this, &MainWindow::SSTab1_Click);
    connect(m_check1, &QCheckBox::clicked, this, &MainWindow::Check1_Click);
    for (const EntryHandlers& entry : kEntryHandlers) {
        EntryField* field = m_text[static_cast<std::size_t>(entry.field)];
        // The entry is captured by value, so the handler doesn't depend on the loop variable. The
        // commit runs before the focus moves; moving it also leaves this field, whose focusLost
        // handler may then commit a second time.
        connect(field, &EntryField::enterPressed, this, [this, entry] {
            commit(entry.field);
            focusAfterEnter(entry.next);
        });
        connect(field, &EntryField::focusLost, this, [this, entry] { commit(entry.field); });
    }
    connect(m_cRM, &RemoteCheckBox::mouseUp, this, &MainWindow::cRM_MouseUp);
    connect(m_command3, &QPushButton::clicked, this, &MainWindow::Command3_Click);
    connect(m_command4, &QPushButton::clicked, this, &MainWindow::Command4_Click);
    connect(m_command7, &QPushButton::clicked, this, &MainWindow::Command7_Click);
}

// The one way from an entry field into the record, for Enter and for lost focus alike. The
// frequency and phase cases hand over a reference to the record's member, so one function serves
// several fields.
void MainWindow::commit(int field)
{
    if (OperationRunning()) {
        return; // the record holds still; the field commits when it is next left
    }
    InstrumentSettings& s = Record();
    switch (field) {
    case kTextFrequency:
        commitFrequency(kTextFrequency, m_unit, s.mFreq, [this] { ShowFrequency(); });
        break;
    case kTextLevel:
        commitLevel();
        break;
    case kTextOffset:
        commitOffset();
        break;
    case kTextAmDepth:
        commitAmDepth();
        break;
    case kTextCarrier:
        commitFrequency(kTextCarrier, m_ocFreq, s.mcFreq, [this] { ShowModulationPage(); });
        break;
    case kTextHop:
        commitFrequency(kTextHop, m_ohFreq, s.mhFreq, [this] { ShowModulationPage(); });
        break;
    case kTextPhase0:
        commitPhase(kTextPhase0, s.mPhasea);
        break;
    case kTextPhase1:
        commitPhase(kTextPhase1, s.mPhaseb);
        break;
    case kTextSweepStart:
        commitFrequency(kTextSweepStart, m_owopsfreq, s.msWobbel, [this] { ShowSweep(); });
        break;
    case kTextSweepStop:
        commitFrequency(kTextSweepStop, m_owopefreq, s.meWobbel, [this] { ShowSweep(); });
        break;
    case kTextSweepTime:
        commitSweepTime();
        break;
    // An index without a case, such as 0 or 3, changes nothing.
    default:
        break;
    }
}

void MainWindow::focusAfterEnter(int next)
{
    if (next == kNoText) {
        return;
    }
    EntryField* target = m_text[static_cast<std::size_t>(next)];
    // isVisible() is also false while the field's tab page or frame is hidden; the focus then
    // stays where it is.
    if (target->isEnabled() && target->isVisible()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

// Shared by five fields, which differ in unit group, record member and display function. With kHz
// chosen checkedId() is 1, so a typed 2.5 becomes 2.5 * UnitFactor(1) before it is clamped.
void MainWindow::commitFrequency(int field, QButtonGroup* unit, double& target,
                                 const std::function<void()>& show)
{
    const double typed = FieldNumber(m_text[static_cast<std::size_t>(field)]);
    QStringList hints;
    // show() gets no value passed in, so the clamped number has to be in target before it runs.
    target = ClampFrequency(typed * UnitFactor(unit->checkedId()), hints);
    showHints(hints);
    show();
}

// The clamp depends on the level unit and on whether AM is on. Both AM sources, 1 and 2, count as
// on.
void MainWindow::commitLevel()
{
    InstrumentSettings& s = Record();
    QStringList hints;
    const double level =
        ClampLevel(FieldNumber(m_text[kTextLevel]), s.tmVPP, s.bmAmpMod != 0, hints);
    showHints(hints);
    s.mAmp = level;
    ApplyLevelRules();
}

// The number goes into the record without a clamp at this point. ApplyOffsetRules() follows here
// and in Check1_Click(), so a new value and a new on/off state take the same path.
void MainWindow::commitOffset()
{
    Record().mOffset = FieldNumber(m_text[kTextOffset]);
    ApplyOffsetRules();
}

void MainWindow::commitAmDepth()
{
    Record().bmAmDepth = AmDepthFromEntry(FieldNumber(m_text[kTextAmDepth]));
    ShowModulationPage();
}

void MainWindow::commitPhase(int field, double& target)
{
    QStringList hints;
    target = ClampPhase(FieldNumber(m_text[static_cast<std::size_t>(field)]), hints);
    showHints(hints);
    ShowModulationPage();
}

void MainWindow::commitSweepTime()
{
    QStringList hints;
    Record().mtWobbel = ClampSweepTime(FieldNumber(m_text[kTextSweepTime]), hints);
    showHints(hints);
    ShowSweep();
}

void MainWindow::Check1_Click()
{
    Record().tmOffset = m_check1->isChecked();
    ApplyOffsetRules();
}

// The option's id is stored directly as the waveform code, so Arbitrary (4k) gives 5 and Pink
// noise 8.
void MainWindow::opsignal_Click(int index)
{
    Record().bmSignal = static_cast<std::uint8_t>(index);
    ShowWaveformLimits();
    DrawSignalPreview();
}

void MainWindow::opmodes_Click(int index)
{
    Record().bmMode = static_cast<std::uint8_t>(index);
}

void MainWindow::opwob_Click(int index)
{
    Record().bmWobbel = static_cast<std::uint8_t>(index);
    ShowSweep();
}

void MainWindow::opreference_Click(int index)
{
    // Option 0 is the internal oscillator, so index 1 stores false.
    Record().tmIntRef = index == 0;
}

void MainWindow::Opoutput_Click(int index)
{
    // The record changes inside the operation, not before it, so a refused click leaves tmOut as
    // it was.
    runOperation([index] {
        Record().tmOut = index == 0;
        SendOutputState();
    });
    ShowOutputState(); // also puts the option back when the click was refused
}

// Each case writes both members, so that choosing one modulation switches the other off. The
// option order isn't the code order: FSK is option 1 but stores 2, PSK is option 2 but stores 1.
void MainWindow::opmod_Click(int index)
{
    InstrumentSettings& s = Record();
    switch (index) {
    case 0:
        s.bmFMod = 0;
        // 2 is the internal source, the same value opAmMod_Click() stores for its option 0, so
        // choosing AM starts with that source.
        s.bmAmpMod = 2;
        break;
    case 1:
        s.bmFMod = 2;
        s.bmAmpMod = 0;
        break;
    case 2:
        s.bmFMod = 1;
        s.bmAmpMod = 0;
        break;
    default:
        s.bmFMod = 0;
        s.bmAmpMod = 0;
        break;
    }
    ShowModulationPage();
}

void MainWindow::opAmMod_Click(int index)
{
    // Neither source may map to 0, since 0 means that AM is off.
    Record().bmAmpMod = index == 0 ? 2 : 1;
}

// Converts the number standing in the field, not the stored mAmp. A click on the unit already in
// force converts nothing and just returns the focus.
void MainWindow::vunit_Click(int index)
{
    InstrumentSettings& s = Record();
    double x = 0.0;
    if (index == 0 && !s.tmVPP) {
        // The flag changes before the clamp below, which must judge the converted number in its
        // new unit.
        s.tmVPP = true;
        x = FieldNumber(m_text[kTextLevel]) * std::sqrt(2.0);
    } else if (index == 1 && s.tmVPP) {
        s.tmVPP = false;
        x = FieldNumber(m_text[kTextLevel]) / std::sqrt(2.0);
    } else {
        m_text[kTextLevel]->setFocus();
        return;
    }
    QStringList hints;
    x = ClampLevel(x, s.tmVPP, s.bmAmpMod != 0, hints);
    showHints(hints);
    s.mAmp = x;
    ApplyLevelRules();
    m_text[kTextLevel]->setFocus();
}

void MainWindow::SSTab1_Click()
{
    // Tab 0 is the Overview page, by the order of the addTab() calls in buildControls().
    if (m_sstab1->currentIndex() == 0) {
        ShowOverview();
    }
}

void MainWindow::Command7_Click()
{
    runOperation([] { SendTimeAndDate(); });
}
