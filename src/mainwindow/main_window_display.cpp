// SPDX-License-Identifier: MIT
// The display procedures: the record written into the controls.
#include "core/busy.h"
#include "core/hint_line.h"
#include "core/numbers.h"
#include "mainwindow/entry_field.h"
#include "mainwindow/main_window.h"
#include "mainwindow/sketch_view.h"
#include "rules/display.h"
#include "rules/instrument_limits.h"
#include "rules/sketch.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {
// Writes the settings record into the main window's controls. Each value goes from Record()
// through a formatting or rules function to its field, label or option, and RefreshMainWindow runs
// the procedures in a fixed order. Some lead on to others: ShowOverview redraws the preview, and
// ApplyLevelRules ends with ApplyOffsetRules. Showing is not purely one way, since
// ShowModulationPage lowers the level in the record when amplitude modulation does not allow it.
const QColor kOutputOnColour{255, 128, 128};
const QColor kOutputOffColour{255, 255, 128};
} // namespace

// Checks the option with this id. An id that no button has leaves the whole group unchecked, so
// the display does not claim a choice the record does not hold.
void MainWindow::selectOption(QButtonGroup* group, int id)
{
    // Selecting an option to show the record runs no handler: those follow buttonClicked,
    // which only the user's own click emits.
    if (QAbstractButton* option = group->button(id)) {
        option->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the loop and then restored.
    group->setExclusive(false);
    for (QAbstractButton* option : group->buttons()) {
        option->setChecked(false);
    }
    group->setExclusive(true);
}

void MainWindow::showHints(const QStringList& hints)
{
    for (const QString& hint : hints) {
        ShowHint(hint);
    }
}

void MainWindow::showFrequencyIn(int field, int unitLabel, QButtonGroup* unit, double hz)
{
    // One call yields the number, the unit text and the option's index, so field, label and unit
    // buttons agree. The index serves as the button id in the unit group.
    const FrequencyDisplay d = ShowInUnit(hz, DecimalSeparator());
    m_text[static_cast<std::size_t>(field)]->setText(d.number);
    m_label[static_cast<std::size_t>(unitLabel)]->setText(d.unit);
    selectOption(unit, d.unitIndex);
}

void MainWindow::RefreshMainWindow()
{
    ShowSweep();
    ShowOperationMode();
    ShowReference();
    ShowWaveformLimits();
    ShowFrequency();
    ShowOverview();
    ShowOutputState();
    ApplyLevelRules();
    // Comes after the level rules: if it lowers the level for amplitude modulation, it runs those
    // rules again itself, and the level field ends with the lowered value.
    ShowModulationPage();
}

void MainWindow::ShowFrequency()
{
    showFrequencyIn(kTextFrequency, kLabelFrequencyUnit, m_unit, Record().mFreq);
}

void MainWindow::ShowSweep()
{
    const InstrumentSettings& s = Record();
    selectOption(m_opwob, s.bmWobbel);
    // With bmWobbel at 0 the fields and labels are disabled, but their values are still written
    // below, so they are current when the sweep is switched on.
    const bool on = s.bmWobbel != 0;
    for (const int n : {kTextSweepStart, kTextSweepStop, kTextSweepTime}) {
        m_text[static_cast<std::size_t>(n)]->setEnabled(on);
    }
    for (const int n : {kLabelSweepStartUnit, kLabelSweepStart, kLabelSweepStopUnit,
                        kLabelSweepStop, kLabelSweepTime}) {
        m_label[static_cast<std::size_t>(n)]->setEnabled(on);
    }
    showFrequencyIn(kTextSweepStart, kLabelSweepStartUnit, m_owopsfreq, s.msWobbel);
    showFrequencyIn(kTextSweepStop, kLabelSweepStopUnit, m_owopefreq, s.meWobbel);
    m_text[kTextSweepTime]->setText(FormatNumber(s.mtWobbel, u"0.00"));
}

void MainWindow::ShowModulationPage()
{
    InstrumentSettings& s = Record();
    // The order matters: the values double as button ids in m_opmod, from 0 for Am to 3 for Off.
    enum class Page
    {
        Am,
        Fsk,
        Psk,
        Off
    };
    // Amplitude modulation takes precedence: bmAmpMod 1 with bmFMod 2 gives Am, while bmAmpMod 0
    // with bmFMod 1 gives Psk. Values not named here give Off.
    const Page page = (s.bmAmpMod == 1 || s.bmAmpMod == 2) ? Page::Am
                      : s.bmFMod == 2                      ? Page::Fsk
                      : s.bmFMod == 1                      ? Page::Psk
                                                           : Page::Off;
    selectOption(m_opmod, static_cast<int>(page));
    m_frame2->setEnabled(page == Page::Am);
    m_frame3->setEnabled(page == Page::Fsk);
    m_frame4->setEnabled(page == Page::Psk);
    const bool am = page == Page::Am;
    m_text[kTextAmDepth]->setEnabled(am);
    m_label[kLabelAmDepth]->setEnabled(am);
    m_opAmMod->button(0)->setEnabled(am);
    m_opAmMod->button(1)->setEnabled(am);
    const bool fsk = page == Page::Fsk;
    for (const int n : {kLabelCarrier, kLabelHop, kLabelCarrierUnit, kLabelHopUnit}) {
        m_label[static_cast<std::size_t>(n)]->setEnabled(fsk);
    }
    m_text[kTextCarrier]->setEnabled(fsk);
    m_text[kTextHop]->setEnabled(fsk);
    if (page != Page::Fsk) { // FSK leaves the phase controls as they are
        const bool psk = page == Page::Psk;
        m_label[kLabelPhase0]->setEnabled(psk);
        m_label[kLabelPhase1]->setEnabled(psk);
        m_text[kTextPhase0]->setEnabled(psk);
        m_text[kTextPhase1]->setEnabled(psk);
    }

    switch (page) {
    case Page::Am: {
        m_text[kTextAmDepth]->setText(AmDepthText(s.bmAmDepth));
        // The numbers cross over: bmAmpMod 1 selects option 1, and bmAmpMod 2 selects option 0.
        selectOption(m_opAmMod, s.bmAmpMod == 1 ? 1 : 0);
        // The cap depends on the level unit held in tmVPP. With a cap of 5, a level of 8 is
        // written back to the record as 5, while a level of exactly 5 is left alone and gives no
        // hint. The hint is raised after the rules have run, so it follows any hints of theirs.
        const double cap = MaxLevel(s.tmVPP, true);
        if (s.mAmp > cap) {
            s.mAmp = cap;
            ApplyLevelRules();
            ShowHint(QStringLiteral("Am-Modulation is On. Max. Level: ") +
                     FormatNumber(cap, u"0.0000"));
        }
        break;
    }
    case Page::Fsk:
        showFrequencyIn(kTextCarrier, kLabelCarrierUnit, m_ocFreq, s.mcFreq);
        showFrequencyIn(kTextHop, kLabelHopUnit, m_ohFreq, s.mhFreq);
        break;
    case Page::Psk:
        m_text[kTextPhase0]->setText(FormatNumber(s.mPhasea, u"0.0"));
        m_text[kTextPhase1]->setText(FormatNumber(s.mPhaseb, u"0.0"));
        break;
    case Page::Off:
        break;
    }
}

void MainWindow::ShowOperationMode()
{
    selectOption(m_opmodes, Record().bmMode);
}

// Option 0 stands for true and option 1 for false. The output state and the level unit map their
// flags to options the same way.
void MainWindow::ShowReference()
{
    selectOption(m_opreference, Record().tmIntRef ? 0 : 1);
}

void MainWindow::ShowOutputState()
{
    const bool on = Record().tmOut;
    QLabel* indicator = m_label[kLabelOutput];
    indicator->setText(on ? QStringLiteral("Output: On") : QStringLiteral("Output: Off"));
    QPalette p = indicator->palette();
    p.setColor(QPalette::Window, on ? kOutputOnColour : kOutputOffColour);
    indicator->setPalette(p);
    selectOption(m_opoutput, on ? 0 : 1);
}

void MainWindow::ShowOverview()
{
    m_text3->clear();
    m_text3->setPlainText(OverviewText(Record(), DecimalSeparator()));
    DrawSignalPreview();
}

// The sketch is made from the signal number and both point memories, so a change to one of these
// needs a new call. The view's drawSignalPreview() leads here too.
void MainWindow::DrawSignalPreview()
{
    const BusyPointer busy;
    const AppState& app = App();
    m_picture1->setSketch(SketchFor(app.Settings.bmSignal, app.Arb4Points, app.Arb16Points));
}

void MainWindow::ShowWaveformLimits()
{
    const std::uint8_t signal = Record().bmSignal;
    selectOption(m_opsignal, signal);
    // The tip depends on the signal alone, so one text serves all five frequency fields and must
    // be renewed when the signal changes.
    const QString tip = FrequencyToolTip(signal);
    for (const int n : {kTextFrequency, kTextCarrier, kTextHop, kTextSweepStart, kTextSweepStop}) {
        m_text[static_cast<std::size_t>(n)]->setToolTip(tip);
    }
}

void MainWindow::ApplyLevelRules()
{
    InstrumentSettings& s = Record();
    // The rules run before the level is written, so the field shows the value the record holds
    // after them.
    const LevelRulesResult r = LevelRules(s);
    m_label[kLabelLevelUnit]->setText(r.unitLabel);
    selectOption(m_vunit, s.tmVPP ? 0 : 1);
    m_text[kTextLevel]->setToolTip(r.levelToolTip);
    m_text[kTextOffset]->setToolTip(r.offsetToolTip);
    showHints(r.hints);
    m_text[kTextLevel]->setText(FormatNumber(s.mAmp, u"0.00000"));
    // The offset rules come last, so they work on the level as the level rules left it.
    ApplyOffsetRules();
}

void MainWindow::ApplyOffsetRules()
{
    InstrumentSettings& s = Record();
    const OffsetRulesResult r = OffsetRules(s);
    showHints(r.hints);
    {
        // The box shows tmOffset; its handler is for the user's clicks.
        const QSignalBlocker blocker(m_check1);
        m_check1->setChecked(r.offsetChecked);
    }
    m_text[kTextOffset]->setText(FormatNumber(s.mOffset, u"0.0000"));
}
