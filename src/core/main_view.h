// SPDX-License-Identifier: MIT
#pragma once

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
};

class RecordingView final : public MainView
{
public:
    void setRemoteChecked(bool checked) override { remoteChecked = checked; }
    void setCaption(const QString& title) override { caption = title; }
    void closeSerialSetup() override { ++setupClosed; }
    void refreshFromRecord() override { ++refreshed; }

    bool remoteChecked = false;
    QString caption;
    int setupClosed = 0;
    int refreshed = 0;
};

MainView& View();
// nullptr returns to the recording stand-in.
void InstallView(MainView* view);
RecordingView& RecordingStandIn();

inline const QString kTitleBase = QStringLiteral("TG5740 - V1.02");
inline const QString kTitleOffline = QStringLiteral("       Offline");
inline const QString kTitleUnit = QStringLiteral("       Unit:");
