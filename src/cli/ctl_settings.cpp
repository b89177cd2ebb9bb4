// SPDX-License-Identifier: MIT
#include "cli/ctl_settings.h"

#include "core/numbers.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"

#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {
const QStringList kWaveforms{"sine",  "square", "triangle", "ramp-up", "ramp-down",
                             "arb4k", "arb16k", "white",    "pink"};
const QStringList kModes{"free", "gated+", "gated-", "triggered+", "triggered-"};
const QStringList kSweeps{"off", "linear", "log"};

struct Number
{
    double value = 0.0;
    QString unit;
};

std::optional<Number> SplitNumber(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*([A-Za-z%]*)\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return Number{v, m.captured(2).toLower()};
}

std::optional<double> Frequency(const QString& text)
{
    const std::optional<Number> n = SplitNumber(text);
    if (!n) {
        return std::nullopt;
    }
    static const std::map<QString, double> units{
        {QString(), 1.0}, {"hz", 1.0}, {"khz", 1e3}, {"mhz", 1e6}};
    const auto u = units.find(n->unit);
    return u == units.end() ? std::nullopt : std::optional<double>(n->value * u->second);
}

std::optional<double> Plain(const QString& text, const QStringList& units)
{
    const std::optional<Number> n = SplitNumber(text);
    if (!n || (!n->unit.isEmpty() && !units.contains(n->unit))) {
        return std::nullopt;
    }
    return n->value;
}

std::optional<bool> OnOff(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"on" || t == u"1" || t == u"true") {
        return true;
    }
    if (t == u"off" || t == u"0" || t == u"false") {
        return false;
    }
    return std::nullopt;
}

// The level rules as the window runs them after a level or unit change.
void LevelChanged(InstrumentSettings& s, QStringList& hints)
{
    const LevelRulesResult level = LevelRules(s);
    hints << level.hints;
    const OffsetRulesResult offset = OffsetRules(s);
    hints << offset.hints;
}

void AmCap(InstrumentSettings& s, QStringList& hints)
{
    if (s.bmAmpMod == 0) {
        return;
    }
    const double cap = MaxLevel(s.tmVPP, true);
    if (s.mAmp > cap) {
        s.mAmp = cap;
        LevelChanged(s, hints);
        hints << QStringLiteral("Am-Modulation is On. Max. Level: ") + FormatNumber(cap, u"0.0000");
    }
}

using Apply = std::function<void(InstrumentSettings&, QStringList&)>;

std::optional<Apply> FrequencyField(const QString& value, double InstrumentSettings::*field)
{
    const std::optional<double> hz = Frequency(value);
    if (!hz) {
        return std::nullopt;
    }
    return Apply([hz, field](InstrumentSettings& s, QStringList& hints) {
        s.*field = ClampFrequency(*hz, hints);
    });
}

std::optional<Apply> Choice(const QString& value, const QStringList& names,
                            std::uint8_t InstrumentSettings::*field)
{
    const qsizetype i = names.indexOf(value.trimmed().toLower());
    if (i < 0) {
        return std::nullopt;
    }
    return Apply([i, field](InstrumentSettings& s, QStringList&) {
        s.*field = static_cast<std::uint8_t>(i);
    });
}

