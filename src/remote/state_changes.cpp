// SPDX-License-Identifier: MIT
#include "remote/state_changes.h"

#include "commands/setting_commands.h"
#include "remote/state_document.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// Values read from a document or converted between units differ in their last digits only.
constexpr double kSameValue = 1e-9;

bool Same(double a, double b)
{
    return std::fabs(a - b) <= kSameValue * std::max(1.0, std::fabs(a));
}

QString Number(double v)
{
    return QString::number(v, 'g', 12);
}

QString UnitText(bool vpp)
{
    return vpp ? QStringLiteral("Vpp") : QStringLiteral("Vrms");
}

QString LevelText(double level, bool vpp)
{
    return Number(level) + u' ' + UnitText(vpp);
}

// The level-plus-offset limit of the range, as a person reads it.
QString PairLimit(std::uint8_t range, bool vpp)
{
    return (vpp ? QStringLiteral("2") : QStringLiteral("1.414")) +
           QStringLiteral(" x offset + level <= ") +
           LevelText(LevelPlusOffsetLimit(range, vpp), vpp);
}

QString LevelWhy(double asked, const InstrumentSettings& s)
{
    const bool am = s.bmAmpMod != 0;
    const double level = s.mAmp;
    const QString range =
        QStringLiteral("the level takes %1..%2")
            .arg(Number(MinLevel(s.tmVPP)), LevelText(MaxLevel(s.tmVPP, false), s.tmVPP));
    if (asked < level) {
        return range;
    }
    if (am && Same(level, MaxLevel(s.tmVPP, true))) {
        return QStringLiteral("with AM on the level is %1 at most")
            .arg(LevelText(MaxLevel(s.tmVPP, true), s.tmVPP));
    }
    if (Same(level, MaxLevel(s.tmVPP, false)) && asked > level) {
        return range;
    }
    return QStringLiteral("with the %1 V offset the range's limit is %2")
        .arg(Number(s.mOffset), PairLimit(LevelRange(asked, s.tmVPP), s.tmVPP));
}

QString OffsetWhy(double asked, const InstrumentSettings& s)
{
    const QString level = LevelText(s.mAmp, s.tmVPP);
    if (!s.tmOffset && s.bmAmpMod != 0) {
        return QStringLiteral("with AM on the instrument takes no offset");
    }
    const std::uint8_t range = s.bmBereich;
    if (std::fabs(asked) > OffsetLimit(range) && Same(std::fabs(s.mOffset), OffsetLimit(range))) {
        return QStringLiteral("with %1 the range's offset limit is %2 V")
            .arg(level, Number(OffsetLimit(range)));
    }
    if (ExceedsRange(s.mAmp, std::fabs(asked), range, s.tmVPP)) {
        return QStringLiteral("with %1 the range's offset limit is %2")
            .arg(level, PairLimit(range, s.tmVPP));
    }
    return QStringLiteral("in range %1 the offset is kept to %2 decimals")
        .arg(range)
        .arg(range == 2 ? QStringLiteral("three") : QStringLiteral("two"));
}

QString NumberWhy(const SetName& n, double asked, const InstrumentSettings& s)
{
    const QString& name = n.name;
    if (name == u"level") {
        return LevelWhy(asked, s);
    }
    if (name == u"offset") {
        return OffsetWhy(asked, s);
    }
    if (name == u"frequency" && s.bmSignal == kTriangleSignal && asked > kTriangleMaxHz &&
        Same(s.mFreq, kTriangleMaxHz)) {
        return QStringLiteral("a triangle goes up to %1 Hz").arg(Number(kTriangleMaxHz));
    }
    return n.limits;
}

QString WordWhy(const QString& name, const QJsonObject& state)
{
    if (name == u"am") {
        return QStringLiteral("keying %1 switches AM off")
            .arg(state.value(QStringLiteral("keying")).toString());
    }
    if (name == u"keying") {
        return QStringLiteral("AM %1 switches keying off")
            .arg(state.value(QStringLiteral("am")).toString());
    }
    if (name == u"unit") {
        return QStringLiteral("the level is given in %1").arg(state.value(name).toString());
    }
    return QStringLiteral("held by the instrument's rules");
}

