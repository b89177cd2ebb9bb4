// SPDX-License-Identifier: MIT
// Saves and loads a full settings file and compares the save with the sqlite3 command line
// inserting the same 20480 rows in one transaction.
#include "app_state.h"
#include "scripted_dialogs.h"
#include "settings_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRuns = 7;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray CliScript()
{
    QByteArray sql = "CREATE TABLE ARB_CON4 (Adr SMALLINT, Value SMALLINT);\n"
                     "CREATE TABLE ARB_CON16 (Adr SMALLINT, Value SMALLINT);\n"
                     "CREATE TABLE ARB4 (Adr SMALLINT, Value SMALLINT);\n"
                     "CREATE TABLE ARB16 (Adr SMALLINT, Value SMALLINT);\nBEGIN;\n";
    for (int a = 0; a < kArb4StoredPoints; ++a) {
        sql += "INSERT INTO ARB4 VALUES (" + QByteArray::number(a) + "," +
               QByteArray::number(a % 4000 - 2000) + ");\n";
    }
    for (int a = 0; a < kArb16StoredPoints; ++a) {
        sql += "INSERT INTO ARB16 VALUES (" + QByteArray::number(a) + "," +
               QByteArray::number(a % 4000 - 2000) + ");\n";
    }
    return sql + "COMMIT;\n";
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    QTemporaryDir dir;
    for (int i = 0; i < kArb16Size; ++i) {
        App().Arb16Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }
    for (int i = 0; i < kArb4Size; ++i) {
        App().Arb4Points[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 4000 - 2000);
    }

    std::vector<double> save;
    std::vector<double> load;
    std::vector<double> cli;
    const QByteArray script = CliScript();
    for (int run = 0; run < kRuns; ++run) {
        App().SettingsFileName = dir.filePath(QStringLiteral("bench.set"));
        QElapsedTimer t;
        t.start();
        CreateSettingsDatabase();
        if (!WriteSettingsDatabase()) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        save.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        t.restart();
        if (ReadSettingsDatabase() != ReadOutcome::Complete) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        load.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        const QString cliFile = dir.filePath(QStringLiteral("cli%1.db").arg(run));
        QProcess sqlite;
        t.restart();
        sqlite.start(QStringLiteral("sqlite3"), {cliFile});
        if (!sqlite.waitForStarted()) {
            std::fprintf(stderr, "sqlite3 not found\n");
            return 1;
        }
        sqlite.write(script);
        sqlite.closeWriteChannel();
        sqlite.waitForFinished();
        cli.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    const double s = Median(save);
    const double l = Median(load);
    const double c = Median(cli);
    std::printf("settings file, 20480 point rows, median of %d runs\n", kRuns);
    std::printf("  save  %7.1f ms   (goal below 100 ms)\n", s);
    std::printf("  load  %7.1f ms   (goal below 50 ms)\n", l);
    std::printf("  sqlite3 command line, same rows in one transaction  %7.1f ms\n", c);
    std::printf("  save / sqlite3 = %.2f   (goal within 2.00)\n", s / c);
    return (s < 100.0 && l < 50.0 && s / c <= 2.0) ? 0 : 1;
}
