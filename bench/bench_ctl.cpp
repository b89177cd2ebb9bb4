// SPDX-License-Identifier: MIT
// Whole runs of tg5740ctl beside bare programs doing the same work, in turns: "--help" beside
// a bare Qt Core program, "identify" against the virtual instrument beside the same exchange
// on plain system calls, and a 16K formula written as CSV beside a C loop.
//
//   bench_ctl [RUNS]   (default 30; TG5740CTL=PATH times another build of the tool)
#include "bench_result.h"
#include "bench_timing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {
const char* const kFormula = "2047*sin(2*pi*x)";

// Runs a program to its end, its output to /dev/null; false when it failed.
bool RunQuiet(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool g_failed = false;

void Figure(const char* name, int runs, const std::vector<std::string>& program,
            const std::vector<std::string>& anchor, const char* goal, double limit)
{
    if (!RunQuiet(program) || !RunQuiet(anchor)) {
        std::fprintf(stderr, "%s: a run failed\n", name);
        g_failed = true;
        return;
    }
    const auto [ms, anchorMs] = MedianMsInTurns(
        runs, [&] { g_failed = !RunQuiet(program) || g_failed; },
        [&] { g_failed = !RunQuiet(anchor) || g_failed; });
    std::printf("%-44s %8.2f ms, bare %8.2f ms, ratio %.2f (goal %.2f)\n", name, ms, anchorMs,
                ms / anchorMs, limit);
    PrintResult(name, ms, anchorMs, goal);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;
    QTemporaryDir dir;
    // No stored port or user settings from elsewhere.
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const QByteArray other = qgetenv("TG5740CTL");
    const std::string ctl = other.isEmpty() ? TG5740CTL_PATH : other.toStdString();
    const std::string bare = BENCH_BIN_DIR;

    Figure("tg5740ctl --help", runs, {ctl, "--help"}, {bare + "/bare_qt_help", "--help"},
           "ratio<=1.30", 1.3);

    const std::string program = dir.filePath(QStringLiteral("program.csv")).toStdString();
    const std::string anchor = dir.filePath(QStringLiteral("anchor.csv")).toStdString();
    Figure("tg5740ctl memory generate 16k --formula", runs,
           {ctl, "memory", "generate", "16k", "--formula", kFormula, "-o", program},
           {bare + "/bare_generate", anchor}, "ratio<=2.00", 2.0);
    QFile a(QString::fromStdString(program));
    QFile b(QString::fromStdString(anchor));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) ||
        a.readAll() != b.readAll()) {
        std::fprintf(stderr, "the program's CSV is not the bare loop's\n");
        g_failed = true;
    }

    const QString link = dir.filePath(QStringLiteral("com2"));
    QProcess sim;
    sim.start(QStringLiteral(TG5740_SIM_PATH), {QStringLiteral("--link"), link});
    if (!sim.waitForStarted() || !sim.waitForReadyRead()) {
        std::fprintf(stderr, "virtual instrument did not start\n");
        return 1;
    }
    Figure("tg5740ctl identify", runs, {ctl, "--device", link.toStdString(), "identify"},
           {bare + "/bare_identify", link.toStdString()}, "ratio<=1.20", 1.2);
    sim.terminate();
    sim.waitForFinished();
    return g_failed ? 1 : 0;
}
