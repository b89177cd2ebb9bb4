// SPDX-License-Identifier: MIT
// The controls of the main window and their arrangement.
#include "mainwindow/entry_field.h"
#include "mainwindow/main_window.h"
#include "mainwindow/remote_check_box.h"
#include "mainwindow/sketch_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QColor kHintTextColour{128, 0, 0};
const QColor kOutputOnColour{255, 128, 128};
const QColor kOutputOffColour{255, 255, 128};
// The order is a contract: a unit's position becomes its button id, which commitFrequency() passes
// to UnitFactor(). Hz is 0, kHz 1 and MHz 2, in all five frequency unit groups.
const QStringList kFrequencyUnits = {QStringLiteral("Hz"), QStringLiteral("kHz"),
                                     QStringLiteral("MHz")};
// Minimum width of the entry fields and of the output indicator, which stands in the same grid
// column as the fields above it.
constexpr int kFieldWidth = 130;

// The number goes into the object name, so 10 gives "Frame10". buildParameters() finds that frame
// again by this name.
QGroupBox* Frame(int number, const QString& caption, QWidget* parent)
{
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QStringLiteral("Frame%1").arg(number));
    return frame;
}

// An indexed option group: the option's index is its id and the value the handler gets.
QButtonGroup* Options(QObject* owner, const char* name, const QStringList& captions,
                      QBoxLayout* layout, QWidget* parent)
{
    auto* group = new QButtonGroup(owner);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < captions.size(); ++i) {
        auto* option = new QRadioButton(captions[i], parent);
        // The index follows the group's name, so "vunit" gives "vunit0" and "vunit1".
        option->setObjectName(QString::fromLatin1(name) + QString::number(i));
        // The id must be given: without one Qt hands out negative ids, and the handlers compare
        // with 0, 1, 2 and so on.
        group->addButton(option, i);
        layout->addWidget(option);
    }
    return group;
}

// A caption-less unit frame; screen readers announce it by its accessible name.
QButtonGroup* UnitOptions(QObject* owner, int frameNumber, const char* name,
                          const QString& accessibleName, QWidget* parent, QGroupBox** frameOut)
{
    QGroupBox* frame = Frame(frameNumber, QString(), parent);
    frame->setAccessibleName(accessibleName);
    frame->setFlat(true);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(4, 0, 4, 0);
    QButtonGroup* group = Options(owner, name, kFrequencyUnits, layout, frame);
    layout->addStretch(1);
    for (QAbstractButton* b : group->buttons()) {
        // The captions are the same in every frequency unit group, so "kHz" alone would not say
        // which field it belongs to. The hop group's button is announced as "Hop frequency unit
        // kHz".
        b->setAccessibleName(accessibleName + u' ' + b->text());
    }
    if (frameOut != nullptr) {
        *frameOut = frame;
    }
    return group;
}
} // namespace

// The number is both the object name's suffix and the slot in m_label, so it must be one of the
// kLabel constants. A second label with the same number would take over the slot, and code using
// the index would no longer reach the first one.
QLabel* MainWindow::makeLabel(int number, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("Label%1").arg(number));
    m_label[static_cast<std::size_t>(number)] = l;
    return l;
}

// Stores the field under its number in m_text, where connectHandlers() and the commit functions
// look for it. The key set is fixed at construction; the field starts empty unless the caller sets
// a text.
EntryField* MainWindow::makeField(int number, KeySet keys, QWidget* parent)
{
    auto* f = new EntryField(keys, parent);
    f->setObjectName(QStringLiteral("Text%1").arg(number));
    f->setMinimumWidth(kFieldWidth);
    f->setAlignment(Qt::AlignRight);
    m_text[static_cast<std::size_t>(number)] = f;
    return f;
}

