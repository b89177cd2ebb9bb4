// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

class QTimer;

inline constexpr char16_t kTerminator = u'\r';
inline constexpr char16_t kLineFeed = u'\n';
// A reply this long without a carriage return is garbage, not a reply.
inline constexpr int kMaxReplyLength = 1024;
inline constexpr std::int32_t kPauseMinMs = 1;
inline constexpr std::int32_t kPauseMaxMs = 10000;

inline const QString kSerialErrorTitle = QStringLiteral("Serial - Error");
inline const QString kOpenErrorText = QStringLiteral(" Can not open com. port");
// The boxes' texts for a command that could not be written or got no complete reply begin
// so; the command follows.
inline const QString kSendErrorText = QStringLiteral(" Data send error ( ");
inline const QString kReadErrorText = QStringLiteral(" Data read error ( ");

// The link owns the program's one serial port (link/serial_port.h) and opens it on the
// device and with the settings text it keeps; the rest of the program goes through these
// functions and those of link/instrument_link.h.

// "ComN" to a device on this machine: see PortDevice (link/port_names.h).
QString ResolvePortDevice(int portNumber);
// Whether the device a port resolves to exists on this machine.
bool DevicePresent(const QString& device);

// The port's settings text, such as "19200,N,8,2". Setting it applies the rate, parity,
// data and stop bits (at once when the port is open, else when it opens).
QString ComSettings();
bool SetComSettings(const QString& text);
QString SettingsTextFor(std::int32_t baudRate);

// Opens the port on the resolved device with the current settings text.
bool OpenComPort();
// The device the port was last opened on (or tried), as resolved: the whole path.
QString ComDevice();
// Why the last OpenComPort failed, in the system's words where it gave any.
QString OpenFailureReason();
// The second line of the open error: the device and the system's reason.
QString OpenFailureDetail();
// Gives what is still queued a moment to reach the line, then closes.
void CloseComPort();
// Whether the serial port holds an error since it was last opened (never for a stand-in).
bool PortReportsError();

// Opens the port at App().BaudRate; a failure shows the open error box and leaves the link
// down.
bool OpenSerialPort();
// The next character of the reply, none when nothing could be read.
std::optional<QChar> ReadReplyChar();
void PauseMs(std::int32_t& ms);
void ReportSerialError();

// Timer2: ends the pause after a command.
QTimer& Timer2();
void Timer2_Timer();
