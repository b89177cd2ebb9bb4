// SPDX-License-Identifier: MIT
// The editor window's life, its modes and the wiring of its menus and options.
#include "editor/editor_window.h"

#include "core/app_state.h"
#include "core/busy.h"
#include "core/dialogs.h"
#include "core/file_name.h"
#include "core/main_view.h"
#include "core/operation.h"
#include "core/twips.h"
#include "editor/editor_canvas.h"
#include "editor/harmonics_window.h"
#include "editor_model/pen_guidance.h"
#include "storage/settings_database.h"
#include "ui/window_placement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QStatusBar>

EditorWindow::EditorWindow(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QMainWindow(parent), m_session(std::move(session)), m_pens(MakePenUnits(*this))
{
    setObjectName(QStringLiteral("Editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildMenus();
    buildControls();
    connectViewControls();
    // Timer1 runs once at the next turn of the event loop after a redraw was asked for.
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setSingleShot(true);
    m_timer1.setInterval(0);
    connect(&m_timer1, &QTimer::timeout, this, &EditorWindow::Timer1_Timer);
    Form_Load();
}

EditorWindow::~EditorWindow()
{
    Form_Unload();
}

bool EditorWindow::memory4k() const
{
    return m_mnu4ksig->isChecked();
}

bool EditorWindow::editingSignal() const
{
    return m_editMode == EditMode::Signal;
}

bool EditorWindow::splineSelected() const
{
    return m_opintmode->checkedId() == OptionIndex(Interpolation::Spline);
}

bool EditorWindow::markerChecked() const
{
    return m_marker->isChecked();
}

QString EditorWindow::currentDatabase() const
{
    const AppState& app = App();
    return TrimmedFileName(editingSignal() ? app.ConstructionFileName : app.SettingsFileName);
}

void EditorWindow::Form_Load()
{
    AppState& app = App();
    EditorState& ed = m_ed;
    m_mnulcon->setEnabled(false);
    m_mnuncon->setEnabled(false);
    app.EditorOpen = true;
    bindData1(app.SettingsFileName);
    m_mnu4ksig->setChecked(true);
    m_mnu16ksig->setChecked(false);
    ed.LastIndex = LastIndexFor(true);
    selectEditMode(EditMode::Memory);
    selectPen(Pen::SetPointLine);
    ed.ViewStart = 1000;
    ed.ViewEnd = 2000;
    ed.LinePending = false;
    ed.CopySelecting = false;
    ed.PasteMoving = false;
    applyPlacement();
    SetMemoryEditMode();
}

void EditorWindow::applyPlacement()
{
    const EditorWindowPlacement& p = App().EditorPlacement;
    const double dpi = logicalDpi();
    resize(TwipsToPixels(p.width, dpi), TwipsToPixels(p.height, dpi));
    ApplyStoredPlacement(*this, QPoint(TwipsToPixels(p.left, dpi), TwipsToPixels(p.top, dpi)),
                         p.state);
}

void EditorWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void EditorWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    watchWindowInput();
    if (!m_spectrumRestored) {
        m_spectrumRestored = true;
        if (m_session->SpectrumOpen) {
            // Once the editor has its place on the screen: the window goes beside it.
            QMetaObject::invokeMethod(this, &EditorWindow::mnuharmonics_Click,
                                      Qt::QueuedConnection);
        }
    }
    // The canvases have their sizes now: the redraw that opening and the first resize asked
    // for is done at once, so that the window never shows empty canvases, not even for one
    // turn of the event loop.
    Timer1_Timer();
}

void EditorWindow::Form_Resize()
{
    if (isMinimized()) {
        return;
    }
    // The minimum size holds the window at 8000 x 6000 twips; the layout sizes the canvases.
    requestRedraw();
}

void EditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    }
}

bool EditorWindow::event(QEvent* event)
{
    // Any press of a key or a button is a new action of the user's: a failure reported
    // before may be reported again.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
        m_unreadableReported.clear();
    }
    return QMainWindow::event(event);
}

void EditorWindow::Form_Activate()
{
    m_storeTried = false;
    if (storeOnLook()) {
        requestRedraw();
    }
    refreshData1();
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    if (OperationRunning()) {
        event->ignore(); // a fetch is waiting in this window's handler; it ends soon
        return;
    }
    Form_Unload();
    event->accept();
}

