// SPDX-License-Identifier: MIT
#include "queries.h"

#include "level_range.h"
#include "numbers.h"
#include "serial_transport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {
constexpr double kMaxAmDepth = 100.0;

// Sends a query; the reply text, or nothing when no reply came (not connected, or the
// read failed). A failed query stores nothing.
std::optional<QString> Ask(const QString& query)
{
    AppState& app = App();
    if (app.Connected != 1) {
        return std::nullopt;
    }
    app.CommandText = query;
    QueryInstrument();
    if (app.ErrorReported == 1 || app.Connected != 1) {
        return std::nullopt;
    }
    return app.ReplyText;
}

// The reply's leading number, when a reply came and its number is finite.
std::optional<double> AskNumber(const QString& query)
{
    const std::optional<QString> reply = Ask(query);
    if (!reply) {
        return std::nullopt;
    }
    return ParseLeadingNumber(*reply);
}

void AskInto(const QString& query, double& field)
{
    if (const std::optional<double> v = AskNumber(query)) {
        field = *v;
    }
}

// First token found decides; none found gives the last value.
template <std::size_t N>
std::uint8_t FirstToken(const QString& reply, const std::array<const char*, N>& tokens)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (reply.contains(QLatin1String(tokens[i]))) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return static_cast<std::uint8_t>(N);
}
} // namespace

void ApplyStatusReply(const QString& text, InstrumentSettings& s)
{
    const QString reply = text.toUpper();
    s.tmOut = reply.contains(QLatin1String("OT1"));
    s.tmIntRef = reply.contains(QLatin1String("RFI"));
    s.bmWobbel = FirstToken(reply, std::array{"SW0", "SL1"});
    s.bmSignal =
        FirstToken(reply, std::array{"SIN", "SQR", "TRI", "RMP", "RMN", "AR4", "A16", "WNS"});
    s.bmAmpMod = FirstToken(reply, std::array{"AM0", "AMX"});
    s.bmFMod = FirstToken(reply, std::array{"SK0", "PS1"});
    s.bmMode = FirstToken(reply, std::array{"CTM", "GT+", "GT-", "TR+"});
    s.tmVPP = reply.contains(QLatin1String("VPP"));
}

void ReadSweep()
{
    InstrumentSettings& s = Record();
    if (App().Connected != 1 || s.bmWobbel == 0) {
        return;
    }
    AskInto(QStringLiteral("stt?"), s.msWobbel);
    AskInto(QStringLiteral("stp?"), s.meWobbel);
    AskInto(QStringLiteral("swt?"), s.mtWobbel);
}

void ReadModulation()
{
    InstrumentSettings& s = Record();
    if (const std::optional<double> depth = AskNumber(QStringLiteral("amt?"))) {
        // The depth is a whole percent from 0 to 100.
        s.bmAmDepth =
            static_cast<std::uint8_t>(std::clamp(RoundHalfEven(*depth), 0.0, kMaxAmDepth));
    }
    AskInto(QStringLiteral("fk0?"), s.mcFreq);
    AskInto(QStringLiteral("fk1?"), s.mhFreq);
    AskInto(QStringLiteral("ph0?"), s.mPhasea);
    AskInto(QStringLiteral("ph1?"), s.mPhaseb);
}

void ReadStatus()
{
    if (const std::optional<QString> reply = Ask(QStringLiteral("sta?"))) {
        ApplyStatusReply(*reply, Record());
    }
}

void ReadLevelAndOffset()
{
    InstrumentSettings& s = Record();
    if (const std::optional<double> level = AskNumber(QStringLiteral("amp?"))) {
        s.mAmp = *level;
        s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
    }
    if (const std::optional<double> offset = AskNumber(QStringLiteral("OFS?"))) {
        if (*offset == 0.0) {
            s.tmOffset = false;
        } else {
            s.mOffset = *offset;
            s.tmOffset = true;
        }
    }
}

void ReadFrequency()
{
    if (Record().bmWobbel == 0) {
        AskInto(QStringLiteral("frq?"), Record().mFreq);
    }
}

void ReadAllFromInstrument()
{
    ReadSweep();
    ReadModulation();
    ReadStatus();
    ReadLevelAndOffset();
    ReadFrequency();
}