// Why "Set" leaves the value of `name` out of what it sends in state `s`, as the window's send
// does; nothing when it is sent. A value asked for then never reaches the instrument.
std::optional<QString> NotSentWhy(const QString& name, const InstrumentSettings& s)
{
    if (name == u"frequency" && s.bmWobbel != 0) {
        return QStringLiteral("with the sweep on the instrument takes start and stop instead");
    }
    if (name == u"frequency" && s.bmSignal >= kFirstNoiseSignal) {
        return QStringLiteral("a noise takes no frequency");
    }
    if (name == u"depth" && s.bmAmpMod != 1 && s.bmAmpMod != 2) {
        return QStringLiteral("the instrument takes the depth with AM on only");
    }
    if ((name == u"phase0" || name == u"phase1") && s.bmFMod != 1) {
        return QStringLiteral("the instrument takes the phases with keying psk only");
    }
    if ((name == u"carrier" || name == u"hop") && s.bmFMod != 2) {
        return QStringLiteral("the instrument takes the FSK frequencies with keying fsk only");
    }
    if ((name == u"start" || name == u"stop" || name == u"time") && s.bmWobbel == 0) {
        return QStringLiteral("the instrument takes the sweep's values with the sweep on only");
    }
    return std::nullopt;
}

// What the state to be sent holds: the record as it is, the triangle's frequency as the
// send lowers it.
InstrumentSettings AsSent(InstrumentSettings s)
{
    if (s.bmSignal == kTriangleSignal && s.mFreq > kTriangleMaxHz) {
        s.mFreq = kTriangleMaxHz;
    }
    return s;
}
} // namespace

QStringList ChangedValues(const QJsonObject& asked, const InstrumentSettings& before,
                          const InstrumentSettings& after)
{
    const InstrumentSettings sent = AsSent(after);
    const QJsonObject was = StateJson(before);
    const QJsonObject now = StateJson(sent);
    // A level asked without a unit is in the document's unit, else in the one it ends in.
    const QString documentUnit = asked.value(QStringLiteral("unit")).toString().toLower();
    // A whole state, as read --json prints it and a settings file holds it, brings the values
    // of the modes that are off along: only values asked for one by one are named as not sent.
    const bool wholeState = std::ranges::all_of(
        SetNames(), [&asked](const SetName& n) { return asked.contains(n.name); });
    QStringList lines;
    for (const SetName& n : SetNames()) {
        const bool named = asked.contains(n.name);
        // A word not asked for changes only as a name asked documents (a level in Vrms
        // makes the unit Vrms, AM switches keying off): no rule's doing.
        if (!named && !n.words.isEmpty()) {
            continue;
        }
        std::optional<AskedValue> value;
        if (named) {
            value = ParseAskedValue(n.name, ValueText(asked.value(n.name)).value_or(QString()));
        } else {
            value = ParseAskedValue(n.name, ValueText(was.value(n.name)).value_or(QString()));
            if (value && n.name == u"level") {
                // The unit switch converts the level; that is no change of its own.
                value->unit = before.tmVPP ? QStringLiteral("vpp") : QStringLiteral("vrms");
            }
        }
        if (!value) {
            continue;
        }
        const QString how = named ? QStringLiteral(" asked, ") : QStringLiteral(" before, ");
        if (!value->number) {
            const QString got = now.value(n.name).toString();
            if (value->word != got) {
                // A code a file holds that names nothing takes the field's default.
                const QString why = n.words.contains(value->word)
                                        ? WordWhy(n.name, now)
                                        : QStringLiteral("not one of ") + n.values();
                lines << n.name + QStringLiteral(": ") + value->word + how + got +
                             QStringLiteral(": ") + why;
            }
            continue;
        }
        double wanted = *value->number;
        QString askedText = Number(wanted) + u' ' + n.unit;
        if (n.name == u"level") {
            const QString unit =
                !value->unit.isEmpty() ? value->unit
                : !documentUnit.isEmpty() && named
                    ? documentUnit
                    : (sent.tmVPP ? QStringLiteral("vpp") : QStringLiteral("vrms"));
            const bool vpp = unit == u"vpp";
            askedText = LevelText(wanted, vpp);
            if (vpp != sent.tmVPP) {
                wanted = vpp ? wanted / std::sqrt(2.0) : wanted * std::sqrt(2.0);
            }
        }
        // A value the send leaves out stays as the instrument had it, whatever the record says.
        if (const std::optional<QString> why =
                named && !wholeState ? NotSentWhy(n.name, sent) : std::nullopt) {
            if (!Same(wanted, was.value(n.name).toDouble())) {
                lines << n.name + QStringLiteral(": ") + askedText +
                             QStringLiteral(" asked, not sent: ") + *why;
            }
            continue;
        }
        const double got = now.value(n.name).toDouble();
        if (Same(wanted, got)) {
            continue;
        }
        QString gotText =
            n.name == u"level" ? LevelText(got, sent.tmVPP) : Number(got) + u' ' + n.unit;
        if (n.name == u"offset" && got == 0.0) {
            gotText = QStringLiteral("off");
        }
        lines << n.name + QStringLiteral(": ") + askedText + how + gotText + QStringLiteral(": ") +
                     NumberWhy(n, wanted, sent);
    }
    return lines;
}