void EditorWindow::Form_Unload()
{
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_timer1.stop();
    AppState& app = App();
    // The harmonics window is the editor's: it closes with it, not when the editor is deleted.
    m_session->SpectrumOpen = m_harmonics != nullptr && m_harmonics->isVisible();
    if (m_harmonics != nullptr) {
        m_harmonics->close();
    }
    EditorWindowPlacement& p = app.EditorPlacement;
    const Qt::WindowStates state = windowState();
    if ((state & Qt::WindowMinimized) != 0) {
        p.state = 1;
    } else if ((state & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) {
        p.state = 2;
    } else {
        p.state = 0;
        // What does not fit the 16-bit fields keeps the value stored before.
        const double dpi = logicalDpi();
        p.top = StoredTwips(pos().y(), dpi).value_or(p.top);
        p.left = StoredTwips(pos().x(), dpi).value_or(p.left);
        p.width = StoredTwips(width(), dpi).value_or(p.width);
        p.height = StoredTwips(height(), dpi).value_or(p.height);
    }
    keepProgramMemoryAtClose();
    m_data1.close();
    m_histories.endAll(); // the steps are the editor's own
    {
        const BusyPointer busy;
        readMemoryBack();
        View().drawSignalPreview();
    }
    app.EditorOpen = false;
}

void EditorWindow::requestRedraw()
{
    m_redrawRequested = true;
    if (!m_timer1.isActive() && !m_unloaded) {
        m_timer1.start();
    }
}

void EditorWindow::Timer1_Timer()
{
    // A window not shown draws when it shows (showEvent); until then the request waits.
    if (!m_redrawRequested || !isVisible()) {
        return;
    }
    m_redrawRequested = false;
    m_timer1.stop();
    RedrawEditor();
}

void EditorWindow::Marker_Click()
{
    m_unreadableReported.clear();
    requestRedraw();
}

void EditorWindow::Opintmode_Click(int)
{
    m_unreadableReported.clear();
    RedrawEditor();
}

void EditorWindow::opPenmode_Click(int index)
{
    const CopiedPiece& copy = m_session->Copy;
    if (index != OptionIndex(Pen::SetPointLine)) {
        abandonPendingLine(true);
    }
    if (index == OptionIndex(Pen::Paste) && copy.CopyEnd == copy.CopyStart) {
        selectPen(Pen::Copy); // nothing to paste yet
        m_guidanceNote = kNothingCopiedNote;
    }
    updateGuidance();
}

void EditorWindow::opPenmode_MouseUp(int)
{
    // A pen works on the canvas: the keyboard goes there too, so that Home shows the whole
    // memory rather than moving the cursor of a box the user has not chosen.
    m_picture2->setFocus(Qt::MouseFocusReason);
}

void EditorWindow::selectEditMode(EditMode mode)
{
    QAbstractButton* b = m_opEditmode->button(OptionIndex(mode));
    if (!b->isChecked()) {
        b->setChecked(true);
        opEditmode_Click(OptionIndex(mode));
    }
}

void EditorWindow::showEditMode(EditMode mode)
{
    m_opEditmode->button(OptionIndex(mode))->setChecked(true);
}

void EditorWindow::selectPen(Pen pen)
{
    QAbstractButton* b = m_opPenmode->button(OptionIndex(pen));
    if (!b->isChecked()) {
        b->setChecked(true);
        opPenmode_Click(OptionIndex(pen));
    }
}

Pen EditorWindow::pen() const
{
    return static_cast<Pen>(m_opPenmode->checkedId());
}

void EditorWindow::opEditmode_Click(int index)
{
    AppState& app = App();
    abandonPendingLine(true);
    if (static_cast<EditMode>(index) == EditMode::Signal && !chooseConstructionFile()) {
        // Cancelled: the editor goes on with the memory, and the options say so.
        showEditMode(m_editMode);
        updateGuidance();
        return;
    }
    const BusyPointer busy;
    if (static_cast<EditMode>(index) == EditMode::Memory) {
        m_editMode = EditMode::Memory;
        bindData1(app.SettingsFileName);
        SetMemoryEditMode();
    } else {
        m_editMode = EditMode::Signal;
        bindData1(app.ConstructionFileName);
        SetSignalEditMode();
    }
    refreshData1();
    requestRedraw();
    updateGuidance();
}

bool EditorWindow::chooseConstructionFile()
{
    AppState& app = App();
    if (!TrimmedFileName(app.ConstructionFileName).isEmpty()) {
        return true;
    }
    FileDialogState& box = app.boxfile;
    const MessageAnswer answer = Dialogs().message(
        QStringLiteral("Do you want to create a new Signal?"), kTitle, MessageButtons::YesNo);
    std::optional<QString> chosen;
    if (answer == MessageAnswer::Yes) {
        box.title = QStringLiteral("New construction data");
        box.filter = kConstructionFilter;
        box.fileName = QStringLiteral("*.con");
        box.defaultExt = QStringLiteral("con");
        box.filterIndex = 1;
        box.flags = kNewConstructionFlags;
        chosen = Dialogs().saveFile(box);
    } else {
        box.title = QStringLiteral("Select construction data");
        box.filter = kConstructionFilter;
        box.fileName = QStringLiteral("*.con");
        box.defaultExt = QStringLiteral("CON");
        box.flags = kOpenConstructionFlags;
        chosen = Dialogs().openFile(box);
    }
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    const BusyPointer busy;
    if (answer == MessageAnswer::Yes) {
        app.ConstructionFileName = WithDefaultExtension(*chosen, box.defaultExt);
        WriteArbTables(app.ConstructionFileName);
    } else {
        app.ConstructionFileName = *chosen;
    }
    return true;
}

void EditorWindow::SetSignalEditMode()
{
    setWindowTitle(kTitle + QStringLiteral("    ") + App().ConstructionFileName);
    selectEditMode(EditMode::Signal);
    selectPen(Pen::SetPointLine);
    for (QAbstractButton* pen : m_opPenmode->buttons()) {
        // A signal has no memory to copy from.
        pen->setEnabled(m_opPenmode->id(pen) != OptionIndex(Pen::Copy));
    }
    for (QAbstractButton* option : m_opintmode->buttons()) {
        option->setEnabled(true);
    }
    abandonPendingLine(false); // the mode or the file changed
    updateGuidance();
}

void EditorWindow::SetMemoryEditMode()
{
    setWindowTitle(kTitle + QStringLiteral("    ") + App().SettingsFileName);
    selectEditMode(EditMode::Memory);
    selectPen(Pen::SetPointLine);
    for (QAbstractButton* pen : m_opPenmode->buttons()) {
        pen->setEnabled(true);
    }
    for (QAbstractButton* option : m_opintmode->buttons()) {
        option->setEnabled(false);
    }
    abandonPendingLine(false); // the mode or the file changed
    updateGuidance();
}

void EditorWindow::mnu4ksig_Click()
{
    m_unreadableReported.clear();
    abandonPendingLine(true);
    m_mnu4ksig->setChecked(true);
    m_mnu16ksig->setChecked(false);
    refreshData1();
    RedrawEditor();
}

void EditorWindow::mnu16ksig_Click()
{
    m_unreadableReported.clear();
    abandonPendingLine(true);
    m_mnu4ksig->setChecked(false);
    m_mnu16ksig->setChecked(true);
    refreshData1();
    RedrawEditor();
}

void EditorWindow::settingsFileLoaded(bool arb4Refused, bool arb16Refused)
{
    m_unreadableReported.clear();
    // The program's memory is the loaded file's, but for a table the read refused; that one
    // is not written over the file's until the user's next step.
    m_onlyInProgram = {arb16Refused, arb4Refused};
    m_storeTried = arb4Refused || arb16Refused;
    statusBar()->clearMessage(); // the last edit's message was of the file before
    // The memory is another file's now; the signal's file stays.
    m_histories.endAllBut(TrimmedFileName(App().ConstructionFileName));
    bindData1(App().SettingsFileName);
    refreshData1();
    SetMemoryEditMode();
    m_editMode = EditMode::Memory;
    requestRedraw();
}

void EditorWindow::databaseReplaced(const QString& path)
{
    m_histories.endFile(TrimmedFileName(path));
    if (TrimmedFileName(path) == m_data1.path()) {
        abandonPendingLine(false);
        bindData1(m_data1.path());
    }
}

void EditorWindow::settingsFileSaved()
{
    AppState& app = App();
    const QString saved = TrimmedFileName(app.SettingsFileName);
    // The save wrote the program's memory: the file holds it now.
    const std::array<bool, 2> only = std::exchange(m_onlyInProgram, {});
    if (saved == TrimmedFileName(app.ConstructionFileName)) {
        databaseReplaced(saved); // the signal's file, saved over
    } else {
        keepHistoriesOverSave(saved, only);
    }
    if (editingSignal()) {
        updateGuidance();
        return;
    }
    m_unreadableReported.clear();
    if (saved != m_data1.path()) {
        abandonPendingLine(false); // saved under another name: another file
    }
    bindData1(app.SettingsFileName);
    setWindowTitle(kTitle + QStringLiteral("    ") + app.SettingsFileName);
    requestRedraw();
    updateGuidance();
}