void MainWindow::buildMenus()
{
    // Returns the action so that it can be created and connected in one expression. The menu owns
    // it, so no pointer has to be kept.
    auto add = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* dataMenu = menuBar()->addMenu(QStringLiteral("&Data"));
    dataMenu->setObjectName(QStringLiteral("mnudata"));
    connect(add(dataMenu, "mnulset", QStringLiteral("&Load settings")), &QAction::triggered, this,
            &MainWindow::mnulset_Click);
    connect(add(dataMenu, "mnusset", QStringLiteral("&Save settings")), &QAction::triggered, this,
            &MainWindow::mnusset_Click);
    separator(dataMenu, "mnuz_a");
    connect(add(dataMenu, "mnucom", QStringLiteral("Com. port")), &QAction::triggered, this,
            &MainWindow::mnucom_Click);
    separator(dataMenu, "mnuz_b");
    connect(add(dataMenu, "mnuexit", QStringLiteral("&Exit")), &QAction::triggered, this,
            &MainWindow::mnuexit_Click);

    QMenu* arb = menuBar()->addMenu(QStringLiteral("&Arbitrary"));
    arb->setObjectName(QStringLiteral("mnuArb"));
    // Within this menu each mnemonic letter is used once: R and S for the 4k memory, E and N for
    // the 16k memory, D for the editor. A new entry needs a letter of its own, or the key just
    // moves between the entries that share it.
    connect(add(arb, "mnuRdArb4", QStringLiteral("&Read Arb. 4k ")), &QAction::triggered, this,
            &MainWindow::mnuRdArb4_Click);
    connect(add(arb, "mnuStArb4", QStringLiteral("&Send Arb. 4K")), &QAction::triggered, this,
            &MainWindow::mnuStArb4_Click);
    separator(arb, "mnuz_c");
    connect(add(arb, "mnuRdArb16", QStringLiteral("R&ead Arb. 16k ")), &QAction::triggered, this,
            &MainWindow::mnuRdArb16_Click);
    connect(add(arb, "mnuStArb16", QStringLiteral("Se&nd Arb. 16K")), &QAction::triggered, this,
            &MainWindow::mnuStArb16_Click);
    separator(arb, "mnucsv_sep");
    // Point memories to and from CSV files of other tools.
    connect(add(arb, "mnuImportCsv4", QStringLiteral("Import 4K CSV...")), &QAction::triggered,
            this, [this] { importCsv(true); });
    // Import and export each have one function for both memories. The lambda fixes the choice:
    // true is the 4k memory, false the 16k memory.
    connect(add(arb, "mnuExportCsv4", QStringLiteral("Export 4K CSV...")), &QAction::triggered,
            this, [this] { exportCsv(true); });
    connect(add(arb, "mnuImportCsv16", QStringLiteral("Import 16K CSV...")), &QAction::triggered,
            this, [this] { importCsv(false); });
    connect(add(arb, "mnuExportCsv16", QStringLiteral("Export 16K CSV...")), &QAction::triggered,
            this, [this] { exportCsv(false); });
    separator(arb, "munz_d");
    connect(add(arb, "mnueditor", QStringLiteral("E&ditor")), &QAction::triggered, this,
            &MainWindow::mnueditor_Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("mnuab"));
    connect(add(help, "mnuhilfe", QStringLiteral("Handbuch deutsch (PDF)")), &QAction::triggered,
            this, &MainWindow::mnuhilfe_Click);
    connect(add(help, "mnuhelp", QStringLiteral("Manual english (PDF)")), &QAction::triggered, this,
            &MainWindow::mnuhelp_Click);
    separator(help, "mnuline8");
    connect(add(help, "mnuabout", QStringLiteral("About")), &QAction::triggered, this,
            &MainWindow::mnuabout_Click);
}

