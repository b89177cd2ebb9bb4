// SPDX-License-Identifier: MIT
// A 16K send and a 4K read against the virtual instrument at line speed, each over the
// lower bound the line allows.
#include "bench_result.h"
#include "core/app_state.h"
#include "core/main_view.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "storage/settings_database.h"
#include "storage/waveform_csv.h"
#include "transfer/arb_transfer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>

namespace {
// Each rate gets its own simulator process, and the steps of Run share its link, its log and the
// App() state. A send ends when the simulator logs the closing "are", which LoggedAt looks for in
// the log file; the read ends when its call returns. LineSeconds turns counted characters into the
// bound that each time is divided by. The order matters, because the tool's send is told from the
// earlier one only by a later "are" in the same log.
constexpr double kBitsPerChar = 11.0;
constexpr double kPauseSeconds = 0.005;

// At 19200 baud, 15 characters take 15 * 11 / 19200 s, about 8.6 ms.
double LineSeconds(qsizetype chars, int baud)
{
    return static_cast<double>(chars) * kBitsPerChar / baud;
}

// The longest silence between two received lines, in milliseconds: a stall of the sender.
qint64 LongestGap(const QString& log)
{
    // Returns -1 when the log cannot be opened, and 0 when it holds fewer than two lines that
    // start with a time.
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    qint64 previous = -1;
    qint64 longest = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QTime t =
            QTime::fromString(QString::fromLatin1(raw.left(12)), QStringLiteral("HH:mm:ss.zzz"));
        if (!t.isValid()) {
            continue;
        }
        const qint64 at = t.msecsSinceStartOfDay();
        // The first line with a time has no predecessor, so it only sets the starting point.
        if (previous >= 0) {
            longest = std::max(longest, at - previous);
        }
        previous = at;
    }
    return longest;
}

// Milliseconds since midnight at which the instrument logged the last line equal to `line`.
qint64 LoggedAt(const QString& log, const QString& line)
{
    // Both an unreadable log and a log without the line give -1, so callers can poll until the
    // result is no longer negative.
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    qint64 at = -1;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString text = QString::fromLatin1(raw);
        const qsizetype close = text.indexOf(QLatin1String("] "));
        // The text after the first "] " must match in full. A line that starts with 10:00:01.500
        // and has "are" after the bracket gives 36001500, and a later match replaces an earlier
        // one.
        if (close > 0 && text.mid(close + 2) == line) {
            at = QTime::fromString(text.left(12), QStringLiteral("HH:mm:ss.zzz"))
                     .msecsSinceStartOfDay();
        }
    }
    return at;
}