std::optional<Apply> Build(const QString& name, const QString& value)
{
    if (name == u"frequency") {
        return FrequencyField(value, &InstrumentSettings::mFreq);
    }
    if (name == u"carrier") {
        return FrequencyField(value, &InstrumentSettings::mcFreq);
    }
    if (name == u"hop") {
        return FrequencyField(value, &InstrumentSettings::mhFreq);
    }
    if (name == u"start") {
        return FrequencyField(value, &InstrumentSettings::msWobbel);
    }
    if (name == u"stop") {
        return FrequencyField(value, &InstrumentSettings::meWobbel);
    }
    if (name == u"level") {
        const std::optional<Number> n = SplitNumber(value);
        if (!n || (n->unit != u"vpp" && n->unit != u"vrms" && !n->unit.isEmpty())) {
            return std::nullopt;
        }
        return Apply([n](InstrumentSettings& s, QStringList& hints) {
            if (!n->unit.isEmpty()) {
                s.tmVPP = n->unit == u"vpp";
            }
            s.mAmp = ClampLevel(n->value, s.tmVPP, s.bmAmpMod != 0, hints);
            LevelChanged(s, hints);
        });
    }
    if (name == u"offset") {
        const std::optional<double> v = Plain(value, {QStringLiteral("v")});
        if (!v) {
            return std::nullopt;
        }
        return Apply([v](InstrumentSettings& s, QStringList& hints) {
            s.mOffset = *v;
            s.tmOffset = *v != 0.0;
            hints << OffsetRules(s).hints;
        });
    }
    if (name == u"waveform") {
        return Choice(value, kWaveforms, &InstrumentSettings::bmSignal);
    }
    if (name == u"mode") {
        return Choice(value, kModes, &InstrumentSettings::bmMode);
    }
    if (name == u"sweep") {
        return Choice(value, kSweeps, &InstrumentSettings::bmWobbel);
    }
    if (name == u"time") {
        const std::optional<double> v = Plain(value, {QStringLiteral("s")});
        if (!v) {
            return std::nullopt;
        }
        return Apply([v](InstrumentSettings& s, QStringList& hints) {
            s.mtWobbel = ClampSweepTime(*v, hints);
        });
    }
    if (name == u"phase0" || name == u"phase1") {
        const std::optional<double> v = Plain(value, {QStringLiteral("deg")});
        if (!v) {
            return std::nullopt;
        }
        double InstrumentSettings::*field =
            name == u"phase0" ? &InstrumentSettings::mPhasea : &InstrumentSettings::mPhaseb;
        return Apply([v, field](InstrumentSettings& s, QStringList& hints) {
            s.*field = ClampPhase(*v, hints);
        });
    }
    if (name == u"depth") {
        const std::optional<double> v = Plain(value, {QStringLiteral("%")});
        if (!v) {
            return std::nullopt;
        }
        return Apply([v](InstrumentSettings& s, QStringList& hints) {
            s.bmAmDepth = AmDepthFromEntry(*v);
            // The window holds the depth without a word; a script is told, as for the others.
            if (*v < kMinAmDepth || *v > kMaxAmDepth) {
                hints << QStringLiteral("Modulation depth from 0 - 100%. Depth: %1 %")
                             .arg(s.bmAmDepth);
            }
        });
    }
    if (name == u"am") {
        const QString t = value.trimmed().toLower();
        const std::uint8_t am =
            t == u"off" ? 0 : (t == u"external" ? 1 : (t == u"internal" ? 2 : 9));
        if (am == 9) {
            return std::nullopt;
        }
        return Apply([am](InstrumentSettings& s, QStringList& hints) {
            s.bmAmpMod = am;
            if (am != 0) {
                s.bmFMod = 0; // one modulation at a time, as the window's options give
            }
            AmCap(s, hints);
            hints << OffsetRules(s).hints;
        });
    }
    if (name == u"keying") {
        const QString t = value.trimmed().toLower();
        const std::uint8_t k = t == u"off" ? 0 : (t == u"psk" ? 1 : (t == u"fsk" ? 2 : 9));
        if (k == 9) {
            return std::nullopt;
        }
        return Apply([k](InstrumentSettings& s, QStringList&) {
            s.bmFMod = k;
            if (k != 0) {
                s.bmAmpMod = 0;
            }
        });
    }
    if (name == u"output" || name == u"reference") {
        const QString t = value.trimmed().toLower();
        std::optional<bool> on = OnOff(t);
        if (name == u"reference") {
            on = t == u"internal" ? std::optional<bool>(true)
                                  : (t == u"external" ? std::optional<bool>(false) : std::nullopt);
        }
        if (!on) {
            return std::nullopt;
        }
        const bool output = name == u"output";
        return Apply([on, output](InstrumentSettings& s, QStringList&) {
            (output ? s.tmOut : s.tmIntRef) = *on;
        });
    }
    return std::nullopt;
}

const QStringList kNames{"frequency", "level",  "offset",  "waveform", "output", "am",
                         "depth",     "keying", "carrier", "hop",      "phase0", "phase1",
                         "sweep",     "start",  "stop",    "time",     "mode",   "reference"};
} // namespace