// Stacks the window from top to bottom: parameters and buttons beside the signal list, the tabs,
// the progress row and the hint line. The build functions create their widgets with the window as
// parent; the layouts and the tab widget then take them over. On the way they fill m_text, m_label
// and the option groups, so this has to run before connectHandlers().
void MainWindow::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(buildParameters());
    // The stretch takes the spare height, which keeps the parameters at the top and the buttons at
    // the bottom, however tall the signal list is.
    left->addStretch(1);
    left->addWidget(buildButtons());
    top->addLayout(left, 1);
    top->addWidget(buildSignalFrame());
    layout->addLayout(top);

    m_sstab1 = new QTabWidget(central);
    m_sstab1->setObjectName(QStringLiteral("SSTab1"));
    // The Overview has to stay the first tab, because SSTab1_Click() refreshes it by testing for
    // index 0.
    m_sstab1->addTab(buildOverviewPage(), QStringLiteral("Overview"));
    m_sstab1->addTab(buildModulationPage(), QStringLiteral("Modulation"));
    m_sstab1->addTab(buildModePage(), QStringLiteral("Mode"));
    // The tabs are the one part with a stretch factor here, so they get the extra height when the
    // window grows.
    layout->addWidget(m_sstab1, 1);

    // The progress of a memory transfer, with the button that stops it.
    m_progressRow = new QWidget(central);
    auto* progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    // No range is set here, as it differs between the memories; showProgress() sets it at the
    // start of each transfer.
    m_status = new QProgressBar(m_progressRow);
    m_status->setObjectName(QStringLiteral("status"));
    progressLayout->addWidget(m_status, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_progressRow);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setToolTip(QStringLiteral("Stop the transfer after the point in progress (Esc)"));
    // Taking the focus would make an entry field commit in the middle of the transfer.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    progressLayout->addWidget(m_cancel);
    // Hiding the row hides the bar and the Cancel button together. showProgress() and
    // hideProgress() switch it around a transfer.
    m_progressRow->setVisible(false);
    layout->addWidget(m_progressRow);

    // Built without makeLabel(), so the slot and the object name are set by hand. The 8 in
    // "Label8" must agree with kLabelHint.
    QLabel* hint = new QLabel(central);
    m_label[kLabelHint] = hint;
    hint->setObjectName(QStringLiteral("Label8"));
    // A label doesn't paint its own background by default; with this set, a background colour in
    // its palette shows.
    hint->setAutoFillBackground(true);
    hint->setFrameShape(QFrame::Panel);
    hint->setFrameShadow(QFrame::Sunken);
    hint->setMinimumHeight(30);
    hint->setIndent(6);
    QFont serif(QStringLiteral("Times New Roman"));
    // Where Times New Roman isn't installed, the style hint makes Qt look for another serif font.
    serif.setStyleHint(QFont::Serif);
    serif.setPointSize(12);
    serif.setBold(true);
    hint->setFont(serif);
    // A changed copy has to be set back on the label; changing the copy alone has no effect.
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, kHintTextColour);
    hint->setPalette(palette);
    layout->addWidget(hint);

    setCentralWidget(central);
}

