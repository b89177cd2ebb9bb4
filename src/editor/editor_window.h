// SPDX-License-Identifier: MIT
#pragma once

#include "core/app_state.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "editor/pen_units.h"
#include "editor_model/editor_geometry.h"
#include "editor_model/editor_modes.h"
#include "editor_model/interpolation.h"
#include "editor_model/point_limits.h"
#include "editor_model/view_zoom.h"
#include "storage/waveform_table.h"
#include "waveshape/shapes.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class EditorCanvas;
class EntryValidator;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QWindow;
class HarmonicsWindow;

// The arbitrary waveform editor: the overview strip Picture1, the canvas Picture2, and the
// controls that edit the memory of a settings file or the signal of a construction file.
// The window owns its state (the shown addresses and the mouse's gestures); what outlives it
// for the run is the session the main window hands it.
class EditorWindow final : public QMainWindow, private PenHost
{
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Arbitrary Editor");

    explicit EditorWindow(
        std::shared_ptr<EditorSession> session = std::make_shared<EditorSession>(),
        QWidget* parent = nullptr);
    ~EditorWindow() override;

    EditorState& state() { return m_ed; }
    const EditorState& state() const { return m_ed; }
    CopiedPiece& copied() { return m_session->Copy; }

    // Module procedures
    // Reads the table shown (the program's point arrays take the memory table's rows) and
    // draws strip and canvas from it, at once.
    void RedrawEditor();
    // A redraw at the next turn of the event loop: however many are asked for meanwhile, one
    // is drawn (Timer1). A window not shown draws it when it shows.
    void requestRedraw();
    bool redrawRequested() const { return m_redrawRequested; }
    void SetSignalEditMode();
    void SetMemoryEditMode();

