// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The systems whose serial devices are named differently; Linux and the other Unix systems
// share the /dev/tty names.
enum class Platform
{
    Unix,
    MacOS,
    Windows
};

Platform CurrentPlatform();

// The names under /dev the port search takes as serial lines, in groups searched one after
// the other (USB adapters first), each group in natural order. None on Windows, whose ports
// the system lists.
QList<QStringList> SerialDevicePatterns(Platform platform);

// A device as the user wrote it, in the form the platform's serial port opens: on Windows
// "com7" and "\\.\COM7" are "COM7"; elsewhere a bare name lies under /dev ("ttyUSB0" is
// "/dev/ttyUSB0", "cu.usbserial-1420" is "/dev/cu.usbserial-1420"). Blanks around it go;
// an empty text stays empty.
QString DeviceName(const QString& given, Platform platform);

// The device of port "Com<portNumber>": `chosen` (TG5740_PORT<N>, --device or the setup
// dialog's device) when not empty; on Windows COM<N>; elsewhere the N-th of `found` (the
// serial devices in search order), else the platform's built-in name for it.
QString PortDevice(int portNumber, Platform platform, const QString& chosen,
                   const QStringList& found);

// Of the names in /dev, the serial devices' paths in search order: the groups of
// SerialDevicePatterns one after the other, each in natural order (ttyS2 before ttyS10).
QStringList SerialDevicesIn(const QStringList& devNames, Platform platform);

// The serial devices of this machine: under /dev in search order, or the ports Windows lists.
QStringList FoundSerialDevices();

// The environment variable that names the device of port N: "TG5740_PORT2".
QByteArray PortVariable(int portNumber);

// Makes `device` the one of port N for the rest of the run (through its variable, which
// tg5740ctl's --device sets the same way); an empty text gives the port back its own device.
void ChoosePortDevice(int portNumber, const QString& device);