// One grid with a row each for frequency, level, offset and output. The columns hold the caption,
// the field, the unit in force and the options. The labels and fields are created through the two
// lambdas, which also enter them in m_label and m_text.
QWidget* MainWindow::buildParameters()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [this, box](int n, const QString& text) { return makeLabel(n, text, box); };
    // The text is a row of dashes at each call, a sign that no value has been shown yet. It isn't
    // a number, so it has to be replaced before the field is read.
    auto field = [this, box](int n, KeySet keys, const QString& text) {
        EntryField* f = makeField(n, keys, box);
        f->setText(text);
        return f;
    };

    grid->addWidget(label(kLabelFrequency, QStringLiteral("&Frequency")), 0, 0);
    grid->addWidget(field(kTextFrequency, KeySet::A, QStringLiteral("------------")), 0, 1);
    grid->addWidget(label(kLabelFrequencyUnit, QStringLiteral("MHz")), 0, 2);
    m_unit = UnitOptions(this, 10, "unit", QStringLiteral("Frequency unit"), box, nullptr);
    // The frame wasn't requested through frameOut, so it is found by name. "Frame10" must match
    // the 10 passed to UnitOptions() above, or the lookup returns null.
    grid->addWidget(findChild<QGroupBox*>(QStringLiteral("Frame10")), 0, 3, 1, 2);

    grid->addWidget(label(kLabelLevel, QStringLiteral("Output &voltage")), 1, 0);
    grid->addWidget(field(kTextLevel, KeySet::A, QStringLiteral("-----")), 1, 1);
    auto* levelUnit = new QHBoxLayout;
    levelUnit->addWidget(label(kLabelLevelUnitCaption, QStringLiteral("Unit:")));
    levelUnit->addWidget(label(kLabelLevelUnit, QStringLiteral("VPP")));
    grid->addLayout(levelUnit, 1, 2);
    // Built by hand because UnitOptions() has the frequency units as its fixed captions.
    QGroupBox* frame11 = Frame(11, QString(), box);
    frame11->setFlat(true);
    frame11->setAccessibleName(QStringLiteral("Level unit"));
    auto* frame11Layout = new QHBoxLayout(frame11);
    frame11Layout->setContentsMargins(4, 0, 4, 0);
    // vunit_Click() tests these positions: 0 is VPP, 1 is RMS.
    m_vunit = Options(this, "vunit", {QStringLiteral("VPP"), QStringLiteral("RMS")}, frame11Layout,
                      frame11);
    frame11Layout->addStretch(1);
    for (QAbstractButton* b : m_vunit->buttons()) {
        b->setAccessibleName(QStringLiteral("Level unit ") + b->text());
    }
    grid->addWidget(frame11, 1, 3, 1, 2);

    grid->addWidget(label(kLabelOffset, QStringLiteral("&Offset voltage")), 2, 0);
    grid->addWidget(field(kTextOffset, KeySet::B, QStringLiteral("-----")), 2, 1);
    auto* offsetUnit = new QHBoxLayout;
    offsetUnit->addWidget(label(kLabelOffsetUnitCaption, QStringLiteral("Unit:")));
    offsetUnit->addWidget(label(kLabelOffsetUnit, QStringLiteral("V")));
    grid->addLayout(offsetUnit, 2, 2);
    m_check1 = new QCheckBox(QStringLiteral("On"), box);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setAccessibleName(QStringLiteral("Offset on"));
    grid->addWidget(m_check1, 2, 3);

    QLabel* indicator = label(kLabelOutput, QStringLiteral("Output"));
    // As with the hint line, the background has to be filled for a palette colour to show on a
    // label.
    indicator->setAutoFillBackground(true);
    indicator->setFrameShape(QFrame::Panel);
    indicator->setFrameShadow(QFrame::Raised);
    indicator->setAlignment(Qt::AlignCenter);
    indicator->setMinimumWidth(kFieldWidth);
    indicator->setMinimumHeight(26);
    QFont bold = indicator->font();
    bold.setBold(true);
    indicator->setFont(bold);
    QGroupBox* frame9 = Frame(9, QString(), box);
    frame9->setFlat(true);
    frame9->setAccessibleName(QStringLiteral("Output"));
    auto* frame9Layout = new QHBoxLayout(frame9);
    frame9Layout->setContentsMargins(4, 0, 4, 0);
    // On must stay option 0: Opoutput_Click() stores index == 0 as the output state, and the
    // colours below are in the same order.
    m_opoutput = Options(this, "Opoutput", {QStringLiteral("On"), QStringLiteral("Off")},
                         frame9Layout, frame9);
    frame9Layout->addStretch(1);
    const std::array<QColor, 2> colours{kOutputOnColour, kOutputOffColour};
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* option = m_opoutput->button(i);
        option->setAutoFillBackground(true);
        option->setMinimumWidth(70);
        QPalette p = option->palette();
        // The colour goes into both roles, so it doesn't matter whether the button face or the
        // filled background is what gets painted. Option 0, On, becomes red and option 1, Off,
        // yellow.
        p.setColor(QPalette::Button, colours[static_cast<std::size_t>(i)]);
        p.setColor(QPalette::Window, colours[static_cast<std::size_t>(i)]);
        option->setPalette(p);
        option->setAccessibleName(QStringLiteral("Output ") + option->text());
    }
    grid->addWidget(indicator, 3, 1);
    grid->addWidget(frame9, 3, 3, 1, 2);
    // The frames in column 3 span into column 4, which takes the spare width, so the captions and
    // fields keep their size when the window widens.
    grid->setColumnStretch(4, 1);

    // Each field is announced by the label beside it, and the label's mnemonic reaches it.
    m_label[kLabelFrequency]->setBuddy(m_text[kTextFrequency]);
    m_label[kLabelLevel]->setBuddy(m_text[kTextLevel]);
    m_label[kLabelOffset]->setBuddy(m_text[kTextOffset]);
    return box;
}

