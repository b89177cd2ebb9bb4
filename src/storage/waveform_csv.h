// SPDX-License-Identifier: MIT
#pragma once

#include "core/memory_layout.h"
#include "storage/special_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Point memories as CSV: written as a header "address,value" and one row per address;
// read in that form or as one column of values from address 0, with ",", ";" or a tab
// between the fields, lines ended by LF, CR LF or CR, blank lines and lines starting with
// "#" skipped. Values are whole numbers, also in exponent form ("1e3").

struct CsvReadResult
{
    bool ok = false;
    QString error;                           // with the line it concerns, when not ok
    int held = 0;                            // values outside kPointMin..kPointMax held there
    std::vector<std::pair<int, int>> points; // address, value
};

// `size` is the number of addresses of the memory (kArb4StoredPoints or kArb16StoredPoints,
// or kArb16SentPoints for a transfer of the 16K memory).
CsvReadResult ReadWaveformCsv(const QByteArray& bytes, int size);
QByteArray WriteWaveformCsv(std::span<const std::int16_t> values);

// Reads a file into `memory` (only when the whole file is good); addresses the file leaves
// out keep their values. False with `error` set otherwise. `pointsRead`, when given, takes
// how many addresses the file set. A FIFO or a device is read only where `special` lets it
// be, and then waited on as ReadFileBounded does.
bool ImportWaveformCsv(const QString& path, std::span<std::int16_t> memory, QString& error,
                       int& held, int* pointsRead = nullptr,
                       SpecialFiles special = SpecialFiles::Refused);
// What an import tells: "4096 values imported from wave.csv", or how many of the memory's
// addresses the file set and that the others kept their values.
QString CsvImportSummary(int pointsRead, int memorySize, const QString& fileName);
// Saves as WriteFileSafely does: a failed write leaves an existing file as it was. A device
// or a FIFO is written into where `special` lets it be, else refused.
bool ExportWaveformCsv(const QString& path, std::span<const std::int16_t> values, QString& error,
                       SpecialFiles special = SpecialFiles::Refused);
// Whether an export to `path` can go through, tried before the work whose result it saves:
// a file's folder must take a new file (one is made and removed again, so nothing is left
// where nothing was), a device a write (a write of nothing, which /dev/full refuses). A FIFO
// is not tried: opening it waits for its reader. False with `error` as the export gives it.
bool CheckCsvOutput(const QString& path, QString& error);
