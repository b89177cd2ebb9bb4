// SPDX-License-Identifier: MIT
#include "cli/ctl_settings.h"

#include "core/numbers.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {
// The words of the coded fields, each at the index of its code.
const QStringList kWaveforms{"sine",  "square", "triangle", "ramp-up", "ramp-down",
                             "arb4k", "arb16k", "white",    "pink"};
// Choice stores a word's index as the code, and StateJson turns the code back into the word, so
// moving or inserting a word changes what the stored codes mean.
const QStringList kModes{"free", "gated+", "gated-", "triggered+", "triggered-"};
const QStringList kSweeps{"off", "linear", "log"};
// StateLines spells out the words for AM and keying again in lists of its own; a change to either
// list here has to be made there too.
const QStringList kAmWords{"off", "external", "internal"};
const QStringList kKeyingWords{"off", "psk", "fsk"};
// The switches: the first word is true.
const QStringList kOnOff{"on", "off"};
// As with the switches, the first word stands for true: "internal" sets tmIntRef, and "vpp" in the
// next list sets tmVPP.
const QStringList kReferenceWords{"internal", "external"};
const QStringList kUnitWords{"vpp", "vrms"};

// A number as typed. The unit is in lower case and empty when none was given; each caller decides
// which units it takes and what a missing one means.
struct Number
{
    double value = 0.0;
    QString unit;
};

// Splits text into one number and at most one unit: "1e3 Hz" gives 1000 and "hz", while "1,5" and
// "1 2" give nothing. The unit is not judged here.
std::optional<Number> SplitNumber(const QString& text)
{
    // An exponent needs digits. "2e3" is therefore 2000, but "2e" is the number 2 with the unit
    // "e", which Frequency and Plain then refuse.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*([A-Za-z%]*)\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    // The form also matches a number such as 1e999, which no double can hold; it ends here and
    // never reaches the clamps.
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return Number{v, m.captured(2).toLower()};
}

// Gives hertz: "1.5 kHz" is 1.5 * 1000 = 1500, and a bare number counts as hertz already. The
// limits are not checked here but when the assignment runs.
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

// The unit is only checked, never used to scale the number. The caller lists its units in lower
// case, since SplitNumber has lowered the typed one.
std::optional<double> Plain(const QString& text, const QStringList& units)
{
    const std::optional<Number> n = SplitNumber(text);
    if (!n || (!n->unit.isEmpty() && !units.contains(n->unit))) {
        return std::nullopt;
    }
    return n->value;
}

// Takes "true" and "false" beside the printed words because ValueText writes a JSON boolean that
// way.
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
    // The level rules go first: the range follows the level, and the offset is held to that range,
    // so the offset rules must see the outcome.
    const LevelRulesResult level = LevelRules(s);
    hints << level.hints;
    const OffsetRulesResult offset = OffsetRules(s);
    hints << offset.hints;
}

// Holds the level to the lower maximum that applies with AM on. It reads the unit and the AM code
// from the settings, so both must be set before the call. A level that is lowered goes through the
// level rules again, as its range may change with it.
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

// Splits the work in two: text that is no frequency fails now, while a frequency outside the
// limits is accepted and held by ClampFrequency when the assignment runs. The member pointer lets
// the five frequency names share this.
std::optional<Apply> FrequencyField(const QString& value, double InstrumentSettings::*field)
{
    const std::optional<double> hz = Frequency(value);
    if (!hz) {
        return std::nullopt;
    }
    // The captures are copies because the function runs after this call has returned.
    return Apply([hz, field](InstrumentSettings& s, QStringList& hints) {
        s.*field = ClampFrequency(*hz, hints);
    });
}

// The index of the word becomes the code: "pink" is the ninth waveform, so bmSignal gets 8. A word
// that is not in the list gives nothing.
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