// The position of a caption is the code that opsignal_Click() stores in bmSignal. A new waveform
// inserted in the middle would shift the codes of those after it.
QWidget* MainWindow::buildSignalFrame()
{
    QGroupBox* frame5 = Frame(5, QStringLiteral("Signal"), this);
    auto* layout = new QVBoxLayout(frame5);
    m_opsignal = Options(this, "opsignal",
                         {QStringLiteral("Sinusoid"), QStringLiteral("Square wave"),
                          QStringLiteral("Triangular"), QStringLiteral("Ramp, inc."),
                          QStringLiteral("Ramp, dec."), QStringLiteral("Arbitrary (4k)"),
                          QStringLiteral("Arbitrary (16k)"), QStringLiteral("White noise"),
                          QStringLiteral("Pink noise")},
                         layout, frame5);
    layout->addStretch(1);
    return frame5;
}

// The row of commands under the parameters. The buttons are kept as members because
// connectHandlers() attaches their handlers later; nothing is connected here.
QWidget* MainWindow::buildButtons()
{
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 6, 0, 0);
    // A class of its own, since connectHandlers() listens to its mouseUp signal and not to
    // clicked.
    m_cRM = new RemoteCheckBox(QStringLiteral("Remote On"), box);
    m_cRM->setObjectName(QStringLiteral("cRM"));
    m_command3 = new QPushButton(QStringLiteral("Read"), box);
    m_command3->setObjectName(QStringLiteral("Command3"));
    m_command4 = new QPushButton(QStringLiteral("Set"), box);
    m_command4->setObjectName(QStringLiteral("Command4"));
    m_command7 = new QPushButton(QStringLiteral("Set time and date"), box);
    m_command7->setObjectName(QStringLiteral("Command7"));
    m_command7->setToolTip(QStringLiteral("Transmit the PC-Time and date to the TG5740-x"));
    layout->addWidget(m_cRM);
    layout->addSpacing(12);
    layout->addWidget(m_command3);
    layout->addWidget(m_command4);
    layout->addWidget(m_command7);
    layout->addStretch(1);
    return box;
}

QWidget* MainWindow::buildOverviewPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    m_picture1 = new SketchView(page);
    m_text3 = new QPlainTextEdit(QStringLiteral("Switch [Remote On] to the On position"), page);
    m_text3->setObjectName(QStringLiteral("Text3"));
    // Read-only still lets the user select and copy the text.
    m_text3->setReadOnly(true);
    m_text3->setAccessibleName(QStringLiteral("Overview"));
    // The sketch and the text share the width in the ratio 3 to 2.
    layout->addWidget(m_picture1, 3);
    layout->addWidget(m_text3, 2);
    return page;
}

