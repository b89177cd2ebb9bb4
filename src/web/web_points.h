// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A memory's points from a request body: JSON ({"points": [...]} or a bare array of whole
// numbers) or CSV as `tg5740ctl memory send` reads it. Exactly `size` points, each held to
// -2047..+2047 (`held` counts those that were beyond).
struct WebPoints
{
    bool ok = false;
    QString error;
    std::vector<std::int16_t> points;
    int held = 0;
};

WebPoints PointsFromBody(const QByteArray& body, bool csv, int size);