// Turns a name and its text into a function that changes the settings later; nothing is changed
// here, so a whole command line can be checked before its first value takes effect. A new name
// needs a branch here, an entry in MakeSetNames and a key in StateJson, and ParseAskedValue must
// read its kind of value.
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
            // A unit typed with the level replaces the current one without converting anything:
            // "2vrms" means 2 Vrms even if the settings were in Vpp. Without a unit the number
            // counts in whichever unit is set when this runs.
            if (!n->unit.isEmpty()) {
                s.tmVPP = n->unit == u"vpp";
            }
            // The clamp depends on the unit and on AM, so it has to follow the unit change above.
            s.mAmp = ClampLevel(n->value, s.tmVPP, s.bmAmpMod != 0, hints);
            LevelChanged(s, hints);
        });
    }
    if (name == u"unit") {
        const qsizetype i = kUnitWords.indexOf(value.trimmed().toLower());
        if (i < 0) {
            return std::nullopt;
        }
        const bool vpp = i == 0;
        return Apply([vpp](InstrumentSettings& s, QStringList& hints) {
            // Converting again in the same unit would scale the level by the square root of two
            // each time the unit is repeated.
            if (s.tmVPP == vpp) {
                return;
            }
            // As the window's unit switch: the level converted by the square root of two,
            // then held to the new unit's limits.
            const double x = vpp ? s.mAmp * std::sqrt(2.0) : s.mAmp / std::sqrt(2.0);
            // For example, 1 Vrms becomes about 1.414 Vpp, and 2 Vpp becomes about 1.414 Vrms.
            // Unit and level are both stored before the rules run, so that these see a matching
            // pair.
            s.tmVPP = vpp;
            s.mAmp = ClampLevel(x, vpp, s.bmAmpMod != 0, hints);
            LevelChanged(s, hints);
        });
    }
    if (name == u"offset") {
        const std::optional<double> v = Plain(value, {QStringLiteral("v")});
        if (!v) {
            return std::nullopt;
        }
        return Apply([v](InstrumentSettings& s, QStringList& hints) {
            // The offset is stored as entered and held by the rules afterwards, unlike the level,
            // which is clamped first. Exactly 0 switches it off; any other value, negative ones
            // included, switches it on.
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
        // Seconds are the only unit: "5 ms" is refused, not converted.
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
            // The hint below tests the entry and not the stored depth, which no longer shows that
            // it was out of range. The text names the stored depth, so the user sees what was made
            // of the entry.
            s.bmAmDepth = AmDepthFromEntry(*v);
            // The window holds the depth without a word; a script is told, as for the others.
            if (*v < kMinAmDepth || *v > kMaxAmDepth) {
                hints << QStringLiteral("Modulation depth from 0 - 100%. Depth: %1 %")
                             .arg(s.bmAmDepth);
            }
        });
    }
    if (name == u"am") {
        const qsizetype i = kAmWords.indexOf(value.trimmed().toLower());
        if (i < 0) {
            return std::nullopt;
        }
        const auto am = static_cast<std::uint8_t>(i);
        return Apply([am](InstrumentSettings& s, QStringList& hints) {
            s.bmAmpMod = am;
            if (am != 0) {
                s.bmFMod = 0; // one modulation at a time, as the window's options give
            }
            // AmCap looks at the AM code just set; with "off" it returns at once and the level
            // stays as it is.
            AmCap(s, hints);
            // AmCap reaches the offset rules only when it lowers the level. This call covers the
            // other cases, such as AM being switched off.
            hints << OffsetRules(s).hints;
        });
    }
    if (name == u"keying") {
        const qsizetype i = kKeyingWords.indexOf(value.trimmed().toLower());
        if (i < 0) {
            return std::nullopt;
        }
        const auto k = static_cast<std::uint8_t>(i);
        return Apply([k](InstrumentSettings& s, QStringList&) {
            s.bmFMod = k;
            // Only a keying that is on switches AM off; "off" leaves AM alone. A document with
            // "am": "internal" and "keying": "off" thus keeps its AM. If both are on, keying wins
            // in a document, as it comes after AM in the table.
            if (k != 0) {
                s.bmAmpMod = 0;
            }
        });
    }
    if (name == u"output" || name == u"reference") {
        const QString t = value.trimmed().toLower();
        std::optional<bool> on = OnOff(t);
        if (name == u"reference") {
            // This answer replaces the one from OnOff, so "reference=on" is refused and "internal"
            // gives true.
            const qsizetype i = kReferenceWords.indexOf(t);
            on = i < 0 ? std::nullopt : std::optional<bool>(i == 0);
        }
        if (!on) {
            return std::nullopt;
        }
        // A flag is captured in place of the name, which is a reference to the caller's string and
        // may be gone when the function runs.
        const bool output = name == u"output";
        return Apply([on, output](InstrumentSettings& s, QStringList&) {
            (output ? s.tmOut : s.tmIntRef) = *on;
        });
    }
    // ParseAssignment refuses unknown names before it comes here, so a name listed in MakeSetNames
    // without a branch above would be reported as having a bad value.
    return std::nullopt;
}

