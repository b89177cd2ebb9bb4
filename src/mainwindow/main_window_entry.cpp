// SPDX-License-Identifier: MIT
// The numeric entry fields and the option handlers.
#include "display.h"
#include "entry_field.h"
#include "hint_line.h"
#include "instrument_limits.h"
#include "main_window.h"
#include "numbers.h"
#include "operation.h"
#include "remote_check_box.h"
#include "setting_commands.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

namespace {
double FieldNumber(const EntryField* field)
{
    return ParseUserNumber(field->text(), DecimalSeparator());
}
} // namespace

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
    const std::array<std::pair<QButtonGroup*, int>, 5> units{
        {{m_unit, 1}, {m_ocFreq, 6}, {m_ohFreq, 7}, {m_owopsfreq, 10}, {m_owopefreq, 11}}};
    for (const auto& [group, field] : units) {
        EntryField* target = m_text[static_cast<std::size_t>(field)];
        connect(group, &QButtonGroup::idClicked, target, [target] { target->setFocus(); });
    }
    connect(m_sstab1, &QTabWidget::currentChanged, this, &MainWindow::SSTab1_Click);
    connect(m_check1, &QCheckBox::clicked, this, &MainWindow::Check1_Click);
    for (const int n : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        EntryField* field = m_text[static_cast<std::size_t>(n)];
        connect(field, &EntryField::enterPressed, this, [this, n] {
            commit(n);
            focusAfterEnter(n);
        });
        connect(field, &EntryField::focusLost, this, [this, n] { commit(n); });
    }
    connect(m_cRM, &RemoteCheckBox::mouseUp, this, &MainWindow::cRM_MouseUp);
    connect(m_command3, &QPushButton::clicked, this, &MainWindow::Command3_Click);
    connect(m_command4, &QPushButton::clicked, this, &MainWindow::Command4_Click);
    connect(m_command7, &QPushButton::clicked, this, &MainWindow::Command7_Click);
}

void MainWindow::commit(int field)
{
    if (OperationRunning()) {
        return; // the record holds still; the field commits when it is next left
    }
    InstrumentSettings& s = Record();
    switch (field) {
    case 1:
        commitFrequency(1, m_unit, s.mFreq, [this] { ShowFrequency(); });
        break;
    case 2:
        commitLevel();
        break;
    case 4:
        commitOffset();
        break;
    case 5:
        commitAmDepth();
        break;
    case 6:
        commitFrequency(6, m_ocFreq, s.mcFreq, [this] { ShowModulationPage(); });
        break;
    case 7:
        commitFrequency(7, m_ohFreq, s.mhFreq, [this] { ShowModulationPage(); });
        break;
    case 8:
        commitPhase(8, s.mPhasea);
        break;
    case 9:
        commitPhase(9, s.mPhaseb);
        break;
    case 10:
        commitFrequency(10, m_owopsfreq, s.msWobbel, [this] { ShowSweep(); });
        break;
    case 11:
        commitFrequency(11, m_owopefreq, s.meWobbel, [this] { ShowSweep(); });
        break;
    case 12:
        commitSweepTime();
        break;
    default:
        break;
    }
}

void MainWindow::focusAfterEnter(int field)
{
    // Enter walks FSK and PSK in pairs and the sweep fields in a circle.
    int next = 0;
    switch (field) {
    case 6:
        next = 7;
        break;
    case 7:
        next = 6;
        break;
    case 8:
        next = 9;
        break;
    case 9:
        next = 8;
        break;
    case 10:
        next = 11;
        break;
    case 11:
        next = 12;
        break;
    case 12:
        next = 10;
        break;
    default:
        return;
    }
    EntryField* target = m_text[static_cast<std::size_t>(next)];
    if (target->isEnabled() && target->isVisible()) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::commitFrequency(int field, QButtonGroup* unit, double& target,
                                 const std::function<void()>& show)
{
    const double typed = FieldNumber(m_text[static_cast<std::size_t>(field)]);
    QStringList hints;
    target = ClampFrequency(typed * UnitFactor(unit->checkedId()), hints);
    showHints(hints);
    show();
}

void MainWindow::commitLevel()
{
    InstrumentSettings& s = Record();
    QStringList hints;
    const double level = ClampLevel(FieldNumber(m_text[2]), s.tmVPP, s.bmAmpMod != 0, hints);
    showHints(hints);
    s.mAmp = level;
    ApplyLevelRules();
}

void MainWindow::commitOffset()
{
    Record().mOffset = FieldNumber(m_text[4]);
    ApplyOffsetRules();
}

void MainWindow::commitAmDepth()
{
    Record().bmAmDepth = AmDepthFromEntry(FieldNumber(m_text[5]));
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
    Record().mtWobbel = ClampSweepTime(FieldNumber(m_text[12]), hints);
    showHints(hints);
    ShowSweep();
}

void MainWindow::Check1_Click()
{
    Record().tmOffset = m_check1->isChecked();
    ApplyOffsetRules();
}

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
    Record().tmIntRef = index == 0;
}

void MainWindow::Opoutput_Click(int index)
{
    runOperation([index] {
        Record().tmOut = index == 0;
        SendOutputState();
    });
    ShowOutputState(); // also puts the option back when the click was refused
}

void MainWindow::opmod_Click(int index)
{
    InstrumentSettings& s = Record();
    switch (index) {
    case 0:
        s.bmFMod = 0;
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
    Record().bmAmpMod = index == 0 ? 2 : 1;
}

void MainWindow::vunit_Click(int index)
{
    InstrumentSettings& s = Record();
    double x = 0.0;
    if (index == 0 && !s.tmVPP) {
        s.tmVPP = true;
        x = FieldNumber(m_text[2]) * std::sqrt(2.0);
    } else if (index == 1 && s.tmVPP) {
        s.tmVPP = false;
        x = FieldNumber(m_text[2]) / std::sqrt(2.0);
    } else {
        m_text[2]->setFocus();
        return;
    }
    QStringList hints;
    x = ClampLevel(x, s.tmVPP, s.bmAmpMod != 0, hints);
    showHints(hints);
    s.mAmp = x;
    ApplyLevelRules();
    m_text[2]->setFocus();
}

void MainWindow::SSTab1_Click()
{
    if (m_sstab1->currentIndex() == 0) {
        ShowOverview();
    }
}

void MainWindow::Command7_Click()
{
    runOperation([] { SendTimeAndDate(); });
}