// Puts the modulation choice on the left and a frame each for AM, FSK and PSK beside it. Those
// three frames are kept as members, so other methods can reach them; the choice's own frame stays
// local.
QWidget* MainWindow::buildModulationPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);

    QGroupBox* frame1 = Frame(1, QString(), page);
    frame1->setAccessibleName(QStringLiteral("Modulation"));
    auto* frame1Layout = new QVBoxLayout(frame1);
    // The ids follow the cases of opmod_Click(): 0 is AM, 1 FSK, 2 PSK, and 3 falls into its
    // default, which clears both modulation members.
    m_opmod = Options(this, "opmod",
                      {QStringLiteral("AM"), QStringLiteral("FSK"), QStringLiteral("PSK"),
                       QStringLiteral("Modulation Off")},
                      frame1Layout, frame1);
    frame1Layout->addStretch(1);
    layout->addWidget(frame1);

    m_frame2 = Frame(2, QStringLiteral("AM Modulation"), page);
    auto* am = new QGridLayout(m_frame2);
    auto* amSources = new QVBoxLayout;
    // opAmMod_Click() takes option 0 as the internal source, so these two captions can't change
    // places without it.
    m_opAmMod =
        Options(this, "opAmMod",
                {QStringLiteral("Modulation internal 1kHz"), QStringLiteral("Modulation external")},
                amSources, m_frame2);
    am->addLayout(amSources, 0, 0, 1, 2);
    am->addWidget(makeLabel(kLabelAmDepth, QStringLiteral("AM de&pth"), m_frame2), 1, 0);
    EntryField* text5 = makeField(kTextAmDepth, KeySet::C, m_frame2);
    text5->setToolTip(QStringLiteral("Modulation depth from 0 - 100%"));
    am->addWidget(text5, 1, 1);
    // An empty row takes the spare height and keeps the controls at the top of the frame. The FSK
    // and PSK frames do the same with their own last row.
    am->setRowStretch(2, 1);
    layout->addWidget(m_frame2);

    m_frame3 = Frame(3, QStringLiteral("Frequency Shift Keying"), page);
    auto* fsk = new QGridLayout(m_frame3);
    fsk->addWidget(makeLabel(kLabelCarrier, QStringLiteral("&Carrier freq."), m_frame3), 0, 0);
    fsk->addWidget(makeField(kTextCarrier, KeySet::A, m_frame3), 0, 1);
    fsk->addWidget(makeLabel(kLabelCarrierUnit, QStringLiteral("MHz"), m_frame3), 0, 2);
    QGroupBox* frame12 = nullptr;
    // The group is handed to commitFrequency() for the carrier field, while the hop field has its
    // own below. The two frequencies can thus be typed in different units.
    m_ocFreq = UnitOptions(this, 12, "ocFreq", QStringLiteral("Carrier frequency unit"), m_frame3,
                           &frame12);
    fsk->addWidget(frame12, 1, 1, 1, 2);
    fsk->addWidget(makeLabel(kLabelHop, QStringLiteral("&Hop freq."), m_frame3), 2, 0);
    fsk->addWidget(makeField(kTextHop, KeySet::A, m_frame3), 2, 1);
    fsk->addWidget(makeLabel(kLabelHopUnit, QStringLiteral("MHz"), m_frame3), 2, 2);
    QGroupBox* frame13 = nullptr;
    m_ohFreq =
        UnitOptions(this, 13, "ohFreq", QStringLiteral("Hop frequency unit"), m_frame3, &frame13);
    fsk->addWidget(frame13, 3, 1, 1, 2);
    fsk->setRowStretch(4, 1);
    layout->addWidget(m_frame3);

    m_frame4 = Frame(4, QStringLiteral("Phase Shift Keying"), page);
    auto* psk = new QGridLayout(m_frame4);
    const QString phaseTip =
        QStringLiteral("The phase angel can be adjusted from 0 degrees to 359.9 degrees");
    psk->addWidget(makeLabel(kLabelPhase0, QStringLiteral("Phase&0 in °"), m_frame4), 0, 0);
    psk->addWidget(makeField(kTextPhase0, KeySet::A, m_frame4), 0, 1);
    psk->addWidget(makeLabel(kLabelPhase1, QStringLiteral("Phase&1 in °"), m_frame4), 1, 0);
    psk->addWidget(makeField(kTextPhase1, KeySet::A, m_frame4), 1, 1);
    // The tip is just text. The limits that count are those in ClampPhase(), so a change there
    // needs a change here as well.
    m_text[kTextPhase0]->setToolTip(phaseTip);
    m_text[kTextPhase1]->setToolTip(phaseTip);
    psk->setRowStretch(2, 1);
    layout->addWidget(m_frame4);
    layout->addStretch(1);

    // The & in a caption works as a shortcut when the label has a buddy. The buddies are set at
    // the end, when both the labels and the fields exist in their arrays; an earlier call would
    // read a slot not yet filled.
    m_label[kLabelAmDepth]->setBuddy(m_text[kTextAmDepth]);
    m_label[kLabelCarrier]->setBuddy(m_text[kTextCarrier]);
    m_label[kLabelHop]->setBuddy(m_text[kTextHop]);
    m_label[kLabelPhase0]->setBuddy(m_text[kTextPhase0]);
    m_label[kLabelPhase1]->setBuddy(m_text[kTextPhase1]);
    return page;
}

