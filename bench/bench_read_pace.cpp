// SPDX-License-Identifier: MIT
// Memory reads against the virtual instrument at line speed, with the pause after each query
// and with the faster reads, beside a bare reader that sends the next query as soon as the
// reply's carriage return is in (reply_paced_reader), all on the same line in turns.
//
//   bench_read_pace [BAUD [4k|16k [RUNS]]]   (default: 115200 and 19200, both sizes, 1 run)
#include "bench_result.h"
#include "bench_timing.h"
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "link/discovery.h"
#include "link/serial_transport.h"
#include "transfer/arb_transfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
constexpr int kBareTimeoutMs = 30 * 60 * 1000;

struct Figures
{
    std::vector<double> bare;
    std::vector<double> paced;
    std::vector<double> fast;
};

// The bare reader's seconds, or a negative number when it failed.
double BareRead(const QString& link, int baud, bool big)
{
    QProcess reader;
    reader.start(QStringLiteral(TG5740_BARE_READER_PATH),
                 {link, QString::number(baud), big ? QStringLiteral("16k") : QStringLiteral("4k")});
    if (!reader.waitForFinished(kBareTimeoutMs) || reader.exitCode() != 0) {
        std::fprintf(stderr, "bare reader: %s\n", reader.readAllStandardError().constData());
        return -1.0;
    }
    return reader.readAllStandardOutput().trimmed().toDouble();
}

// The program's read of the memory, in seconds, or a negative number when it failed.
double ProgramRead(int baud, bool big, bool fast)
{
    ResetAppState();
    App().PortNumber = 2;
    App().BaudRate = baud;
    App().FastReads = fast;
    ConnectInstrument();
    if (App().Connected != 1 || App().BaudRate != baud) {
        std::fprintf(stderr, "not connected at %d baud\n", baud);
        return -1.0;
    }
    const ArbMemory memory = big ? ArbMemory::Arb16k : ArbMemory::Arb4k;
    QElapsedTimer read;
    read.start();
    const ArbReadReport report = ReadArbMemory(memory, ProgramPoints(memory));
    const double seconds = static_cast<double>(read.nsecsElapsed()) / 1e9;
    const bool ok = App().Connected == 1 && report.badPoints == 0;
    GoLocal();
    CloseComPort();
    return ok ? seconds : -1.0;
}

bool Run(const QString& simPath, int baud, bool big, int runs)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("com2"));
    QProcess sim;
    sim.start(simPath, {QStringLiteral("--link"), link, QStringLiteral("--line-speed")});
    if (!sim.waitForStarted() || !sim.waitForReadyRead()) {
        std::fprintf(stderr, "virtual instrument did not start\n");
        return false;
    }
    qputenv("TG5740_PORT2", link.toLocal8Bit());
    Figures f;
    // The three take turns on the same instrument, the order reversed every other round so
    // that none always runs first (after the instrument's idle time) or last.
    const auto readBare = [&] { f.bare.push_back(BareRead(link, baud, big)); };
    const auto readPaced = [&] { f.paced.push_back(ProgramRead(baud, big, false)); };
    const auto readFast = [&] { f.fast.push_back(ProgramRead(baud, big, true)); };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            readBare();
            readPaced();
            readFast();
        } else {
            readFast();
            readPaced();
            readBare();
        }
        if (f.bare.back() < 0 || f.paced.back() < 0 || f.fast.back() < 0) {
            return false;
        }
    }
    sim.terminate();
    sim.waitForFinished();
    const double bare = Median(f.bare);
    const double paced = Median(f.paced);
    const double fast = Median(f.fast);
    const char* size = big ? "16K" : "4K";
    std::printf("%6d baud %3s read: bare reader %7.2f s, with the pause %7.2f s (%.3fx), faster "
                "reads %7.2f s (%.3fx, goal 1.05)\n",
                baud, size, bare, paced, paced / bare, fast, fast / bare);
    const QByteArray name = QByteArray::number(baud) + " baud " + size + " read";
    PrintResult((name + ", the pause").constData(), paced * 1000, bare * 1000, "-");
    PrintResult((name + ", faster reads").constData(), fast * 1000, bare * 1000, "ratio<=1.05");
    return fast / bare <= 1.05;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    QList<int> rates{115200, 19200};
    QList<bool> sizes{false, true};
    int runs = 1;
    if (argc > 1) {
        rates = {QString::fromLocal8Bit(argv[1]).toInt()};
    }
    if (argc > 2) {
        sizes = {qstrcmp(argv[2], "16k") == 0};
    }
    if (argc > 3) {
        runs = std::max(1, QString::fromLocal8Bit(argv[3]).toInt());
    }
    bool ok = true;
    for (const int baud : rates) {
        for (const bool big : sizes) {
            ok = Run(QStringLiteral(TG5740_SIM_PATH), baud, big, runs) && ok;
        }
    }
    return ok ? 0 : 1;
}
