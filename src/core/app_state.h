// SPDX-License-Identifier: MIT
#pragma once

#include "core/dialogs.h"
#include "core/memory_layout.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

// The desktop's viewer for a document or web address; no shell is involved. The window
// side installs the viewer (ui/); without one nothing opens and the answer is false.
bool OpenInDesktop(const QUrl& url);
void SetDesktopOpener(std::function<bool(const QUrl&)> opener);

// All instrument parameters. Field names are the column names of the settings database.
// The initial values are the defaults a start sets; `InstrumentSettings{}` is the default
// record.
struct InstrumentSettings
{
    std::uint8_t bmWobbel = 0;   // sweep: 0 off, 1 linear, 2 logarithmic
    std::uint8_t bmSignal = 0;   // waveform 0..8 (sine .. pink noise)
    std::uint8_t bmAmpMod = 0;   // AM: 0 off, 1 external, 2 internal 1 kHz
    std::uint8_t bmFMod = 0;     // keying: 0 off, 1 PSK, 2 FSK
    std::uint8_t bmMode = 0;     // 0 free-running, 1 gated +, 2 gated -, 3 trigger +, 4 trigger -
    std::uint8_t bmBereich = 1;  // level range 1..3, derived from mAmp and tmVPP
    std::uint8_t bmAmDepth = 50; // percent
    double mFreq = 1000.0;       // Hz
    double mAmp = 1.0;           // V, peak-to-peak when tmVPP, else rms
    double mOffset = 0.0;        // V, signed
    double mcFreq = 1000.0;      // FSK carrier, Hz
    double mhFreq = 1100.0;      // FSK hop, Hz
    double mPhasea = 90.0;       // PSK phase 0, degrees
    double mPhaseb = 180.0;      // PSK phase 1, degrees
    double msWobbel = 1000.0;    // sweep start, Hz
    double meWobbel = 50000.0;   // sweep stop, Hz
    double mtWobbel = 1.0;       // sweep time, s
    bool tmOut = false;
    bool tmIntRef = true; // internal crystal oscillator
    bool tmVPP = true;
    bool tmOffset = false;

    bool operator==(const InstrumentSettings&) const = default;
};

struct MainWindowPlacement
{
    std::int16_t state = 0; // 0 normal, 1 minimised, 2 maximised
    std::int16_t left = 0;  // twips
    std::int16_t top = 0;   // twips
    bool operator==(const MainWindowPlacement&) const = default;
};

struct EditorWindowPlacement
{
    std::int16_t state = 0;
    std::int16_t left = 105;
    std::int16_t top = 0;
    std::int16_t width = 8000;
    std::int16_t height = 6000;
    bool operator==(const EditorWindowPlacement&) const = default;
};

// The Com ports the setup offers and the search tries, and the rates the instrument offers:
// those a connection falls back to. A stored setting may name only these.
inline constexpr int kFirstSearchPort = 1;
inline constexpr int kLastSearchPort = 4;
inline constexpr std::array<std::int32_t, 5> kFallbackBaudRates = {4800, 9600, 19200, 38400,
                                                                   115200};

inline constexpr std::chrono::milliseconds kReplyCharTimeout{3000};
// However slowly its characters come, a whole reply takes no longer than this.
inline constexpr std::chrono::milliseconds kReplyDeadline{6000};
// For tests only: TG5740_TEST_REPLY_DEADLINE_MS, read once, shortens the wait for a reply
// (its deadline and the wait for each character) so that cases of an instrument that never
// answers end sooner; unset, or not a number of milliseconds below kReplyDeadline, the
// program's own waits hold.
std::chrono::milliseconds TestReplyDeadline();
// How long an open or a save of a settings file waits for another program that holds it
// locked before it says so.
inline constexpr std::chrono::milliseconds kDatabaseBusyTimeout{5000};
// A FIFO's open waits this long for a program at its other end, then gives up.
inline constexpr std::chrono::milliseconds kOtherEndWait{10000};

// What a start sets before the default-settings file is read.
inline constexpr std::int16_t kDefaultPortNumber = 2;
inline constexpr std::int32_t kDefaultBaudRate = 19200;
inline constexpr std::int32_t kDefaultSendDelayMs = 5;

// Everything beside the record: the link, files, placements and the point memories.
struct AppState
{
    InstrumentSettings Settings;

    std::int16_t PortNumber = kDefaultPortNumber;
    std::int32_t BaudRate = kDefaultBaudRate;
    std::uint8_t Connected = 0;
    std::uint8_t ErrorReported = 0;
    std::uint8_t UnitIdentified = 0;
    // The link's error box: its text, and whether it was shown for the command in hand.
    QString SerialErrorText;
    QString InstrumentVersion;
    std::uint8_t DecimalChar = 46; // set from the locale at start
    std::int32_t SendDelayMs = kDefaultSendDelayMs;
    // The faster reads: a read's next query goes as soon as the reply is in, without the
    // pause; setting commands keep it. The user's choice, off unless chosen.
    bool FastReads = false;
    float WaitStart = 0.0F;
    bool DelayBusy = false;
    bool DelayElapsed = false;
    // One instrument operation at a time (operation.h).
    bool OperationRunning = false;
    bool TransferRunning = false;
    bool StopRequested = false;
    std::uint8_t HintTicks = 0;
    MainWindowPlacement MainPlacement;
    EditorWindowPlacement EditorPlacement;
    QString SettingsFileName;
    QString ConstructionFileName;
    bool EditorOpen = false;
    std::array<std::int16_t, kArb4Size> Arb4Points{};
    std::array<std::int16_t, kArb16Size> Arb16Points{};

    // Wait for each reply character; tests shorten it.
    std::chrono::milliseconds ReplyCharTimeout = std::min(kReplyCharTimeout, TestReplyDeadline());
    std::chrono::milliseconds ReplyDeadline = TestReplyDeadline();
    // The PC clock as the time and date commands read it; tests set a fixed time.
    std::function<QDateTime()> LocalClock = [] { return QDateTime::currentDateTime(); };
    // Folder of "5740.def"; empty means beside the executable or the per-user folder.
    QString DefaultsFolder;
    // Folder of the manuals; empty means the program's own folder.
    QString ProgramFolder;
    // Opens a document or address in the desktop's viewer; tests record instead.
    std::function<bool(const QUrl&)> OpenUrl = OpenInDesktop;

    // The one file dialog of the main window, shared by the settings and editor commands.
    FileDialogState boxfile;
};

// The one process-wide state.
AppState& App();
inline InstrumentSettings& Record()
{
    return App().Settings;
}

// Back to the state of process start (tests).
void ResetAppState();
