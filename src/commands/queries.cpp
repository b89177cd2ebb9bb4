// SPDX-License-Identifier: MIT
#include "commands/queries.h"

#include "core/hint_line.h"
#include "core/numbers.h"
#include "link/instrument_link.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {
const std::array<const char*, 2> kSweepTokens{"SW0", "SL1"};
const std::array<const char*, 8> kSignalTokens{"SIN", "SQR", "TRI", "RMP",
                                               "RMN", "AR4", "A16", "WNS"};
const std::array<const char*, 2> kAmTokens{"AM0", "AMX"};
const std::array<const char*, 2> kKeyingTokens{"SK0", "PS1"};
const std::array<const char*, 4> kModeTokens{"CTM", "GT+", "GT-", "TR+"};
const std::array<const char*, 3> kSwitchTokens{"OT1", "RFI", "VPP"};

// The first reply of the running read that meant nothing.
std::optional<UnreadableReply> g_unreadable;
// The replies of the running read, by query.
QHash<QString, QString> g_replies;

// The fields held to the limits after a read, with the query that filled each.
struct ReadField
{
    double InstrumentSettings::*field;
    const char* query;
};
const std::array<ReadField, 10> kReadFields{{
    {&InstrumentSettings::msWobbel, "stt?"},
    {&InstrumentSettings::meWobbel, "stp?"},
    {&InstrumentSettings::mtWobbel, "swt?"},
    {&InstrumentSettings::mcFreq, "fk0?"},
    {&InstrumentSettings::mhFreq, "fk1?"},
    {&InstrumentSettings::mPhasea, "ph0?"},
    {&InstrumentSettings::mPhaseb, "ph1?"},
    {&InstrumentSettings::mAmp, "amp?"},
    {&InstrumentSettings::mOffset, "OFS?"},
    {&InstrumentSettings::mFreq, "frq?"},
}};
// No level range takes an offset beyond this, whether or not the instrument scales it.
constexpr std::uint8_t kWidestRange = 3;

void NoteUnreadable(const QString& query, const QString& reply)
{
    if (!g_unreadable) {
        g_unreadable = UnreadableReply{query, reply};
    }
}

// Sends a query; the reply text, or nothing when no reply came (not connected, or the
// read failed). A failed query stores nothing.
std::optional<QString> AskAndKeep(const QString& query)
{
    if (App().Connected != 1) {
        return std::nullopt;
    }
    const Reply reply = Ask(query, ReadPace());
    if (!reply.ok() || App().Connected != 1) {
        return std::nullopt;
    }
    g_replies.insert(query, reply.text);
    return reply.text;
}

// Holds what the read gave to the instrument's limits and shows the hints; the first field
// that was held, by the order of the read, becomes the pass's unreadable reply.
void HoldReadBack(InstrumentSettings& s)
{
    const InstrumentSettings read = s;
    QStringList hints;
    HoldToInstrumentLimits(s, hints);
    // An offset no range allows; the level rules hold it to the range when it is sent.
    const double widest = OffsetLimit(kWidestRange);
    if (std::fabs(s.mOffset) > widest) {
        s.mOffset = std::copysign(widest, s.mOffset);
        hints << OffsetLimitHint(kWidestRange);
    }
    for (const QString& hint : std::as_const(hints)) {
        ShowHint(hint);
    }
    for (const ReadField& f : kReadFields) {
        const QString query = QString::fromLatin1(f.query);
        if (s.*f.field != read.*f.field && g_replies.contains(query) && !g_unreadable) {
            g_unreadable = UnreadableReply{query, g_replies.value(query), true};
        }
    }
}

// The reply's leading number, when a reply came and its number is finite.
std::optional<double> AskNumber(const QString& query)
{
    const std::optional<QString> reply = AskAndKeep(query);
    if (!reply) {
        return std::nullopt;
    }
    const std::optional<double> number = ParseLeadingNumber(*reply);
    if (!number || !HasLeadingNumber(*reply)) {
        NoteUnreadable(query, *reply);
    }
    return number;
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
    s.bmWobbel = FirstToken(reply, kSweepTokens);
    s.bmSignal = FirstToken(reply, kSignalTokens);
    s.bmAmpMod = FirstToken(reply, kAmTokens);
    s.bmFMod = FirstToken(reply, kKeyingTokens);
    s.bmMode = FirstToken(reply, kModeTokens);
    s.tmVPP = reply.contains(QLatin1String("VPP"));
}

bool HasStatusToken(const QString& text)
{
    const QString reply = text.toUpper();
    const auto any = [&reply](const auto& tokens) {
        return FirstToken(reply, tokens) < tokens.size();
    };
    return any(kSwitchTokens) || any(kSweepTokens) || any(kSignalTokens) || any(kAmTokens) ||
           any(kKeyingTokens) || any(kModeTokens);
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
        // The depth is a whole percent from 0 to 100; held there, as a file's depth is.
        const double rounded = RoundHalfEven(*depth);
        const double held = std::clamp(rounded, kMinAmDepth, kMaxAmDepth);
        s.bmAmDepth = static_cast<std::uint8_t>(held);
        if (held != rounded && !g_unreadable) {
            g_unreadable = UnreadableReply{QStringLiteral("amt?"), g_replies.value("amt?"), true};
        }
    }
    AskInto(QStringLiteral("fk0?"), s.mcFreq);
    AskInto(QStringLiteral("fk1?"), s.mhFreq);
    AskInto(QStringLiteral("ph0?"), s.mPhasea);
    AskInto(QStringLiteral("ph1?"), s.mPhaseb);
}

void ReadStatus()
{
    if (const std::optional<QString> reply = AskAndKeep(QStringLiteral("sta?"))) {
        ApplyStatusReply(*reply, Record());
        if (!HasStatusToken(*reply)) {
            NoteUnreadable(QStringLiteral("sta?"), *reply);
        }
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

std::optional<UnreadableReply> ReadAllFromInstrument()
{
    g_unreadable.reset();
    g_replies.clear();
    ReadSweep();
    ReadModulation();
    ReadStatus();
    ReadLevelAndOffset();
    ReadFrequency();
    HoldReadBack(Record());
    return std::exchange(g_unreadable, std::nullopt);
}
