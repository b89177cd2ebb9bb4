// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include "wavefile/wave_fit.h"

#include <optional>

// A waveform file sent by the page, read and fitted into a memory as `tg5740ctl memory
// import` reads and fits it, without anything going to the instrument.

struct WebImportChoices
{
    QString channel; // empty for the first, a number from 1 or a name
    FitOptions fit;
};

// The choices from the query (channel, resample, scale); the reason when one is not known.
std::optional<QString> ParseWebImportChoices(const QUrlQuery& query, WebImportChoices& choices);

struct WebImportAnswer
{
    int status = 200;
    QJsonObject body;
};

// What was found in the file (format, channels, the channel read, samples, rate, unit) and
// the fitted points with how they were fitted; or 400 (422 for a file the reader refuses)
// and {"error": ...}. Pure: runs in any thread.
WebImportAnswer ImportWaveBody(const QByteArray& body, const WebImportChoices& choices, int size);