// Three frames side by side: the sweep, the operation mode and the reference. The sweep's fields
// go through commit(), whereas the mode and reference options write the record straight from their
// click handlers.
QWidget* MainWindow::buildModePage()
{
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);

    QGroupBox* frame7 = Frame(7, QStringLiteral("Sweep mode"), page);
    auto* sweep = new QGridLayout(frame7);
    auto* sweepModes = new QHBoxLayout;
    // The id is the sweep code stored in bmWobbel: 0 off, 1 linear, 2 logarithmic.
    m_opwob = Options(this, "opwob",
                      {QStringLiteral("Sweep: Off"), QStringLiteral("Sweep: linear"),
                       QStringLiteral("Sweep: logarithmic")},
                      sweepModes, frame7);
    // The options span the four columns used below for caption, field, unit label and unit
    // options, so their long captions don't widen the first column alone.
    sweep->addLayout(sweepModes, 0, 0, 1, 4);
    sweep->addWidget(makeLabel(kLabelSweepStart, QStringLiteral("Sweep &start freq."), frame7), 1,
                     0);
    sweep->addWidget(makeField(kTextSweepStart, KeySet::A, frame7), 1, 1);
    sweep->addWidget(makeLabel(kLabelSweepStartUnit, QStringLiteral("MHz"), frame7), 1, 2);
    QGroupBox* frame14 = nullptr;
    // Start and stop have separate unit groups, so a sweep can be entered as 500 Hz to 2 MHz
    // without converting either number.
    m_owopsfreq =
        UnitOptions(this, 14, "owopsfreq", QStringLiteral("Sweep start unit"), frame7, &frame14);
    sweep->addWidget(frame14, 1, 3);
    sweep->addWidget(makeLabel(kLabelSweepStop, QStringLiteral("Sweep s&top freq."), frame7), 2, 0);
    sweep->addWidget(makeField(kTextSweepStop, KeySet::A, frame7), 2, 1);
    sweep->addWidget(makeLabel(kLabelSweepStopUnit, QStringLiteral("MHz"), frame7), 2, 2);
    QGroupBox* frame15 = nullptr;
    m_owopefreq =
        UnitOptions(this, 15, "owopefreq", QStringLiteral("Sweep stop unit"), frame7, &frame15);
    sweep->addWidget(frame15, 2, 3);
    sweep->addWidget(makeLabel(kLabelSweepTime, QStringLiteral("T&ime in sec"), frame7), 3, 0);
    EntryField* text12 = makeField(kTextSweepTime, KeySet::A, frame7);
    // ClampSweepTime() does the limiting; the tip repeats the range for the user and must be kept
    // in step with it.
    text12->setToolTip(QStringLiteral("The sweep time is adjustable between 0.01s to 40s"));
    sweep->addWidget(text12, 3, 1);
    sweep->setRowStretch(4, 1);
    layout->addWidget(frame7);

    QGroupBox* frame6 = Frame(6, QStringLiteral("Operation modes"), page);
    auto* modes = new QVBoxLayout(frame6);
    // opmodes_Click() stores the id unchanged, from 0 for free-running to 4 for the falling slope,
    // so the order here fixes the codes in the record.
    m_opmodes = Options(this, "opmodes",
                        {QStringLiteral("Free-running mode"), QStringLiteral("Gated high level"),
                         QStringLiteral("Gated low level"), QStringLiteral("Trg + slope"),
                         QStringLiteral("Trg - slope")},
                        modes, frame6);
    modes->addStretch(1);
    layout->addWidget(frame6);

    QGroupBox* frame8 = Frame(8, QStringLiteral("Reference frequency (10MHz)"), page);
    auto* reference = new QVBoxLayout(frame8);
    // The internal oscillator must stay first, because opreference_Click() sets tmIntRef for index
    // 0.
    m_opreference = Options(
        this, "opreference",
        {QStringLiteral("Internal crystal oscillator"), QStringLiteral("External oscillator")},
        reference, frame8);
    reference->addStretch(1);
    layout->addWidget(frame8);
    layout->addStretch(1);

    m_label[kLabelSweepStart]->setBuddy(m_text[kTextSweepStart]);
    m_label[kLabelSweepStop]->setBuddy(m_text[kTextSweepStop]);
    m_label[kLabelSweepTime]->setBuddy(m_text[kTextSweepTime]);
    return page;
}
