// SPDX-License-Identifier: MIT
// The device each "ComN" reaches on each system, and the names the port search takes.
#include "link/port_names.h"

#include <QTest>

Q_DECLARE_METATYPE(Platform)

class TestPortNames : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs portDevice() once for each row of portDevice_data(); the two are matched by the
    // _data suffix, so rename them together.
    void portDevice_data();
    void portDevice();
    void serialDevicesIn_data();
    void serialDevicesIn();
};

void TestPortNames::portDevice_data()
{
    // Each row below must stream its cells in this order; a plain string literal becomes a QString
    // cell.
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("device");
    // Port N takes entry N - 1 of the devices found, so with this list port 2 is ttyUSB0 and port
    // 3 is ttyS0.
    const QStringList linux{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS0"};
    const QStringList mac{"/dev/cu.usbmodem14101", "/dev/cu.usbserial-A10K1"};

    // With nothing chosen the port number decides, and the COM7 among the devices found changes
    // nothing.
    QTest::newRow("Windows: ComN is COMN")
        << Platform::Windows << 2 << "" << QStringList{"COM7"} << "COM2";
    QTest::newRow("Windows: an adapter on COM7")
        << Platform::Windows << 2 << "COM7" << QStringList{} << "COM7";
    // The blanks around the name go and its letters turn upper-case; port 1 plays no part once a
    // name is chosen.
    QTest::newRow("Windows: two digits, any case")
        << Platform::Windows << 1 << " com12 " << QStringList{} << "COM12";
    QTest::newRow("Windows: the device path")
        << Platform::Windows << 3 << "\\\\.\\COM7" << QStringList{} << "COM7";
    QTest::newRow("Windows: another name as written")
        << Platform::Windows << 1 << "CNCA0" << QStringList{} << "CNCA0";
    QTest::newRow("Linux: USB adapters first")
        << Platform::Unix << 2 << "" << linux << "/dev/ttyUSB0";
    QTest::newRow("Linux: then the built-in ports")
        << Platform::Unix << 3 << "" << linux << "/dev/ttyS0";
    // Port 4 lies past the three devices found, so the name is made from the number less one:
    // ttyS3.
    QTest::newRow("Linux: past the devices found")
        << Platform::Unix << 4 << "" << linux << "/dev/ttyS3";
    QTest::newRow("Linux: none found")
        << Platform::Unix << 1 << "" << QStringList{} << "/dev/ttyS0";
    QTest::newRow("Linux: a path") << Platform::Unix << 1 << "/dev/serial/by-id/usb-FTDI" << linux
                                   << "/dev/serial/by-id/usb-FTDI";
    QTest::newRow("Linux: a bare name is under /dev")
        << Platform::Unix << 1 << "ttyUSB3" << linux << "/dev/ttyUSB3";
    QTest::newRow("Linux: a Windows name is a name too")
        << Platform::Unix << 1 << "COM7" << linux << "/dev/COM7";
    // A name with a slash in it is left alone, while the bare "ttyUSB3" above gets /dev in front.
    QTest::newRow("Linux: a relative path stays")
        << Platform::Unix << 1 << "./link" << linux << "./link";
    QTest::newRow("Linux: blanks only choose nothing")
        << Platform::Unix << 1 << "  " << linux << "/dev/ttyACM0";
    QTest::newRow("macOS: the devices found")
        << Platform::MacOS << 2 << "" << mac << "/dev/cu.usbserial-A10K1";
    QTest::newRow("macOS: a bare name")
        << Platform::MacOS << 1 << "cu.usbserial-1420" << mac << "/dev/cu.usbserial-1420";
    // Here the port number itself ends the name, whereas the Linux fallback counts from 0.
    QTest::newRow("macOS: none found")
        << Platform::MacOS << 2 << "" << QStringList{} << "/dev/cu.usbserial-2";
}

void TestPortNames::portDevice()
{
    QFETCH(Platform, platform);
    QFETCH(int, port);
    QFETCH(QString, chosen);
    QFETCH(QStringList, found);
    QFETCH(QString, device);
    QCOMPARE(PortDevice(port, platform, chosen, found), device);
}

void TestPortNames::serialDevicesIn_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("devices");
    // The families come in the order ACM, USB, S, and within one the number decides, not the text:
    // ttyUSB2 before ttyUSB10. The match minds the case, so ttyusb5 drops out, as do tty0, null
    // and pts.
    QTest::newRow("Linux") << Platform::Unix
                           << QStringList{"ttyS10",  "ttyS2",   "null",  "ttyUSB10", "tty0",
                                          "ttyUSB2", "ttyACM0", "ttyS1", "ttyusb5",  "pts"}
                           << QStringList{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                          "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS10"};
    // The tty. twin of an adapter and the cu. entries that are no USB adapter drop out. The rest
    // is sorted, so the bare cu.usbserial comes before cu.usbserial-1420.
    QTest::newRow("macOS: the call-out devices of USB adapters")
        << Platform::MacOS
        << QStringList{"tty.usbserial-1420", "cu.usbserial-1420", "cu.Bluetooth-Incoming-Port",
                       "cu.usbmodem14101",   "cu.debug-console",  "ttys000",
                       "cu.usbserial"}
        << QStringList{"/dev/cu.usbmodem14101", "/dev/cu.usbserial", "/dev/cu.usbserial-1420"};
    QTest::newRow("Windows lists its ports itself")
        << Platform::Windows << QStringList{"ttyS0", "COM1"} << QStringList{};
}

void TestPortNames::serialDevicesIn()
{
    QFETCH(Platform, platform);
    QFETCH(QStringList, names);
    QFETCH(QStringList, devices);
    QCOMPARE(SerialDevicesIn(names, platform), devices);
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "test_port_names.moc"
