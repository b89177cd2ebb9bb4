// SPDX-License-Identifier: MIT
// The SCPI syntax, values and error queue as tables; the server itself runs end to end in
// test_scpi_pyvisa.
#include "remote/set_names.h"
#include "scpi/scpi_commands.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_session.h"
#include "scpi/scpi_values.h"

#include <QFile>
#include <QTest>

// Checks the remote-control language without a server or a connection, by calling the parsing
// functions directly. Header matching, message splitting, unit ends, numbers and binary blocks are
// each compared with literal input, and a local session object shows how errors are queued and
// worded. The last two tests compare the header table with the documentation and with the list of
// set names, so a change to one has to be carried to the others. The tests share no state and can
// run in any order.
class TestScpiParser : public QObject
{
    Q_OBJECT

private slots:
    void headersMatchShortAndLongForms_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("matches");
        // Brackets mark a node that may be left out, and the capitals are the short form. Only the
        // short or the full spelling counts, so FREQU fails although it begins like FREQUENCY.
        const QString freq = QStringLiteral("[SOURce]:FREQuency:[CW]");
        QTest::newRow("short") << freq << QStringList{"FREQ"} << true;
        QTest::newRow("long") << freq << QStringList{"FREQUENCY"} << true;
        QTest::newRow("all optional") << freq << QStringList{"SOUR", "FREQ", "CW"} << true;
        QTest::newRow("neither form") << freq << QStringList{"FREQU"} << false;
        QTest::newRow("a node too many") << freq << QStringList{"FREQ", "CW", "X"} << false;
        QTest::newRow("other branch")
            << QStringLiteral("[SOURce]:FREQuency:STARt") << QStringList{"FREQ"} << false;
        // The digit belongs to the node in its short form too: PHASe1 accepts PHAS1 but not PHAS0.
        QTest::newRow("suffix digit")
            << QStringLiteral("[SOURce]:PSK:PHASe1") << QStringList{"PSK", "PHAS1"} << true;
        QTest::newRow("wrong digit")
            << QStringLiteral("[SOURce]:PSK:PHASe1") << QStringList{"PSK", "PHAS0"} << false;
    }
    void headersMatchShortAndLongForms()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, typed);
        QFETCH(bool, matches);
        QCOMPARE(HeaderMatches(pattern, typed), matches);
    }

    void messagesSplitIntoCommands()
    {
        // "#14" opens a block: one digit of length follows, and it announces 4 bytes. Those bytes
        // include a semicolon and a newline, yet the message must still give four commands.
        const ScpiMessage m = ParseProgramMessage(
            ":sour:freq 1 kHz ; *IDN?;VOLT:OFFS? MIN;DATA:ARB4K #14\x01;\n\x02");
        QVERIFY(!m.error);
        QCOMPARE(m.commands.size(), 4);
        // Mnemonics come out in upper case, the form that the header matching test passes in.
        QCOMPARE(m.commands[0].mnemonics, (QStringList{"SOUR", "FREQ"}));
        QVERIFY(m.commands[0].root);
        // Blanks around a parameter are dropped, while the one between number and unit stays.
        QCOMPARE(m.commands[0].parameters.value(0).text, QByteArray("1 kHz"));
        QVERIFY(m.commands[1].common && m.commands[1].query);
        QCOMPARE(m.commands[2].parameters.value(0).text, QByteArray("MIN"));
        // A block's bytes may hold ";" and "\n": they are data.
        QVERIFY(m.commands[3].parameters.value(0).block);
        QCOMPARE(m.commands[3].parameters.value(0).text, QByteArray("\x01;\n\x02"));
    }

    void syntaxErrors_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        QTest::newRow("empty parameter") << QByteArray("FREQ 1,") << -102;
        QTest::newRow("no header") << QByteArray(":;") << -102;
        QTest::newRow("open string") << QByteArray("X \"abc") << -102;
        // "#210" announces ten bytes but only two follow, which has its own code for invalid block
        // data.
        QTest::newRow("short block") << QByteArray("DATA:ARB4K #210ab") << -161;
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff") << -102;
    }
    void syntaxErrors()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        const ScpiMessage m = ParseProgramMessage(line);
        // Checked first, because the next line reads through the error.
        QVERIFY(m.error);
        QCOMPARE(m.error->code, code);
    }

    void unitsEndAtTheirTerminatorOutsideBlocks()
    {
        const qsizetype limit = 100;
        // The result is the index of the terminator itself: six characters stand before the
        // newline.
        QCOMPARE(FindUnitEnd("FREQ 1\nX", limit).terminator, std::optional<qsizetype>(6));
        QVERIFY(!FindUnitEnd("DATA:ARB4K #14\n\n", limit).terminator); // the block is short
        // The header ends after 14 characters, so the block takes indexes 14 to 17 and only the
        // newline at 18 ends the unit.
        QCOMPARE(FindUnitEnd("DATA:ARB4K #14\n\n\n\n\n", limit).terminator,
                 std::optional<qsizetype>(18));
        // 101 bytes without a terminator are over the limit of 100, so waiting for more is
        // pointless.
        QVERIFY(FindUnitEnd(QByteArray(101, 'x'), limit).tooLong);
        // A header that announces more than the limit is refused before its bytes come.
        QVERIFY(FindUnitEnd("DATA:ARB4K #9999999999", limit).tooLong);
    }

    void numbersWithSuffixes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("fault");
        // The enums travel through the table as ints, which QtTest can store without registering
        // further types.
        const int f = static_cast<int>(Quantity::Frequency);
        const int l = static_cast<int>(Quantity::Level);
        const int none = static_cast<int>(ParsedNumber::Fault::None);
        QTest::newRow("kHz") << QByteArray("2.5kHz") << f << 2500.0 << QString() << none;
        // M means mega before HZ but milli before V, as the mV row shows.
        QTest::newRow("MHZ is mega") << QByteArray("1.5 MHZ") << f << 1.5e6 << QString() << none;
        QTest::newRow("exponent") << QByteArray("1E3") << f << 1000.0 << QString() << none;
        QTest::newRow("mV") << QByteArray("500mV") << l << 0.5 << QString() << none;
        // The value is scaled to volts, and the kind of level is returned apart from it in lower
        // case. A plain V or mV leaves that unit empty.
        QTest::newRow("mVrms") << QByteArray("700 MVRMS") << l << 0.7 << QString("vrms") << none;
        QTest::newRow("Vpp") << QByteArray("2Vpp") << l << 2.0 << QString("vpp") << none;
        // A volt suffix is refused for a frequency. Faulty input leaves the value at 0 and the
        // unit empty.
        QTest::newRow("wrong suffix") << QByteArray("5V") << f << 0.0 << QString()
                                      << static_cast<int>(ParsedNumber::Fault::Suffix);
        QTest::newRow("no number") << QByteArray("abc") << f << 0.0 << QString()
                                   << static_cast<int>(ParsedNumber::Fault::NotNumber);
    }
    void numbersWithSuffixes()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, quantity);
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(int, fault);
        const ParsedNumber n = ParseNumber(text, static_cast<Quantity>(quantity));
        QCOMPARE(static_cast<int>(n.fault), fault);
        QCOMPARE(n.value, value);
        QCOMPARE(n.levelUnit, unit);
    }

    void blocksInBothByteOrders()
    {
        const std::vector<std::int16_t> points{-2047, 0, 1, 2047, -1};
        for (const bool swapped : {false, true}) {
            const QByteArray block = PointsAsBlock(points, swapped);
            // Five points of two bytes make 10 bytes, so the header is "#", the digit count 2 and
            // then "10". Its four characters are skipped before reading back.
            QVERIFY(block.startsWith("#210"));
            QCOMPARE(PointsFromBlock(block.mid(4), swapped).points, points);
        }
        // A single point has the three-character header "#12". Unswapped means high byte first;
        // the explicit length is needed because the data holds a zero byte.
        QCOMPARE(PointsAsBlock({1}, false).mid(3), QByteArray("\x00\x01", 2));
        // 0x7fff is 32767 and 0x8000 is -32768; both are held at the limits of 2047 and -2047, and
        // their positions 0 and 2 are reported.
        const PointList held = PointsFromBlock(QByteArray("\x7f\xff\x00\x00\x80\x00", 6), false);
        QCOMPARE(held.points, (std::vector<std::int16_t>{2047, 0, -2047}));
        QCOMPARE(held.heldRuns, (QStringList{"0", "2"}));
    }

    void errorQueueKeepsTheOldestAndSaysItOverflowed()
    {
        ScpiSession s;
        // 40 errors must exceed the queue's capacity, or nothing would overflow.
        for (int i = 0; i < 40; ++i) {
            s.error(-113, QStringLiteral("Undefined header; \"X%1\"").arg(i));
        }
        QCOMPARE(s.errors.size(), ScpiErrorQueue::kCapacity);
        // Quotes inside the message are doubled, since the reply is itself a quoted string.
        QCOMPARE(s.errors.next(), QStringLiteral("-113,\"Undefined header; \"\"X0\"\"\""));
        // Leaves exactly one entry unread. With a capacity of 4, say, X0 is already read and the
        // loop takes two more, so the next is the last place, where the overflow notice replaced
        // the newer errors.
        for (std::size_t i = 1; i + 1 < ScpiErrorQueue::kCapacity; ++i) {
            s.errors.next();
        }
        QCOMPARE(s.errors.next(), QStringLiteral("-350,\"Queue overflow\""));
        QCOMPARE(s.errors.next(), QStringLiteral("0,\"No error\""));
        // Reading the queue empty doesn't clear the status bit. The mask lets other bits be set as
        // well.
        QCOMPARE(s.esr & EventStatus::kCommandError, EventStatus::kCommandError);
    }

    void errorStringsAreAscii()
    {
        ScpiSession s;
        s.error(-222,
                QStringLiteral("Data out of range; Phaseange: 0\u00b0 to 359.9\u00b0 \u00e9"));
        // toLatin1() would keep the accented letter as a byte of its own, so the question mark has
        // to come from the queue's own conversion.
        QCOMPARE(s.errors.next().toLatin1(),
                 QByteArray("-222,\"Data out of range; Phaseange: 0 deg to 359.9 deg ?\""));
    }

    // A new header fails this test until both documents contain its printed form, spelled exactly
    // as PatternText() gives it.
    void readmeAndManualPageListEveryHeader()
    {
        for (const char* path : {TG5740_README, TG5740CTL_MAN_PAGE}) {
            QFile file(QString::fromUtf8(path));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const ScpiHeader& h : ScpiHeaders()) {
                QVERIFY2(text.contains(PatternText(h.pattern)),
                         qPrintable(QStringLiteral("%1 lacks %2").arg(path, h.pattern)));
            }
        }
        // serve --help lists them from the table itself.
        QVERIFY(ScpiHeaderHelp().join(u'\n').contains(QStringLiteral("[SOURce:]FSKey:CARRier")));
    }

    // Works in one direction only: a set name without a header fails and is named in the message,
    // but a header without a set name passes.
    void everySetNameHasAHeader()
    {
        QStringList named;
        for (const ScpiHeader& h : ScpiHeaders()) {
            named << h.setName;
        }
        for (const SetName& n : SetNames()) {
            QVERIFY2(named.contains(n.name), qPrintable(n.name));
        }
    }
};

// No widgets are used, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestScpiParser)
#include "test_scpi_parser.moc"
