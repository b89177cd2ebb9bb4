// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// What the link and command procedures change on the main window. The window installs
// itself; without a window a recording stand-in keeps the last values.
class MainView
{
public:
    virtual ~MainView() = default;
    virtual void setRemoteChecked(bool checked) = 0; // the "Remote On" box cRM
    virtual void setCaption(const QString& title) = 0;
    virtual void closeSerialSetup() = 0;  // the comset dialog, if open
    virtual void refreshFromRecord() = 0; // the whole window after the record changed
    // The progress bar of a memory transfer, drawn at once.
    virtual void showProgress(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    virtual void hideProgress() = 0;
    // The instrument operation that was running has ended.
    virtual void operationEnded() {}
    // The waveform sketch, after the point memories changed.
    virtual void drawSignalPreview() {}
};

class RecordingView final : public MainView
{
public:
    void setRemoteChecked(bool checked) override { remoteChecked = checked; }
    void setCaption(const QString& title) override { caption = title; }
    void closeSerialSetup() override { ++setupClosed; }
    void refreshFromRecord() override { ++refreshed; }
    void showProgress(int maximum) override
    {
        progressMaximum = maximum;
        progressVisible = true;
        progress.clear();
    }
    void setProgress(int value) override { progress.append(value); }
    void hideProgress() override { progressVisible = false; }
    void operationEnded() override { ++operationsEnded; }
    void drawSignalPreview() override { ++previewsDrawn; }

    bool remoteChecked = false;
    QString caption;
    int setupClosed = 0;
    int refreshed = 0;
    int operationsEnded = 0;
    int previewsDrawn = 0;
    int progressMaximum = 0;
    bool progressVisible = false;
    QList<int> progress;
};

MainView& View();
// nullptr returns to the recording stand-in.
void InstallView(MainView* view);
RecordingView& RecordingStandIn();

inline const QString kTitleBase = QStringLiteral("TG5740 - V1.02");
inline const QString kTitleOffline = QStringLiteral("       Offline");
inline const QString kTitleUnit = QStringLiteral("       Unit:");

// The main window's caption without an instrument, and with the one that answered.
QString OfflineTitle();
QString ConnectedTitle(const QString& version);
