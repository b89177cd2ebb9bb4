// SPDX-License-Identifier: MIT
#include "link/port_names.h"

#include <QDir>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace {
// Turns a port number, a name the user wrote or a listing of /dev into the device text a serial
// port opens. The naming and ordering rules take the platform and the names as arguments, so they
// give the same answer on whatever system they run; the functions at the end of the chain read the
// real /dev, port list and environment. A listing is filtered and sorted group by group, and a
// device's place in the result is the number PortDevice finds it by, so a change to patterns or
// sorting renumbers ports.
const QString kDevFolder = QStringLiteral("/dev");
// Windows names a port also by its device path, "\\.\COM7".
const QString kWindowsDevicePrefix = QStringLiteral("\\\\.\\");
const QRegularExpression kWindowsComName(QStringLiteral("^COM([0-9]+)$"),
                                         QRegularExpression::CaseInsensitiveOption);

// Digit runs compare as numbers, so that ttyS2 comes before ttyS10. (QCollator's numeric
// mode does this only under some locales and collation back ends, not under "C".)
bool NaturallyBefore(const QString& a, const QString& b)
{
    // Whatever lies before i and j has compared equal, leading zeros aside.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit()) {
                ++i;
            }
            while (j < b.size() && b[j].isDigit()) {
                ++j;
            }
            QStringView runA = QStringView(a).sliced(startA, i - startA);
            QStringView runB = QStringView(b).sliced(startB, j - startB);
            // One digit stays, so that "0" and "000" both compare as 0.
            while (runA.size() > 1 && runA.front() == u'0') {
                runA = runA.sliced(1);
            }
            while (runB.size() > 1 && runB.front() == u'0') {
                runB = runB.sliced(1);
            }
            // With the zeros gone the longer run is the larger number: "2" comes before "10" by
            // length alone. Nothing is converted, so a long run cannot overflow.
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (const int order = runA.compare(runB); order != 0) {
                return order < 0;
            }
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // One name is used up, and the shorter rest goes first: "ttyS" before "ttyS1". "ttyS01" and
    // "ttyS1" both end here with nothing left and count as equal.
    return a.size() - i < b.size() - j;
}

QStringList InNaturalOrder(QStringList names)
{
    std::sort(names.begin(), names.end(), NaturallyBefore);
    return names;
}
} // namespace

Platform CurrentPlatform()
{
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Unix;
#endif
}

QList<QStringList> SerialDevicePatterns(Platform platform)
{
    switch (platform) {
    case Platform::Windows:
        return {};
    case Platform::MacOS:
        // The call-out devices: opening a tty.* waits for the carrier, which the cable may
        // never raise.
        return {{QStringLiteral("cu.usbserial*"), QStringLiteral("cu.usbmodem*")}};
    case Platform::Unix:
        break;
    }
    // Names within a group are sorted together, so ttyACM0 comes before ttyUSB0, and both before
    // ttyS0.
    return {{QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, {QStringLiteral("ttyS*")}};
}

QString DeviceName(const QString& given, Platform platform)
{
    QString name = given.trimmed();
    if (name.isEmpty()) {
        return name;
    }
    if (platform == Platform::Windows) {
        if (name.startsWith(kWindowsDevicePrefix)) {
            name.remove(0, kWindowsDevicePrefix.size());
        }
        const QRegularExpressionMatch com = kWindowsComName.match(name);
        return com.hasMatch() ? QStringLiteral("COM") + com.captured(1) : name;
    }
    // A slash anywhere marks a path, which stays as written; a name already resolved therefore
    // passes through unchanged.
    return name.contains(u'/') ? name : kDevFolder + u'/' + name;
}

QString PortDevice(int portNumber, Platform platform, const QString& chosen,
                   const QStringList& found)
{
    // A choice of blanks alone counts as none.
    if (const QString device = DeviceName(chosen, platform); !device.isEmpty()) {
        return device;
    }
    switch (platform) {
    case Platform::Windows:
        return QStringLiteral("COM%1").arg(portNumber);
    case Platform::MacOS:
    case Platform::Unix:
        break;
    }
    // Ports count from 1, the list and the ttyS names from 0: with ttyUSB0 and ttyS0 found, port 2
    // is /dev/ttyS0 and port 3 falls through to /dev/ttyS2.
    if (portNumber >= 1 && portNumber <= found.size()) {
        return found[portNumber - 1];
    }
    // No fixed name for a port exists on macOS; this one at least says what to plug in.
    return platform == Platform::MacOS ? QStringLiteral("/dev/cu.usbserial-%1").arg(portNumber)
                                       : QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QStringList SerialDevicesIn(const QStringList& devNames, Platform platform)
{
    QStringList paths;
    for (const QStringList& group : SerialDevicePatterns(platform)) {
        QStringList names;
        for (const QString& pattern : group) {
            // Anchored at both ends, and case-sensitive as the names in /dev are.
            const QRegularExpression whole(
                QRegularExpression::wildcardToRegularExpression(pattern));
            for (const QString& name : devNames) {
                // A name listed twice would push the later devices up by one port number.
                if (whole.match(name).hasMatch() && !names.contains(name)) {
                    names << name;
                }
            }
        }
        for (const QString& name : InNaturalOrder(names)) {
            paths << kDevFolder + u'/' + name;
        }
    }
    return paths;
}

QStringList FoundSerialDevices()
{
    const Platform platform = CurrentPlatform();
    if (platform == Platform::Windows) {
        QStringList devices;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            devices << DeviceName(info.portName(), platform);
        }
        return InNaturalOrder(devices);
    }
    // Device nodes are not regular files; without QDir::System the listing would leave them out.
    return SerialDevicesIn(QDir(kDevFolder).entryList(QDir::System | QDir::Files | QDir::Readable),
                           platform);
}

QByteArray PortVariable(int portNumber)
{
    return "TG5740_PORT" + QByteArray::number(portNumber);
}

void ChoosePortDevice(int portNumber, const QString& device)
{
    const QByteArray variable = PortVariable(portNumber);
    const QString name = DeviceName(device, CurrentPlatform());
    // ResolvePortDevice reads the variable when a port is next opened; one already open keeps its
    // device.
    if (name.isEmpty()) {
        qunsetenv(variable.constData());
    } else {
        qputenv(variable.constData(), name.toLocal8Bit());
    }
}
