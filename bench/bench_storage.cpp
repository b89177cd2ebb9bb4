// SPDX-License-Identifier: MIT
// Saves and loads a full settings file and measures both against bare sqlite3 C API programs
// doing the same in the same run: same schema, rows, journal mode, one transaction, a
// temporary file renamed into place; the load with a prepared statement and a step loop.
#include "anchor_record.h"
#include "bench_result.h"
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "program_files.h"
#include "sqlite_anchor.h"
#include "storage/settings_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Fills both point memories, then times a program save, a bare save, a program load and a bare
// load in each round. The bare load reads the file the bare save wrote in the same round, so the
// saves have to come first. The medians give one ratio for saving and one for loading, and the
// exit code is 0 only when both meet the goal.
constexpr int kRuns = 21;
// The goal strings passed to PrintResult repeat this number as text, so a change here must be made
// there too.
constexpr double kRatioGoal = 1.3;

// Works on its own copy, so the caller's order stays. With 21 values it returns index 10, the
// middle one; an even count would give the upper of the two middle values. The vector must not be
// empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const std::function<bool()>& work, bool& ok)
{
    QElapsedTimer t;
    t.start();
    // work() stands first so that it still runs after an earlier failure; once false, ok stays
    // false.
    ok = work() && ok;
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    QTemporaryDir dir;
    AppState& state = App();
    // The values climb from -2000 to 1999 and start over: address 3999 holds 1999, address 4000
    // holds -2000.
    for (int i = 0; i < kArb16Size; ++i) {
        state.Arb16Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }
    for (int i = 0; i < kArb4Size; ++i) {
        state.Arb4Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }
    state.SettingsFileName = dir.filePath(QStringLiteral("bench.set"));
    const QByteArray anchorFile = dir.filePath(QStringLiteral("anchor.set")).toLocal8Bit();
    // Built once before the rounds, so its cost is not part of the bare save's time.
    const AnchorSettings record = AnchorRecord(state.Settings);
    std::vector<std::int16_t> arb4(kArb4Size);
    std::vector<std::int16_t> arb16(kArb16Size);
    AnchorSettings read{};

    // Program and anchor take turns, so that a noisy neighbour slows both alike.
    std::vector<double> save;
    std::vector<double> load;
    std::vector<double> anchorSave;
    std::vector<double> anchorLoad;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        save.push_back(Ms([] { return SaveProgramSettings(); }, ok));
        anchorSave.push_back(Ms(
            [&] {
                return AnchorSave(anchorFile.constData(), state.Arb4Points.data(),
                                  kArb4StoredPoints, state.Arb16Points.data(), kArb16StoredPoints,
                                  record);
            },
            ok));
        load.push_back(Ms([] { return ReadProgramSettings() == ReadOutcome::Complete; }, ok));
        anchorLoad.push_back(Ms(
            [&] {
                return AnchorLoad(anchorFile.constData(), arb4.data(), kArb4Size, arb16.data(),
                                  kArb16Size, read);
            },
            ok));
    }
    // Checked before any figure is printed, so one failed round leaves no result at all.
    if (!ok) {
        std::fprintf(stderr, "a save or load failed\n");
        return 1;
    }
    const double s = Median(save);
    const double l = Median(load);
    const double as = Median(anchorSave);
    const double al = Median(anchorLoad);
    std::printf("settings file, 20480 point rows, median of %d runs\n", kRuns);
    std::printf("  save %7.2f ms   bare C API %7.2f ms   ratio %.2f (goal %.2f)\n", s, as, s / as,
                kRatioGoal);
    std::printf("  load %7.2f ms   bare C API %7.2f ms   ratio %.2f (goal %.2f)\n", l, al, l / al,
                kRatioGoal);
    PrintResult("settings save, 20480 point rows", s, as, "ratio<=1.30");
    PrintResult("settings load, same file", l, al, "ratio<=1.30");
    // Medians of 12 ms against 10 ms give 1.20 and pass; 14 ms against 10 ms give 1.40 and exit
    // code 1.
    return (s / as <= kRatioGoal && l / al <= kRatioGoal) ? 0 : 1;
}