bool Run(int baud, const QString& simPath)
{
    // Declared before the process, so it is destroyed after it: the directory with the link and
    // the log is still there while the simulator runs, also on an early return.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("com2"));
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    sim.start(simPath, {QStringLiteral("--link"), link, QStringLiteral("--log"), log,
                        QStringLiteral("--line-speed")});
    // A started process is not enough; its first output is awaited too before anything uses the
    // link.
    if (!sim.waitForStarted() || !sim.waitForReadyRead()) {
        std::fprintf(stderr, "virtual instrument did not start\n");
        return false;
    }
    qputenv("TG5740_PORT2", link.toLocal8Bit());
    ResetAppState();
    App().PortNumber = 2;
    App().BaudRate = baud;
    ConnectInstrument();
    // A connection at another rate would be measured against the wrong bound.
    if (App().Connected != 1 || App().BaudRate != baud) {
        std::fprintf(stderr, "not connected at %d baud\n", baud);
        return false;
    }

    // 16K send.
    auto& p16 = App().Arb16Points;
    // The values stay within -2047..2047 and differ in length: address 0 gets -2047, address 1
    // gets -2010, address 100 gets 1653.
    for (int a = 0; a < kArb16Size; ++a) {
        p16[static_cast<std::size_t>(a)] = static_cast<std::int16_t>((a * 37) % 4095 - 2047);
    }
    qsizetype chars = QStringLiteral("arc16\r").size() + QStringLiteral("are\r").size();
    // Counted line by line because both numbers vary in width: "arp16:100=1653" and its carriage
    // return make 15 characters.
    for (int a = 0; a < kArb16Size; ++a) {
        chars +=
            QStringLiteral("arp16:%1=%2\r").arg(a).arg(p16[static_cast<std::size_t>(a)]).size();
    }
    const double sendBound = LineSeconds(chars, baud);
    // Wall-clock time rather than an elapsed timer, because it is subtracted from a time of day
    // that another process wrote to the log.
    const qint64 sendStart = QTime::currentTime().msecsSinceStartOfDay();
    SendArbMemory(ArbMemory::Arb16k, ProgramPoints(ArbMemory::Arb16k));
    // The device side holds some kilobytes the instrument is still reading.
    const qint64 deadline =
        QDateTime::currentMSecsSinceEpoch() + static_cast<qint64>(sendBound * 2000) + 30000;
    qint64 areAt = -1;
    // Each pass reads the whole log again, until "are" shows up or twice the bound plus 30 s has
    // gone by since the send call returned.
    while ((areAt = LoggedAt(log, QStringLiteral("are"))) < 0 &&
           QDateTime::currentMSecsSinceEpoch() < deadline) {
        QThread::msleep(200);
    }
    if (areAt < 0) {
        std::fprintf(stderr, "the instrument never received \"are\"\n");
        return false;
    }
    const double sendSeconds = static_cast<double>(areAt - sendStart) / 1000.0;
    // Taken here, before the read and the tool's send add their own lines to the log.
    const qint64 gap = LongestGap(log);

    // 4K read; the instrument answers with the values it was not sent (all 0).
    double readBound = 0.0;
    for (int a = 0; a <= 4095; ++a) {
        const qsizetype command = QStringLiteral("arp4:%1=?\r").arg(a).size();
        const qsizetype reply = QStringLiteral("arp4:%1=0\r").arg(a).size();
        // The slower of the pause and the line sets the pace of an address. For address 0, 18
        // characters take 1.7 ms at 115200 baud, so the 5 ms pause counts; at 19200 baud they take
        // 10.3 ms, so the line does.
        readBound += std::max(kPauseSeconds, LineSeconds(command + reply, baud));
    }
    QElapsedTimer read;
    read.start();
    ReadArbMemory(ArbMemory::Arb4k, ProgramPoints(ArbMemory::Arb4k));
    const double readSeconds = static_cast<double>(read.nsecsElapsed()) / 1e9;

    std::printf("%6d baud  16K send %7.2f s, bound %7.2f s, ratio %.3f (goal 1.05), longest "
                "pause between lines %lld ms\n",
                baud, sendSeconds, sendBound, sendSeconds / sendBound, static_cast<long long>(gap));
    std::printf("%6d baud   4K read %7.2f s, bound %7.2f s, ratio %.3f (goal 1.15)\n", baud,
                readSeconds, readBound, readSeconds / readBound);
    const QByteArray sendName = QByteArray::number(baud) + " baud 16K send, line bound";
    const QByteArray readName = QByteArray::number(baud) + " baud 4K read, line bound";
    PrintResult(sendName.constData(), sendSeconds * 1000, sendBound * 1000, "ratio<=1.05");
    PrintResult(readName.constData(), readSeconds * 1000, readBound * 1000, "ratio<=1.15");
    std::fflush(stdout);
    GoLocal();

    // The same 16K send by tg5740ctl from a CSV file (addresses 0..16383; 16384 sends 0).
    const QString csv = dir.filePath(QStringLiteral("wave.csv"));
    {
        // The inner block destroys the file object, which flushes and closes the CSV before the
        // tool opens it.
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(WriteWaveformCsv(std::span<const std::int16_t>(p16).first(kArb16StoredPoints)));
    }
    // Swaps the last line of the first send for the one the tool sends. Address 16384 held -1899,
    // so the tool's total is four characters shorter.
    const qsizetype toolChars = chars - QStringLiteral("arp16:16384=%1\r").arg(p16[16384]).size() +
                                QStringLiteral("arp16:16384=0\r").size();
    const double toolBound = LineSeconds(toolChars, baud);
    QProcess tool;
    // Taken before the launch, so the tool's start-up and its reading of the CSV count towards its
    // time.
    const qint64 toolStart = QTime::currentTime().msecsSinceStartOfDay();
    tool.start(QStringLiteral(TG5740CTL_PATH),
               {QStringLiteral("--device"), link, QStringLiteral("--baud"), QString::number(baud),
                QStringLiteral("--quiet"), QStringLiteral("memory"), QStringLiteral("send"),
                QStringLiteral("16k"), csv});
    tool.waitForFinished(static_cast<int>(toolBound * 3000) + 60000);
    qint64 toolAre = -1;
    // The log still holds the "are" of the first send, so only a later one ends the wait.
    while ((toolAre = LoggedAt(log, QStringLiteral("are"))) <= areAt &&
           QDateTime::currentMSecsSinceEpoch() < deadline + static_cast<qint64>(toolBound * 2000)) {
        QThread::msleep(200);
    }
    const double toolSeconds = static_cast<double>(toolAre - toolStart) / 1000.0;
    std::printf("%6d baud  16K send by tg5740ctl %7.2f s, bound %7.2f s, ratio %.3f (the "
                "window's %.3f)\n",
                baud, toolSeconds, toolBound, toolSeconds / toolBound, sendSeconds / sendBound);
    const QByteArray toolName = QByteArray::number(baud) + " baud 16K send by tg5740ctl";
    PrintResult(toolName.constData(), toolSeconds * 1000, toolBound * 1000, "ratio<=1.05");
    std::fflush(stdout);
    sim.terminate();
    sim.waitForFinished();
    // These limits repeat the ones in the PrintResult texts above; change both together.
    return sendSeconds / sendBound <= 1.05 && readSeconds / readBound <= 1.15 &&
           toolSeconds / toolBound <= 1.05;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    const QString sim = QStringLiteral(TG5740_SIM_PATH);
    // One rate may be named on the command line; both run by default.
    QList<int> rates{115200, 19200};
    if (argc > 1) {
        rates = {QString::fromLocal8Bit(argv[1]).toInt()};
    }
    bool ok = true;
    for (const int baud : rates) {
        // Run stands before "&& ok" so that the second rate is still measured after the first has
        // failed.
        ok = Run(baud, sim) && ok;
    }
    return ok ? 0 : 1;
}