    // Handlers
    void opEditmode_Click(int index);
    void opPenmode_Click(int index);
    void Opintmode_Click(int index);
    void Marker_Click();
    void Timer1_Timer();
    void Picture1_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    void Picture1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    void Picture1_MouseUp(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    void Picture2_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    void Picture2_MouseDown(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    void Picture2_MouseUp(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPointF xy);
    // The wheel zooms about the address under the pointer; with Shift, or tilted sideways, it
    // moves the window.
    void Picture2_MouseWheel(QPoint delta, Qt::KeyboardModifiers shift, QPointF xy);
    // Home: the window over the whole memory.
    void ShowWholeMemory();
    void opPenmode_MouseUp(int index);
    // Returns false when the key is to be discarded.
    bool Text1_KeyPress(int index, QChar key);
    void opFit_Click();
    void mnu4ksig_Click();
    void mnu16ksig_Click();
    void mnudelete_Click();
    void importCsv();
    void exportCsv();
    // "Import waveform file...": the file dialog, then the dialog of what was found and how
    // it is fitted; its "OK" writes the memory as one step. "Export waveform file...": the
    // memory as a 16-bit WAV (at a rate the user chooses) or a .npy array.
    void importWaveFile();
    void exportWaveFile();
    // An imported memory into the point array and the memory table, as the step `stepName`.
    bool writeImportedMemory(const QString& stepName, std::span<const std::int16_t> memory);
    // The points an export writes: the memory of the settings file, whatever the editor shows.
    void gatherMemoryForExport();
    std::span<const std::int16_t> memoryForExport();
    void ImportScopeChannelA();
    void ImportScopeChannelB();
    void mnurdbincha_Click();
    void mnuchamulti_Click();
    void mnuchafit_Click();
    void mnurdbinchb_Click();
    void mnuchbmulti_Click();
    void mnuchbfit_Click();
    void mnulinint_Click();
    // "&Memory" > "Spectrum...": the window of the memory's harmonics, beside the editor.
    void mnuharmonics_Click();
    // "Shape or formula...": opens the dialog; its "OK" writes through applyShape.
    void mnushape_Click();
    // The values written at the addresses of the range, in one transaction: into the memory
    // table's rows, or as construction points of the signal. The status line tells what was
    // written and how many values were held to the point range.
    bool applyShape(AddressRange range, const WaveValues& values, const QString& name);
    // The memory table of the checked size rewritten from its point array.
    bool WriteMemoryTable();

    // Every change of a point table goes through here and becomes one step of the history of
    // that file and table: `change` writes the table (Data1's writes between beginWrite and
    // endWrite, or a whole-table rewrite) and returns whether it wrote; the rows it changed,
    // as they were and as they became, are kept as the step `stepName` ("Line", "Paste").
    // Returns what `change` returned.
    bool recordEdit(const QString& stepName, const QString& path, bool memory4k,
                    const std::function<bool()>& change);
    // The same on Data1's file and table.
    bool recordEdit(const QString& stepName, const std::function<bool()>& change);
    // "&Edit" > "&Undo ..." and "&Redo ...": the step of the history of the file and table
    // shown, written back, then the redraw.
    void mnuundo_Click();
    void mnuredo_Click();
    EditHistories& histories() { return m_histories; }

    // The main window loaded another settings file: "Edit memory" on it. A point table the
    // read refused left the program's memory of that size as it was: the editor shows that
    // one, not the file's table.
    void settingsFileLoaded(bool arb4Refused = false, bool arb16Refused = false);
    // A database the editor may hold was replaced by a new file of the same name.
    void databaseReplaced(const QString& path);
    // The main window saved the settings, perhaps under another name: the memory is
    // edited in the file the program now uses.
    void settingsFileSaved();
    // The main window changed a point memory (read from the instrument, imported): it goes
    // into the memory table the editor works on and shows at once. Where the file cannot
    // take it, it stays the program's: the editor shows it and writes it later.
    void memoryChangedInProgram(bool memory4k);
    // The program's memory of that size is one the settings file does not hold yet.
    bool memoryOnlyInProgram(bool memory4k) const;
    // A memory transfer of the main window runs: its bar there may lie behind the editor, so
    // the status line says what goes, how far, and that Esc stops it; until transferEnded.
    void transferProgress(const QString& what, int done, int total);
    void transferEnded();

    bool memory4k() const;
    bool editingSignal() const;
    bool splineSelected() const;
    bool markerChecked() const;
    // The file the editor works on: the settings file or the construction file.
    QString currentDatabase() const;
    Recordset* data1() const { return m_data1.recordset(); }

    EditorCanvas* picture1() const { return m_picture1; }
    EditorCanvas* picture2() const { return m_picture2; }
    QButtonGroup* editModeGroup() const { return m_opEditmode; }
    QButtonGroup* penGroup() const { return m_opPenmode; }
    QButtonGroup* interpolationGroup() const { return m_opintmode; }
    QTimer& timer1() { return m_timer1; }
    HarmonicsWindow* harmonicsWindow() const { return m_harmonics; }

signals:
    // A redraw has drawn strip and canvas anew.
    void redrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Home that no control takes for itself (a point entry box moves its cursor with it).
    void keyPressEvent(QKeyEvent* event) override;

private:
    static inline const QString kConstructionFilter = QStringLiteral("Settings (*.con) |*.con");
    // File and path must exist, no read-only box.
    static constexpr int kOpenConstructionFlags = 0x1804;
    // Overwrite and create prompts, no read-only box.
    static constexpr int kNewConstructionFlags = 0x2006;
    // The two boxes of Text1, by index.
    static constexpr int kAddressBox = 0;
    static constexpr int kValueBox = 1;

    // editor_window.cpp: life and modes.
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Form_Activate();
    void applyPlacement();
    // A programmatic selection runs the option's handler when it was not selected before.
    void selectEditMode(EditMode mode);
    void selectPen(Pen pen);
    void showEditMode(EditMode mode); // runs nothing
    Pen pen() const;
    bool chooseConstructionFile();

    // editor_history.cpp
    void buildEditMenu();
    // The history of Data1's file and table becomes the active one.
    void activateHistory();
    void stepHistory(bool back);
    // Another program changed or replaced the file: the status line says that the history
    // ended, before what the user's step did.
    void historyEndedOutside();

    // editor_layout.cpp
    void buildMenus();
    void buildControls();
    double logicalDpi() const;

    // editor_data.cpp: Data1 and whole tables.
    void bindData1(const QString& path);
    void refreshData1();
    // The table's rows in address order, those outside 0..LastIndex left out and the
    // values held to -2047..+2047; a table without rows is read as well.
    bool readRows(const QString& path, std::vector<WavePoint>& rows,
                  PointReading* reading = nullptr);
    void reportUnreadable(const QString& path);
    // Data1's writes: each change, however many rows, in one transaction.
    bool beginWrite();
    bool endWrite(bool ok);
    void reportUnwritable();
    void reportFileFailure(const QString& path);
    bool writeMemoryTable(bool small);
    bool readData1Points(std::vector<WavePoint>& points, PointReading& reading);
    void showReadingHint(const PointReading& reading, int generatedHeld);
    // The point arrays take the memory rows Data1 holds.
    void mirrorData1();
    // The same for the rows a paste wrote, at these targets, the others left as they are.
    void mirrorPaste(const std::vector<PasteTarget>& targets);
    int lastWritableAddress() const; // the memory tables end at 4095 and 16383
    std::span<std::int16_t> memoryPoints() const;

    // editor_drawing.cpp
    // The shown window fitted to the memory size checked; the margin it is drawn with.
    void fitViewToMemory();
    // The memory table as read: the point arrays mirror it while the editor is open; during
    // a transfer they are the transfer's, and the table follows them afterwards.
    void takeMemoryRows(const std::vector<WavePoint>& rows);
    // Strip and canvas drawn from the rows; reads, writes nothing but the canvases.
    void drawRows(const std::vector<WavePoint>& rows);

    // editor_memory.cpp: a memory of the program's that the settings file did not take.
    bool& onlyInProgram(bool small) { return m_onlyInProgram[small ? 1 : 0]; }
    // Writes it, as the step "Memory Update"; true where nothing of that size is left
    // unwritten. Data1 keeps its current row.
    bool storeProgramMemory(bool small);
    // The editor looks at the file: what it did not take is tried again, once after each
    // failure until the user's next step. True where something was written.
    bool storeOnLook();
    // The rows of the program's memory of the checked size, as the redraw reads a table.
    void programMemoryRows(std::vector<WavePoint>& rows) const;
    // The memory table rewritten from the point arrays as one step, taking along what the
    // file did not hold; where it fails, a memory that was the program's only stays so.
    bool writeMemoryStep(const QString& stepName, bool small);
    // Quiet: false where the file did not take it.
    bool storeMemoryTable(bool small);
    // A save wrote the settings file anew under its name: its histories go on.
    void keepHistoriesOverSave(const QString& path, const std::array<bool, 2>& onlyInProgram);
    // Closing: a last try to write what the file does not hold; then the memory the file
    // holds taken back into the program, but for what it still does not hold.
    void keepProgramMemoryAtClose();
    void readMemoryBack();
    QString programMemoryNote() const;

    // editor_guidance.cpp: the status line.
    enum class PointerArea
    {
        Elsewhere,
        Strip,
        Entry
    };
    void buildStatusLine();
    void watchWindowInput();
    void guidanceEvent(QObject* watched, const QEvent* event);
    void pointerMovedInWindow(const QMouseEvent& event);
    void setPointerArea(PointerArea area);
    // A press of a button or a key: the last edit's message and any note make way for the
    // guidance.
    void newUserStep();
    void updateGuidance();
    void reportEdit(const QString& text);
    // A line still waiting for its end is given up; with `eraseNow` its figure is taken off
    // the canvases at once, else by the next redraw.
    void abandonPendingLine(bool eraseNow);

    // editor_pens.cpp: the mouse handed to the pens, and the pens' writes (PenHost).
    PenUnit& penUnit(Pen pen) { return *m_pens[static_cast<std::size_t>(OptionIndex(pen))]; }
    EditorState& penState() override { return m_ed; }
    CopiedPiece& penCopy() override { return m_session->Copy; }
    bool penOnSignal() const override { return editingSignal(); }
    Pen chosenPen() const override { return pen(); }
    EditorCanvas& stripCanvas() override { return *m_picture1; }
    EditorCanvas& penCanvas() override { return *m_picture2; }
    std::span<const std::int16_t> shownMemory() const override { return memoryPoints(); }
    void writeLine(const PenLine& line) override;
    void setMemoryValue(int adr, int value, const QString& step) override;
    void setMemoryValue(int adr, int value) { setMemoryValue(adr, value, kSetPointStep); }
    void setSignalPoint(int adr, int value) override;
    void deleteNearestPoint(int adr) override;
    void writePaste() override;
    void penGuidanceChanged() override { updateGuidance(); }
    void penReport(const QString& text) override { reportEdit(text); }
    void penRedraw() override { requestRedraw(); }
    // The drag in progress ends: at the release, or (`released` false) at the first move
    // without the button after a release elsewhere.
    void endDrag(QPointF xy, bool released);
    bool findNearestPoint(int adr);
    void moveWindow(double x);
    void finishZoomDrag(int x);
    // The figures of the gestures in progress, inverting: the pens' and the strip's band.
    void drawDragFigures();
    // The address and value readouts of the pointer's last place on the canvas, in the
    // canvas's present scale.
    void showReadouts();

    // editor_zoom.cpp
    void connectViewControls();
    void showViewWindow(const ViewWindow& window);

    // editor_harmonics.cpp: the open harmonics window takes the memory of the checked size.
    void updateHarmonics();

    // editor_imports.cpp
    void importScopeChannel(const QString& command);
    // Fetches a channel from the oscilloscope program afresh; false where the import failed.
    bool fetchScope(bool channelA);
    void pasteScope(bool channelA);
    void multiplyScope(bool channelA);
    void fitScope(bool channelA);

    EditorCanvas* m_picture1 = nullptr;
    EditorCanvas* m_picture2 = nullptr;
    QButtonGroup* m_opEditmode = nullptr;
    QButtonGroup* m_opPenmode = nullptr;
    QButtonGroup* m_opintmode = nullptr;
    QPushButton* m_opFit = nullptr;
    QCheckBox* m_marker = nullptr;
    std::array<QLineEdit*, 2> m_text1{};
    std::array<EntryValidator*, 2> m_entryFilter{};
    std::array<QString, 2> m_entryConfirmed; // each box's text before the user's edit
    std::array<QLabel*, 2> m_corint{};
    std::array<QLabel*, 2> m_corper{};
    QMenu* m_memoryMenu = nullptr;
    QAction* m_mnu4ksig = nullptr;
    QAction* m_mnu16ksig = nullptr;
    QAction* m_mnuncon = nullptr;
    QAction* m_mnulcon = nullptr;
    QAction* m_mnuundo = nullptr;
    QAction* m_mnuredo = nullptr;
    QTimer m_timer1;
    QLabel* m_guidance = nullptr;
    QString m_guidanceNote; // said before the guidance until the user's next step
    QString m_transferText; // in the guidance's place while a transfer runs
    PointerArea m_pointerArea = PointerArea::Elsewhere;
    QWindow* m_watchedWindow = nullptr;
    std::shared_ptr<EditorSession> m_session; // kept for the run, from one window to the next
    EditorState m_ed;
    PenUnits m_pens;
    bool m_redrawRequested = false;         // Timer1 draws it at the next turn
    HarmonicsWindow* m_harmonics = nullptr; // made at the first opening, a child of the editor
    bool m_spectrumRestored = false;        // the first showing has reopened it where it was open

    // Data1: the table of the file the editor works on.
    WaveformTable m_data1;
    // The undo histories, one for each file and table.
    EditHistories m_histories;

    QPointF m_crosshairAt;                  // where the crosshair was drawn last
    std::optional<QPointF> m_readoutPixel;  // the pointer's last place on the canvas
    int m_leftOutHinted = 0;                // rows outside the address range last told of
    EditMode m_editMode = EditMode::Memory; // the mode the editor works in
    QString m_unreadableReported;           // one box per failure until the user acts again
    WheelTurns m_zoomTurns;                 // the wheel's deltas toward the next zoom
    WheelTurns m_panTurns;                  // and toward the next move
    std::array<bool, 2> m_onlyInProgram{};  // [1] 4K, [0] 16K: not in the settings file
    bool m_storeTried = false;              // writing it failed since the user's last step
    QString m_historyNote;                  // a history ended outside, until the next step
    bool m_unloaded = false;
};
