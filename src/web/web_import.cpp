// SPDX-License-Identifier: MIT
#include "web/web_import.h"

#include "wavefile/wave_file.h"
#include "wavefile/wave_record.h"

#include <QJsonArray>

// Turns an import request's query and body into an answer. The query's choices are parsed first;
// the body is then read as a waveform file and the chosen channel's samples are fitted to a memory
// of the given size. Either step can end early with a reason. Nothing is kept between calls: the
// caller carries the choices over.
std::optional<QString> ParseWebImportChoices(const QUrlQuery& query, WebImportChoices& choices)
{
    // Without a channel in the query this is empty, which stands for the first one.
    choices.channel = query.queryItemValue(QStringLiteral("channel"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("resample"))) {
        const QString word = query.queryItemValue(QStringLiteral("resample"), QUrl::FullyDecoded);
        const std::optional<Resampling> how = ParseResampling(word);
        if (!how) {
            return QStringLiteral("resample takes sinc, linear or none, not \"%1\"").arg(word);
        }
        // Stays set even if the scale is refused below, so a caller must drop the choices once a
        // reason comes back.
        choices.fit.resampling = *how;
    }
    if (query.hasQueryItem(QStringLiteral("scale"))) {
        const QString word = query.queryItemValue(QStringLiteral("scale"), QUrl::FullyDecoded);
        if (!ParseScaling(word, choices.fit)) {
            return QStringLiteral("scale takes peak, raw or a factor other than 0, not \"%1\"")
                .arg(word);
        }
    }
    return std::nullopt;
}

WebImportAnswer ImportWaveBody(const QByteArray& body, const WebImportChoices& choices, int size)
{
    // The connection's limit has room for headers, so a body can pass it and still be too large
    // here.
    if (body.size() > kMaxWaveFileBytes) {
        return {413,
                {{"error", QStringLiteral("%1 bytes; a waveform file is read up to %2 bytes")
                               .arg(body.size())
                               .arg(kMaxWaveFileBytes)}}};
    }
    const WaveReadResult read = ReadWaveBytes(body, choices.channel);
    if (!read.ok) {
        return {422, {{"error", read.error}}};
    }
    const FitResult fit = FitToMemory(read.samples, read.info.unit, size, choices.fit);
    if (!fit.ok) {
        return {422, {{"error", QStringLiteral("%1: %2").arg(read.info.format, fit.error)}}};
    }
    QJsonArray points;
    for (const std::int16_t v : fit.points) {
        points.append(v);
    }
    // The reader counts channels from 0 and the page from 1: index 0 is told as channel 1.
    QJsonObject answer{
        {"format", read.info.format},
        {"channels", QJsonArray::fromStringList(read.info.channels)},
        {"channel", read.channel + 1},
        {"samples", read.info.samples},
        {"unit", WaveUnitText(read.info.unit)},
        {"found", WaveInfoSummary(read.info)},
        {"fit", FitSummary(fit, choices.fit)},
        {"points", points},
        {"held", fit.held},
        {"padded", fit.padded},
    };
    // A file that does not tell its rate has none here either.
    answer.insert(QStringLiteral("rate"),
                  read.info.rate > 0 ? QJsonValue(read.info.rate) : QJsonValue(QJsonValue::Null));
    return {200, answer};
}
