// SPDX-License-Identifier: MIT
#pragma once

#include "core/main_view.h"
#include "editor/editor_window.h"
#include "mainwindow/main_window_fields.h"
#include "mainwindow/serial_setup_dialog.h"
#include "rules/numeric_entry.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class EntryField;
class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RemoteCheckBox;
class SketchView;

// The main window: a view of the settings record. Display procedures write the controls;
// handlers write the record through the instrument's limits.
class MainWindow final : public QMainWindow, public MainView
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // MainView
    void setRemoteChecked(bool checked) override;
    void setCaption(const QString& title) override;
    void closeSerialSetup() override;
    void refreshFromRecord() override { RefreshMainWindow(); }
    void showProgress(int maximum) override;
    void setProgress(int value) override;
    void hideProgress() override;
    void operationEnded() override;
    void drawSignalPreview() override { DrawSignalPreview(); }

    SerialSetupDialog* serialSetup() const { return m_comset; }
    QProgressBar* progressBar() const { return m_status; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* hintLabel() const { return m_label[kLabelHint]; }

    // Display
    void RefreshMainWindow();
    void ShowFrequency();
    void ShowSweep();
    void ShowModulationPage();
    void ShowOperationMode();
    void ShowReference();
    void ShowOutputState();
    void ShowOverview();
    void DrawSignalPreview();
    void ShowWaveformLimits();
    void ApplyLevelRules();
    void ApplyOffsetRules();

    // Handlers
    void opsignal_Click(int index);
    void opmodes_Click(int index);
    void opwob_Click(int index);
    void opreference_Click(int index);
    void Opoutput_Click(int index);
    void opmod_Click(int index);
    void opAmMod_Click(int index);
    void vunit_Click(int index);
    void SSTab1_Click();
    void Check1_Click();
    void cRM_MouseUp();
    void Command3_Click();
    void Command4_Click();
    void Command7_Click();
    void mnucom_Click();
    void mnuexit_Click();
    void mnulset_Click();
    void mnusset_Click();
    void mnuhelp_Click();
    void mnuhilfe_Click();
    void mnuabout_Click();
    void mnuRdArb4_Click();
    void mnuStArb4_Click();
    void mnuRdArb16_Click();
    void mnuStArb16_Click();
    void mnueditor_Click();
    void importCsv(bool memory4k);
    void exportCsv(bool memory4k);
    QDialog* aboutBox() const { return m_about; }
    EditorWindow* editor() const { return m_editor; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    QWidget* buildParameters();
    QWidget* buildSignalFrame();
    QWidget* buildButtons();
    QWidget* buildOverviewPage();
    QWidget* buildModulationPage();
    QWidget* buildModePage();
    void connectHandlers();
    QLabel* makeLabel(int number, const QString& text, QWidget* parent);
    EntryField* makeField(int number, KeySet keys, QWidget* parent);
    void showHintLine();
    void openManual(const QString& fileName);
    // A point memory changed here goes into the open editor's settings file too.
    void giveEditorMemory(bool memory4k);
    // Without the instrument, "Read", "Set" and the memory transfers only say so.
    static bool requireConnection();
    // Runs one instrument operation; nothing runs while another one does.
    static bool runOperation(const std::function<void()>& work);
    void readBackFromInstrument();

    // Commits of the entry fields.
    void commitFrequency(int field, QButtonGroup* unit, double& target,
                         const std::function<void()>& show);
    void commitLevel();
    void commitOffset();
    void commitAmDepth();
    void commitPhase(int field, double& target);
    void commitSweepTime();
    void commit(int field);
    void focusAfterEnter(int next); // kNoText: the focus stays

    void showHints(const QStringList& hints);
    void showFrequencyIn(int field, int unitLabel, QButtonGroup* unit, double hz);
    static void selectOption(QButtonGroup* group, int id);

    void Form_Load();
    void Form_Unload();
    void SaveDefaultsOnExit();
    void applyPlacement();
    double logicalDpi() const;

    // Controls keep their designer names as objectName; the indices here are theirs.
    std::array<EntryField*, kTextCount> m_text{};
    std::array<QLabel*, kLabelCount> m_label{};
    QPlainTextEdit* m_text3 = nullptr;
    QCheckBox* m_check1 = nullptr;
    RemoteCheckBox* m_cRM = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
    QPushButton* m_command7 = nullptr;
    QProgressBar* m_status = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_progressRow = nullptr;
    QTabWidget* m_sstab1 = nullptr;
    SketchView* m_picture1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QGroupBox* m_frame4 = nullptr;

    QButtonGroup* m_unit = nullptr;
    QButtonGroup* m_vunit = nullptr;
    QButtonGroup* m_opoutput = nullptr;
    QButtonGroup* m_opsignal = nullptr;
    QButtonGroup* m_opmod = nullptr;
    QButtonGroup* m_opAmMod = nullptr;
    QButtonGroup* m_ocFreq = nullptr;
    QButtonGroup* m_ohFreq = nullptr;
    QButtonGroup* m_opwob = nullptr;
    QButtonGroup* m_owopsfreq = nullptr;
    QButtonGroup* m_owopefreq = nullptr;
    QButtonGroup* m_opmodes = nullptr;
    QButtonGroup* m_opreference = nullptr;

    QPointer<SerialSetupDialog> m_comset;
    QPointer<QDialog> m_about;
    QPointer<EditorWindow> m_editor;
    // What the editor keeps for the run from one of its windows to the next.
    std::shared_ptr<EditorSession> m_editorSession = std::make_shared<EditorSession>();
    bool m_unloaded = false;
    // The user chose to stop the running operation and exit: close when it has ended.
    bool m_closeAfterOperation = false;
};
