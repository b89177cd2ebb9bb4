// SPDX-License-Identifier: MIT
// The settings-file reader on a good settings file with damaged pages. The input is a list of
// overwrites, each a page number, an offset in the page and a length (16 bits each, little
// endian) followed by that many bytes, applied to a file the program wrote itself.
#include "core/app_state.h"
#include "doubles/scripted_dialogs.h"
#include "fuzz_app.h"
#include "program_files.h"
#include "storage/settings_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
constexpr qsizetype kPageSize = 4096; // SQLite's default, which the program's files use
constexpr qsizetype kOverwriteHeader = 6;

QByteArray SeedFile(const QString& folder)
{
    ResetAppState();
    InstrumentSettings& s = Record();
    s.bmSignal = 6;
    s.bmWobbel = 1;
    s.mAmp = 2.5;
    for (int a = 0; a < kArb16Size; ++a) {
        App().Arb16Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(a % 4095 - 2047);
    }
    for (int a = 0; a < kArb4Size; ++a) {
        App().Arb4Points[static_cast<std::size_t>(a)] = static_cast<std::int16_t>(2047 - a % 4095);
    }
    App().SettingsFileName = QDir(folder).filePath(QStringLiteral("seed.set"));
    if (!SaveProgramSettings()) {
        std::abort();
    }
    QFile f(App().SettingsFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    return f.readAll();
}

QByteArray Damaged(QByteArray file, const std::uint8_t* data, std::size_t size)
{
    const qsizetype pages = file.size() / kPageSize;
    std::size_t pos = 0;
    while (pages > 0 && pos + kOverwriteHeader <= size) {
        const qsizetype page = qFromLittleEndian<std::uint16_t>(data + pos) % pages;
        const qsizetype offset = qFromLittleEndian<std::uint16_t>(data + pos + 2) % kPageSize;
        std::size_t length = qFromLittleEndian<std::uint16_t>(data + pos + 4);
        pos += kOverwriteHeader;
        length = std::min(length, size - pos);
        const qsizetype at = page * kPageSize + offset;
        const qsizetype n = std::min(static_cast<qsizetype>(length), file.size() - at);
        file.replace(at, n, reinterpret_cast<const char*>(data + pos), n);
        pos += length;
    }
    return file;
}

// A point value the reader took outside the instrument's range is a finding.
void CheckPoints()
{
    for (const std::int16_t v : App().Arb4Points) {
        if (v < kPointMin || v > kPointMax) {
            std::abort();
        }
    }
    for (const std::int16_t v : App().Arb16Points) {
        if (v < kPointMin || v > kPointMax) {
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = FuzzFolder("fuzz_settings_pages");
    static const QByteArray seed = SeedFile(folder);

    const QString path = QDir(folder).filePath(QStringLiteral("input.set"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            return 0;
        }
        const QByteArray damaged = Damaged(seed, data, size);
        f.write(damaged);
    }
    ResetAppState();
    const AppState before = App();
    App().SettingsFileName = path;
    const ReadOutcome outcome = ReadProgramSettings();
    CheckPoints();
    // A file that could not be read leaves the record and the memories as they were.
    if ((outcome == ReadOutcome::Unreadable || outcome == ReadOutcome::NotASettingsFile ||
         outcome == ReadOutcome::NotOpened) &&
        (!(Record() == before.Settings) || App().Arb4Points != before.Arb4Points ||
         App().Arb16Points != before.Arb16Points)) {
        std::abort();
    }
    QFile::remove(path);
    return 0;
}