std::optional<Assignment> ParseAssignment(const QString& text, QString& error)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0) {
        error = QStringLiteral("\"%1\" is not NAME=VALUE").arg(text);
        return std::nullopt;
    }
    const QString name = text.left(eq).trimmed().toLower();
    const QString value = text.mid(eq + 1);
    if (!kNames.contains(name)) {
        error =
            QStringLiteral("unknown parameter \"%1\" (known: %2)").arg(name, kNames.join(u", "));
        return std::nullopt;
    }
    std::optional<Apply> apply = Build(name, value);
    if (!apply) {
        error = QStringLiteral("bad value or unit for %1: \"%2\"").arg(name, value);
        return std::nullopt;
    }
    return Assignment{name, *apply};
}

void ApplyAssignments(const QList<Assignment>& assignments, InstrumentSettings& s,
                      QStringList& hints)
{
    for (const Assignment& a : assignments) {
        a.apply(s, hints);
    }
    // What the window's refresh runs once more: the range follows the level, the pair fits.
    LevelChanged(s, hints);
    AmCap(s, hints);
}

QStringList StateLines(const InstrumentSettings& s)
{
    const auto num = [](double v) { return QString::number(v, 'g', 12); };
    return {
        QStringLiteral("waveform: ") + kWaveforms.value(s.bmSignal, QString::number(s.bmSignal)),
        QStringLiteral("frequency: ") + num(s.mFreq) + QStringLiteral(" Hz"),
        QStringLiteral("level: ") + num(s.mAmp) +
            (s.tmVPP ? QStringLiteral(" Vpp") : QStringLiteral(" Vrms")),
        QStringLiteral("range: ") + QString::number(s.bmBereich),
        QStringLiteral("offset: ") + num(s.mOffset) + QStringLiteral(" V") +
            (s.tmOffset ? QStringLiteral(" (on)") : QStringLiteral(" (off)")),
        QStringLiteral("output: ") + (s.tmOut ? QStringLiteral("on") : QStringLiteral("off")),
        QStringLiteral("am: ") + QStringList{"off", "external", "internal"}.value(s.bmAmpMod),
        QStringLiteral("depth: ") + QString::number(s.bmAmDepth) + QStringLiteral(" %"),
        QStringLiteral("keying: ") + QStringList{"off", "psk", "fsk"}.value(s.bmFMod),
        QStringLiteral("carrier: ") + num(s.mcFreq) + QStringLiteral(" Hz"),
        QStringLiteral("hop: ") + num(s.mhFreq) + QStringLiteral(" Hz"),
        QStringLiteral("phase0: ") + num(s.mPhasea) + QStringLiteral(" deg"),
        QStringLiteral("phase1: ") + num(s.mPhaseb) + QStringLiteral(" deg"),
        QStringLiteral("sweep: ") + kSweeps.value(s.bmWobbel, QString::number(s.bmWobbel)),
        QStringLiteral("start: ") + num(s.msWobbel) + QStringLiteral(" Hz"),
        QStringLiteral("stop: ") + num(s.meWobbel) + QStringLiteral(" Hz"),
        QStringLiteral("time: ") + num(s.mtWobbel) + QStringLiteral(" s"),
        QStringLiteral("mode: ") + kModes.value(s.bmMode, QString::number(s.bmMode)),
        QStringLiteral("reference: ") +
            (s.tmIntRef ? QStringLiteral("internal") : QStringLiteral("external")),
    };
}

QJsonObject StateJson(const InstrumentSettings& s)
{
    return {
        {"waveform", kWaveforms.value(s.bmSignal, QString::number(s.bmSignal))},
        {"frequencyHz", s.mFreq},
        {"level", s.mAmp},
        {"levelUnit", s.tmVPP ? "Vpp" : "Vrms"},
        {"range", s.bmBereich},
        {"offsetV", s.mOffset},
        {"offsetOn", s.tmOffset},
        {"output", s.tmOut},
        {"am", QStringList{"off", "external", "internal"}.value(s.bmAmpMod)},
        {"depthPercent", s.bmAmDepth},
        {"keying", QStringList{"off", "psk", "fsk"}.value(s.bmFMod)},
        {"carrierHz", s.mcFreq},
        {"hopHz", s.mhFreq},
        {"phase0Deg", s.mPhasea},
        {"phase1Deg", s.mPhaseb},
        {"sweep", kSweeps.value(s.bmWobbel, QString::number(s.bmWobbel))},
        {"startHz", s.msWobbel},
        {"stopHz", s.meWobbel},
        {"timeS", s.mtWobbel},
        {"mode", kModes.value(s.bmMode, QString::number(s.bmMode))},
        {"reference", s.tmIntRef ? "internal" : "external"},
    };
}