// Twelve significant digits keep binary rounding out of the text: 0.1 + 0.2 is printed as 0.3.
QString NumberText(double v)
{
    return QString::number(v, 'g', 12);
}

// "low..high [unit]", as the help lists a number.
QString Range(double low, double high, const QString& unit)
{
    return NumberText(low) + QStringLiteral("..") + NumberText(high) + QStringLiteral(" [") + unit +
           u']';
}

// The order matters: StateAssignments applies a document in the order of this table, whatever the
// order of its keys. An entry has either a list of words or a range text, and ParseAskedValue
// tells choices from numbers by whether there are words.
QList<SetName> MakeSetNames()
{
    const QString frequencies =
        Range(kMinFrequencyHz, kMaxFrequencyHz, QStringLiteral("Hz|kHz|MHz"));
    const QString phases = Range(kMinPhaseDeg, kMaxPhaseDeg, QStringLiteral("deg"));
    const double maxOffset = OffsetLimit(3);
    return {
        {"frequency", {}, frequencies, "the frequency, in Hz without a unit"},
        {"level",
         {},
         Range(kMinLevelVpp, kMaxLevelVpp, QStringLiteral("Vpp")) + QStringLiteral(" or ") +
             Range(kMinLevelVrms, kMaxLevelVrms, QStringLiteral("Vrms")),
         "the output level, in the instrument's unit without one; half the maximum with AM on"},
        {"unit",
         kUnitWords,
         {},
         "the level's unit; the level is converted, as by the window's VPP/RMS switch"},
        {"offset",
         {},
         Range(-maxOffset, maxOffset, QStringLiteral("V")),
         "the DC offset, held to the level's range (0.05, 0.5 or 5 V); 0 switches it off"},
        {"waveform",
         kWaveforms,
         {},
         "the signal; arb4k and arb16k play the point memories, white and pink are noise"},
        {"output", kOnOff, {}, "the output switch"},
        {"am", kAmWords, {}, "amplitude modulation, internal at 1 kHz; switches keying off"},
        {"depth",
         {},
         Range(kMinAmDepth, kMaxAmDepth, QStringLiteral("%")),
         "the AM depth, in whole percent"},
        {"keying", kKeyingWords, {}, "phase or frequency shift keying; switches AM off"},
        {"carrier", {}, frequencies, "the FSK carrier frequency"},
        {"hop", {}, frequencies, "the FSK hop frequency"},
        {"phase0", {}, phases, "the PSK phase 0"},
        {"phase1", {}, phases, "the PSK phase 1"},
        {"sweep", kSweeps, {}, "the frequency sweep, linear or logarithmic"},
        {"start", {}, frequencies, "the sweep's start frequency"},
        {"stop", {}, frequencies, "the sweep's stop frequency"},
        {"time", {}, Range(kMinSweepTimeS, kMaxSweepTimeS, QStringLiteral("s")), "the sweep time"},
        {"mode",
         kModes,
         {},
         "free-running, gated on a high or low level, or triggered on the rising or falling slope"},
        {"reference", kReferenceWords, {}, "the 10 MHz reference oscillator"},
    };
}

QStringList KnownNames()
{
    QStringList names;
    for (const SetName& n : SetNames()) {
        names << n.name;
    }
    return names;
}

// A JSON document holds an array or an object at its top, so the value is wrapped in an array and
// the brackets are cut off again: [5] becomes 5. A string keeps its quotes.
QString JsonText(const QJsonValue& v)
{
    QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The name must match exactly. ParseAssignment lowers and trims it first, but the keys of a JSON
// document come as they are, so "Level" is unknown there. The pointer stays valid because the
// table is static and const.
const SetName* FindSetName(const QString& name)
{
    for (const SetName& n : SetNames()) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}
} // namespace

// Gives the text that would stand after the "=" on a command line. Null, arrays and objects have
// none and give nothing.
std::optional<QString> ValueText(const QJsonValue& v)
{
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        // The shortest text that reads back as the same double, so a number loses nothing on its
        // way through ParseAssignment; twelve digits would not promise that.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return std::nullopt;
}

