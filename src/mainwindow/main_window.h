// SPDX-License-Identifier: MIT
#pragma once

#include "main_view.h"
#include "serial_setup_dialog.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class RemoteCheckBox;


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

    void RefreshMainWindow();
    SerialSetupDialog* serialSetup() const { return m_comset; }

    // Handlers
    void cRM_MouseUp();
    void Command3_Click();
    void Command4_Click();
    void mnucom_Click();
    void mnuexit_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void showHintLine();
    void Form_Load();
    void Form_Unload();
    void SaveDefaultsOnExit();
    void applyPlacement();
    double logicalDpi() const;

    QLabel* m_label8 = nullptr;
    RemoteCheckBox* m_cRM = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
    QProgressBar* m_status = nullptr;
    QPointer<SerialSetupDialog> m_comset;
    bool m_unloaded = false;
};