// Reads what was asked for without holding it to limits or touching any settings. The result
// carries a word or a number, and nothing comes back if neither could be read.
std::optional<AskedValue> ParseAskedValue(const QString& name, const QString& text)
{
    const SetName* known = FindSetName(name);
    if (known == nullptr) {
        return std::nullopt;
    }
    AskedValue asked;
    // The switch has several spellings, so "1" and "true" are brought to "on", the word StateJson
    // uses. Unreadable text leaves the word empty and is refused at the end.
    if (name == u"output") {
        const std::optional<bool> on = OnOff(text);
        asked.word = on ? kOnOff.value(*on ? 0 : 1) : QString();
    } else if (!known->words.isEmpty()) {
        asked.word = text.trimmed().toLower();
    } else if (name == u"level") {
        // The number is not converted and its unit goes with it, since 1 Vpp and 1 Vrms are
        // different levels. The unit is empty if the text named none.
        const std::optional<Number> n = SplitNumber(text);
        if (n) {
            asked.number = n->value;
            asked.unit = n->unit;
        }
    } else if (name == u"offset" || name == u"time" || name == u"depth" ||
               name.startsWith(u"phase")) {
        asked.number = Plain(text, {QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("%"),
                                    QStringLiteral("deg")});
    } else {
        // The names left are the five frequencies. A new numeric name in another unit needs its
        // own branch before this one.
        asked.number = Frequency(text);
    }
    if (asked.word.isEmpty() && !asked.number) {
        return std::nullopt;
    }
    return asked;
}

// Makes the arguments of one command into the kind of document a JSON state gives, so that
// StateAssignments puts both in order by the same rules.
std::optional<QJsonObject> AssignmentDocument(const QStringList& texts, QString& error)
{
    QJsonObject document;
    for (const QString& text : texts) {
        // Parsed for the error text and the normalised name only; the function it builds is
        // dropped, and StateAssignments builds it anew.
        const std::optional<Assignment> parsed = ParseAssignment(text, error);
        if (!parsed) {
            return std::nullopt;
        }
        // Names are compared after trimming and lowering, so "Level=1" and "level=2" clash.
        // Without this test the insert would quietly replace the first value.
        if (document.contains(parsed->name)) {
            error = QStringLiteral("%1 is named twice").arg(parsed->name);
            return std::nullopt;
        }
        // The value stays a string even when it is a number, and StateAssignments treats a level
        // given as a string differently from a JSON number.
        document.insert(parsed->name, text.mid(text.indexOf(u'=') + 1));
    }
    return document;
}

std::optional<Assignment> ParseAssignment(const QString& text, QString& error)
{
    const qsizetype eq = text.indexOf(u'=');
    // Covers both a text without "=", where the index is -1, and an empty name as in "=5".
    if (eq <= 0) {
        error = QStringLiteral("\"%1\" is not NAME=VALUE").arg(text);
        return std::nullopt;
    }
    const QString name = text.left(eq).trimmed().toLower();
    const QString value = text.mid(eq + 1);
    // Tested before Build, which gives nothing for an unknown name and a bad value alike, so that
    // the two get different messages.
    if (FindSetName(name) == nullptr) {
        error = QStringLiteral("unknown parameter \"%1\" (known: %2)")
                    .arg(name, KnownNames().join(u", "));
        return std::nullopt;
    }
    std::optional<Apply> apply = Build(name, value);
    if (!apply) {
        error = QStringLiteral("bad value or unit for %1: \"%2\"").arg(name, value);
        return std::nullopt;
    }
    return Assignment{name, *apply};
}

// Runs the functions in list order, each on what the one before it left. An empty list is useful
// too: the closing rules still run, which is how RunSet holds a loaded settings file to them.
void ApplyAssignments(const QList<Assignment>& assignments, InstrumentSettings& s,
                      QStringList& hints)
{
    for (const Assignment& a : assignments) {
        a.apply(s, hints);
    }
    // What the window's refresh runs once more: the range follows the level, the pair fits.
    LevelChanged(s, hints);
    // AM may have been switched on before the level reached its final value, so the cap is tested
    // once more at the end.
    AmCap(s, hints);
}

// Text for a reader, not for reading back: the offset is shown as stored with its switch beside
// it, where StateJson writes 0 for one that is off.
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

// The keys are the names in the table, so the object can be given back to StateAssignments.
QJsonObject StateJson(const InstrumentSettings& s)
{
    // A code without a word is written as its number in a string, such as "9" for a waveform past
    // the list. It stays visible, but Choice refuses it when the state is given back.
    const auto word = [](const QStringList& words, std::uint8_t code) {
        return words.value(code, QString::number(code));
    };
    return {
        {"frequency", s.mFreq},
        {"level", s.mAmp},
        {"unit", kUnitWords.value(s.tmVPP ? 0 : 1)},
        // The instrument takes an offset that is off as 0, and reads it back so.
        {"offset", s.tmOffset ? s.mOffset : 0.0},
        {"waveform", word(kWaveforms, s.bmSignal)},
        {"output", kOnOff.value(s.tmOut ? 0 : 1)},
        {"am", word(kAmWords, s.bmAmpMod)},
        {"depth", s.bmAmDepth},
        {"keying", word(kKeyingWords, s.bmFMod)},
        {"carrier", s.mcFreq},
        {"hop", s.mhFreq},
        {"phase0", s.mPhasea},
        {"phase1", s.mPhaseb},
        {"sweep", word(kSweeps, s.bmWobbel)},
        {"start", s.msWobbel},
        {"stop", s.meWobbel},
        {"time", s.mtWobbel},
        {"mode", word(kModes, s.bmMode)},
        {"reference", kReferenceWords.value(s.tmIntRef ? 0 : 1)},
    };
}

// Built on the first call and then kept, so the word lists it copies need only exist by then, and
// pointers from FindSetName stay good.
const QList<SetName>& SetNames()
{
    static const QList<SetName> names = MakeSetNames();
    return names;
}

// Checks a whole document and returns its assignments without applying any, so a bad value leaves
// the settings untouched. Names that are absent get no assignment.
std::optional<QList<Assignment>> StateAssignments(const QJsonObject& document, QString& error)
{
    // The loop that builds the list walks the table, not the document, and would pass over an
    // unknown key in silence.
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (FindSetName(it.key()) == nullptr) {
            error = QStringLiteral("unknown key \"%1\" (known: %2)")
                        .arg(it.key(), KnownNames().join(u", "));
            return std::nullopt;
        }
    }
    // Goes back through NAME=VALUE text so that a document and a command line obey the same
    // checks. The message from ParseAssignment is dropped for one that shows the JSON value and
    // what the name takes.
    const auto parse = [&document, &error](const QString& key,
                                           const QString& tail) -> std::optional<Assignment> {
        const QJsonValue v = document.value(key);
        const std::optional<QString> text = ValueText(v);
        std::optional<Assignment> a;
        if (text) {
            QString unused;
            a = ParseAssignment(key + u'=' + *text + tail, unused);
        }
        if (!a) {
            error = QStringLiteral("bad value for \"%1\": %2 (takes %3)")
                        .arg(key, JsonText(v), FindSetName(key)->values());
        }
        return a;
    };
    QList<Assignment> assignments;
    // A document is one state, not entries made in turn: the offset and the modulation it
    // replaces must not hold its level down on the way.
    const bool offset = document.contains(QStringLiteral("offset"));
    const bool am = document.contains(QStringLiteral("am"));
    if (offset || am) {
        // This step has no name, as it stands for no entry of the document. It clears only what
        // the document sets itself; an offset or AM that the document leaves out stays in force
        // and still limits the level.
        assignments << Assignment{QString(), [offset, am](InstrumentSettings& s, QStringList&) {
                                      if (offset) {
                                          s.mOffset = 0.0;
                                          s.tmOffset = false;
                                      }
                                      if (am) {
                                          s.bmAmpMod = 0;
                                      }
                                  }};
    }
    const bool unit = document.contains(QStringLiteral("unit"));
    const bool level = document.contains(QStringLiteral("level"));
    // The unit may otherwise only be read as part of the level. Checking it alone puts the blame
    // on the right key: {"unit": "volts", "level": 2} fails for "unit", not for "level".
    if (unit && level && !parse(QStringLiteral("unit"), {})) {
        return std::nullopt;
    }
    for (const SetName& n : SetNames()) {
        // A unit beside a level is dealt with in the level's turn. A unit on its own gets its own
        // turn and converts the level already set.
        if (!document.contains(n.name) || (n.name == u"unit" && level)) {
            continue;
        }
        QString tail;
        if (n.name == u"level" && unit) {
            // A number is in the document's unit, not converted from the instrument's.
            if (document.value(n.name).isDouble()) {
                // {"level": 2, "unit": "vrms"} becomes "level=2vrms". The check above has made
                // sure that the unit is a string here.
                tail = document.value(QStringLiteral("unit")).toString();
            } else {
                // A level in a string may bring its own unit, so none is appended. The switch goes
                // first: a bare "2" then counts in the document's unit, while "2vpp" still
                // overrides it. The level that the switch converts is replaced right after.
                assignments << *parse(QStringLiteral("unit"), {});
            }
        }
        const std::optional<Assignment> a = parse(n.name, tail);
        if (!a) {
            return std::nullopt;
        }
        assignments << *a;
    }
    return assignments;
}
