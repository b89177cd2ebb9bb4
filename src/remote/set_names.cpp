// SPDX-License-Identifier: MIT
#include "remote/set_names.h"

#include "core/numbers.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"

#include <QRegularExpression>

#include <cmath>
#include <map>

namespace {
// The words of the coded fields, each at the index of its code.
const QStringList kWaveforms{"sine",  "square", "triangle", "ramp-up", "ramp-down",
                             "arb4k", "arb16k", "white",    "pink"};
const QStringList kModes{"free", "gated+", "gated-", "triggered+", "triggered-"};
const QStringList kSweeps{"off", "linear", "log"};
const QStringList kAmWords{"off", "external", "internal"};
const QStringList kKeyingWords{"off", "psk", "fsk"};
// The switches: the first word is true.
const QStringList kOnOff{"on", "off"};
const QStringList kReferenceWords{"internal", "external"};
// The order of the words carries meaning: Unit and Reference take index 0 as true, and SwitchOf
// writes index 0 for true. Swapping the words of either list would invert both setting and
// reading.
const QStringList kUnitWords{"vpp", "vrms"};

using Apply = SettingChange;
using Settings = InstrumentSettings;

// A typed number taken apart, before a row decides whether its unit fits.
struct Number
{
    double value = 0.0;
    // Lower case, and empty when the text had no unit. Comparisons elsewhere must therefore use
    // "vpp" or "khz", never "Vpp" or "kHz".
    QString unit;
};

// Splits text into a finite number and its trailing letters or percent sign, with blanks allowed
// around both. " 1.5 kHz" gives 1.5 and "khz"; "1,5" or a unit alone gives nothing. The unit is
// not checked here, so each caller must refuse those it does not know.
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
    // The pattern admits exponents a double cannot hold: "1e400" matches, and is refused here.
    if (!ok || !std::isfinite(v)) {
        return std::nullopt;
    }
    return Number{v, m.captured(2).toLower()};
}

// Gives the frequency in hertz by scaling with the unit, so "2.5 kHz" becomes 2.5 * 1000 = 2500
// and a bare "2500" is the same. The limits are not applied here: a negative or far too high value
// passes and is held by ClampFrequency when the change runs.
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

// Reads a number whose unit may be left out. The unit is only checked and scales nothing, and
// `units` must be given in lower case because SplitNumber has lowered the typed one.
std::optional<double> Plain(const QString& text, const QStringList& units)
{
    const std::optional<Number> n = SplitNumber(text);
    if (!n || (!n->unit.isEmpty() && !units.contains(n->unit))) {
        return std::nullopt;
    }
    return n->value;
}

// An unknown word gives an empty optional, which is not the same as false: callers test that there
// is a value before they look at it.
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

// Looks the word up whatever its case, so " ARB4K " gives 5 from the waveforms. The lists must be
// in lower case and short enough for their indexes to fit eight bits.
std::optional<std::uint8_t> Code(const QString& value, const QStringList& words)
{
    const qsizetype i = words.indexOf(value.trimmed().toLower());
    return i < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(i));
}

// The changes a row makes. A row's value is parsed when the assignment is; the change runs
// when the state is applied.

auto FrequencyOf(double Settings::*field)
{
    // Text that does not parse is refused here, before any settings are touched. The field is held
    // as a member pointer, so one function serves the main, carrier, hop, start and stop
    // frequencies.
    return [field](const QString& value) -> std::optional<Apply> {
        const std::optional<double> hz = Frequency(value);
        if (!hz) {
            return std::nullopt;
        }
        return Apply([hz, field](Settings& s, QStringList& hints) {
            // Clamping waits until now because the hint about a held value belongs to the list of
            // the run that applies it. The parsed value was checked before it was captured, so it
            // can be dereferenced.
            s.*field = ClampFrequency(*hz, hints);
        });
    };
}

auto PhaseOf(double Settings::*field)
{
    return [field](const QString& value) -> std::optional<Apply> {
        const std::optional<double> v = Plain(value, {QStringLiteral("deg")});
        if (!v) {
            return std::nullopt;
        }
        return Apply(
            [v, field](Settings& s, QStringList& hints) { s.*field = ClampPhase(*v, hints); });
    };
}

auto ChoiceOf(const QStringList& words, std::uint8_t Settings::*field)
{
    // The word list is captured by reference and must outlive the row. The lists at the top of the
    // namespace do; a temporary list passed to ChoiceOf would leave a dangling reference.
    return [&words, field](const QString& value) -> std::optional<Apply> {
        const std::optional<std::uint8_t> i = Code(value, words);
        if (!i) {
            return std::nullopt;
        }
        return Apply([i, field](Settings& s, QStringList&) { s.*field = *i; });
    };
}

// Sets the level, and the unit too when one is typed. The old level is replaced, so nothing is
// converted, unlike in Unit. Without a unit the number counts in whichever unit the settings hold
// when the change runs, so an earlier unit change affects it.
std::optional<Apply> Level(const QString& value)
{
    const std::optional<Number> n = SplitNumber(value);
    if (!n || (n->unit != u"vpp" && n->unit != u"vrms" && !n->unit.isEmpty())) {
        return std::nullopt;
    }
    return Apply([n](Settings& s, QStringList& hints) {
        if (!n->unit.isEmpty()) {
            s.tmVPP = n->unit == u"vpp";
        }
        // The unit must be settled first, since the limit depends on it and on whether AM is on at
        // this moment.
        s.mAmp = ClampLevel(n->value, s.tmVPP, s.bmAmpMod != 0, hints);
        RunLevelRules(s, hints);
    });
}

// Changes the unit and keeps the signal the same by converting the level: 2 Vrms becomes 2 *
// 1.4142 = 2.8284 Vpp, and going back divides again.
std::optional<Apply> Unit(const QString& value)
{
    const std::optional<std::uint8_t> i = Code(value, kUnitWords);
    if (!i) {
        return std::nullopt;
    }
    const bool vpp = *i == 0;
    return Apply([vpp](Settings& s, QStringList& hints) {
        // Asking for the unit already in use must leave the level alone; without this return each
        // repeat would scale it once more.
        if (s.tmVPP == vpp) {
            return;
        }
        // As the window's unit switch: the level converted by the square root of two,
        // then held to the new unit's limits.
        const double x = vpp ? s.mAmp * std::sqrt(2.0) : s.mAmp / std::sqrt(2.0);
        // The switch is flipped only after the conversion, which reads the level in the old unit,
        // and before the rules, which read it in the new one.
        s.tmVPP = vpp;
        s.mAmp = ClampLevel(x, vpp, s.bmAmpMod != 0, hints);
        RunLevelRules(s, hints);
    });
}

std::optional<Apply> Offset(const QString& value)
{
    const std::optional<double> v = Plain(value, {QStringLiteral("v")});
    if (!v) {
        return std::nullopt;
    }
    return Apply([v](Settings& s, QStringList& hints) {
        // The value goes in as typed, without a clamp of its own; OffsetRules runs after it and
        // works from the level as it stands then.
        s.mOffset = *v;
        s.tmOffset = *v != 0.0;
        hints << OffsetRules(s).hints;
    });
}

std::optional<Apply> SweepTime(const QString& value)
{
    const std::optional<double> v = Plain(value, {QStringLiteral("s")});
    if (!v) {
        return std::nullopt;
    }
    return Apply([v](Settings& s, QStringList& hints) { s.mtWobbel = ClampSweepTime(*v, hints); });
}

// The hint is decided on the typed value, because the stored one has already been through
// AmDepthFromEntry, but it names the stored one. A typed 120 brings the hint; 50 does not.
std::optional<Apply> Depth(const QString& value)
{
    const std::optional<double> v = Plain(value, {QStringLiteral("%")});
    if (!v) {
        return std::nullopt;
    }
    return Apply([v](Settings& s, QStringList& hints) {
        s.bmAmDepth = AmDepthFromEntry(*v);
        // The window holds the depth without a word; a script is told, as for the others.
        if (*v < kMinAmDepth || *v > kMaxAmDepth) {
            hints << QStringLiteral("Modulation depth from 0 - 100%. Depth: %1 %").arg(s.bmAmDepth);
        }
    });
}

// Switching AM on clears keying, while "am off" leaves keying as it is. A level that was capped
// for AM is not raised again when AM goes off.
std::optional<Apply> Am(const QString& value)
{
    const std::optional<std::uint8_t> am = Code(value, kAmWords);
    if (!am) {
        return std::nullopt;
    }
    return Apply([am](Settings& s, QStringList& hints) {
        s.bmAmpMod = *am;
        if (*am != 0) {
            s.bmFMod = 0; // one modulation at a time, as the window's options give
        }
        // Needs the new AM code already stored, since it returns at once when that code is 0.
        CapLevelForAm(s, hints);
        hints << OffsetRules(s).hints;
    });
}

// The counterpart of Am: a keying other than "off" clears AM, and "off" leaves AM alone. When one
// set of changes asks for both, the one that runs last wins.
std::optional<Apply> Keying(const QString& value)
{
    const std::optional<std::uint8_t> k = Code(value, kKeyingWords);
    if (!k) {
        return std::nullopt;
    }
    return Apply([k](Settings& s, QStringList&) {
        s.bmFMod = *k;
        if (*k != 0) {
            s.bmAmpMod = 0;
        }
    });
}

std::optional<Apply> Output(const QString& value)
{
    const std::optional<bool> on = OnOff(value);
    if (!on) {
        return std::nullopt;
    }
    return Apply([on](Settings& s, QStringList&) { s.tmOut = *on; });
}

std::optional<Apply> Reference(const QString& value)
{
    const std::optional<std::uint8_t> i = Code(value, kReferenceWords);
    if (!i) {
        return std::nullopt;
    }
    return Apply([internal = *i == 0](Settings& s, QStringList&) { s.tmIntRef = internal; });
}

// How a row reads back.

template <typename T> auto NumberIn(T Settings::*field)
{
    // Only the member pointer is held, so the row reads from whichever settings it is handed.
    return [field](const Settings& s) { return QJsonValue(s.*field); };
}

// Turns a code back into its word. A code past the end of the list is shown as its number:
// waveform 8 reads "pink", 9 reads "9".
auto WordOf(const QStringList& words, std::uint8_t Settings::*field)
{
    return [&words, field](const Settings& s) {
        return QJsonValue(words.value(s.*field, QString::number(s.*field)));
    };
}

auto SwitchOf(const QStringList& words, bool Settings::*field)
{
    return [&words, field](const Settings& s) { return QJsonValue(words.value(s.*field ? 0 : 1)); };
}

QJsonValue OffsetValue(const Settings& s)
{
    // The instrument takes an offset that is off as 0, and reads it back so.
    return s.tmOffset ? s.mOffset : 0.0;
}

// How a row takes a value as asked.

std::optional<AskedValue> AskWord(const QString& text)
{
    // The word is passed on without a look at the row's list, so an unknown word still comes back
    // as a value.
    return AskedValue{std::nullopt, {}, text.trimmed().toLower()};
}

// Brings the accepted spellings to one word, so "1" and "true" both become "on". Text that is no
// switch gives an empty word, not an empty optional.
std::optional<AskedValue> AskSwitch(const QString& text)
{
    const std::optional<bool> on = OnOff(text);
    return AskedValue{std::nullopt, {}, on ? kOnOff.value(*on ? 0 : 1) : QString()};
}

// Keeps the unit beside the number, unconverted and unchecked. Unreadable text gives an AskedValue
// without a number.
std::optional<AskedValue> AskLevel(const QString& text)
{
    const std::optional<Number> n = SplitNumber(text);
    return n ? AskedValue{n->value, n->unit, {}} : AskedValue{};
}

// Shared by the offset, depth, phase and time rows, so it takes the units of them all. Matching a
// unit to its row is left to the row's own parser: "5 s" passes here for the depth, but Depth
// refuses it.
std::optional<AskedValue> AskPlain(const QString& text)
{
    return AskedValue{Plain(text, {QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("%"),
                                   QStringLiteral("deg")}),
                      {},
                      {}};
}

// The number is in hertz whatever unit was typed, so "1 kHz" is asked as 1000, the unit in which
// the row reads back.
std::optional<AskedValue> AskFrequency(const QString& text)
{
    return AskedValue{Frequency(text), {}, {}};
}

QString NumberText(double v)
{
    // Twelve significant digits keep large frequencies out of exponent form: 10000000 prints in
    // full, where the default of six would give "1e+07". Trailing zeros are dropped.
    return QString::number(v, 'g', 12);
}

// "low..high [unit]", as the help lists a number.
QString Range(double low, double high, const QString& unit)
{
    // Limits of 0 and 100 with "%" give "0..100 [%]".
    return NumberText(low) + QStringLiteral("..") + NumberText(high) + QStringLiteral(" [") + unit +
           u']';
}

// Builds the table that ties each name to its words or range, its help, its unit and limit text,
// and its three functions: change, read back, and value as asked. A row has either a word list or
// a range. The change and the reader of a row must name the same field, or a value set under the
// name would not be the one read back.
QList<SetName> MakeSetNames()
{
    using S = Settings;
    const QString frequencies =
        Range(kMinFrequencyHz, kMaxFrequencyHz, QStringLiteral("Hz|kHz|MHz"));
    const QString phases = Range(kMinPhaseDeg, kMaxPhaseDeg, QStringLiteral("deg"));
    const QString levels = Range(kMinLevelVpp, kMaxLevelVpp, QStringLiteral("Vpp")) +
                           QStringLiteral(" or ") +
                           Range(kMinLevelVrms, kMaxLevelVrms, QStringLiteral("Vrms"));
    const double maxOffset = OffsetLimit(3);
    const QString offsets = Range(-maxOffset, maxOffset, QStringLiteral("V"));
    const QString depths = Range(kMinAmDepth, kMaxAmDepth, QStringLiteral("%"));
    const QString times = Range(kMinSweepTimeS, kMaxSweepTimeS, QStringLiteral("s"));
    // The limit texts are made from the same constants as the ranges, so the two cannot drift
    // apart when a limit changes.
    const QString frequencyLimits =
        QStringLiteral("frequencies take %1..%2 Hz")
            .arg(NumberText(kMinFrequencyHz), NumberText(kMaxFrequencyHz));
    const QString depthLimits = QStringLiteral("the depth is kept in whole percent, %1..%2")
                                    .arg(NumberText(kMinAmDepth), NumberText(kMaxAmDepth));
    const QString timeLimits = QStringLiteral("the sweep time takes %1..%2 s")
                                   .arg(NumberText(kMinSweepTimeS), NumberText(kMaxSweepTimeS));
    const QString phaseLimits = QStringLiteral("phases take %1..%2 deg")
                                    .arg(NumberText(kMinPhaseDeg), NumberText(kMaxPhaseDeg));
    // clang-format off
    return {
        {"frequency", {}, frequencies, "the frequency, in Hz without a unit",
         "Hz", frequencyLimits,
         FrequencyOf(&S::mFreq), NumberIn(&S::mFreq), AskFrequency},
        {"level", {}, levels,
         "the output level, in the instrument's unit without one; half the maximum with AM on",
         {}, {},
         Level, NumberIn(&S::mAmp), AskLevel},
        {"unit", kUnitWords, {},
         "the level's unit; the level is converted, as by the window's VPP/RMS switch",
         {}, {},
         Unit, SwitchOf(kUnitWords, &S::tmVPP), AskWord},
        {"offset", {}, offsets,
         "the DC offset, held to the level's range (0.05, 0.5 or 5 V); 0 switches it off",
         "V", {},
         Offset, OffsetValue, AskPlain},
        {"waveform", kWaveforms, {},
         "the signal; arb4k and arb16k play the point memories, white and pink are noise",
         {}, {},
         ChoiceOf(kWaveforms, &S::bmSignal), WordOf(kWaveforms, &S::bmSignal), AskWord},
        {"output", kOnOff, {}, "the output switch",
         {}, {},
         Output, SwitchOf(kOnOff, &S::tmOut), AskSwitch},
        {"am", kAmWords, {}, "amplitude modulation, internal at 1 kHz; switches keying off",
         {}, {},
         Am, WordOf(kAmWords, &S::bmAmpMod), AskWord},
        {"depth", {}, depths, "the AM depth, in whole percent",
         "%", depthLimits,
         Depth, NumberIn(&S::bmAmDepth), AskPlain},
        {"keying", kKeyingWords, {}, "phase or frequency shift keying; switches AM off",
         {}, {},
         Keying, WordOf(kKeyingWords, &S::bmFMod), AskWord},
        {"carrier", {}, frequencies, "the FSK carrier frequency",
         "Hz", frequencyLimits,
         FrequencyOf(&S::mcFreq), NumberIn(&S::mcFreq), AskFrequency},
        {"hop", {}, frequencies, "the FSK hop frequency",
         "Hz", frequencyLimits,
         FrequencyOf(&S::mhFreq), NumberIn(&S::mhFreq), AskFrequency},
        {"phase0", {}, phases, "the PSK phase 0",
         "deg", phaseLimits,
         PhaseOf(&S::mPhasea), NumberIn(&S::mPhasea), AskPlain},
        {"phase1", {}, phases, "the PSK phase 1",
         "deg", phaseLimits,
         PhaseOf(&S::mPhaseb), NumberIn(&S::mPhaseb), AskPlain},
        {"sweep", kSweeps, {}, "the frequency sweep, linear or logarithmic",
         {}, {},
         ChoiceOf(kSweeps, &S::bmWobbel), WordOf(kSweeps, &S::bmWobbel), AskWord},
        {"start", {}, frequencies, "the sweep's start frequency",
         "Hz", frequencyLimits,
         FrequencyOf(&S::msWobbel), NumberIn(&S::msWobbel), AskFrequency},
        {"stop", {}, frequencies, "the sweep's stop frequency",
         "Hz", frequencyLimits,
         FrequencyOf(&S::meWobbel), NumberIn(&S::meWobbel), AskFrequency},
        {"time", {}, times, "the sweep time",
         "s", timeLimits,
         SweepTime, NumberIn(&S::mtWobbel), AskPlain},
        {"mode", kModes, {},
         "free-running, gated on a high or low level, or triggered on the rising or falling slope",
         {}, {},
         ChoiceOf(kModes, &S::bmMode), WordOf(kModes, &S::bmMode), AskWord},
        {"reference", kReferenceWords, {}, "the 10 MHz reference oscillator",
         {}, {},
         Reference, SwitchOf(kReferenceWords, &S::tmIntRef), AskWord},
    };
    // clang-format on
}
} // namespace

const QList<SetName>& SetNames()
{
    // Built on the first call and kept until the program ends, so references and pointers to rows
    // stay good. The first call must not come from the static initialisation of another source
    // file, as the word lists above may not be constructed yet.
    static const QList<SetName> names = MakeSetNames();
    return names;
}

// Searches by exact name, case included, and gives null for an unknown one. The pointer leads into
// the static table and is not the caller's to delete.
const SetName* FindSetName(const QString& name)
{
    for (const SetName& n : SetNames()) {
        if (n.name == name) {
            return &n;
        }
    }
    return nullptr;
}

// Falls back to the plain number for an unknown name, a row without words, or a code outside the
// list. "sweep" with 2 gives "log", with 7 gives "7".
QString CodeWord(const QString& name, int code)
{
    const SetName* row = FindSetName(name);
    return row == nullptr ? QString::number(code) : row->words.value(code, QString::number(code));
}

// The level's rules run before the offset's because the offset is held to a range that follows the
// level. Hints are appended in that order, after those already in the list.
void RunLevelRules(InstrumentSettings& s, QStringList& hints)
{
    const LevelRulesResult level = LevelRules(s);
    hints << level.hints;
    const OffsetRulesResult offset = OffsetRules(s);
    hints << offset.hints;
}

// Holds the level to the maximum that applies with AM on, in the unit in use. With a cap of 10, a
// level of 12 becomes 10, while 10 itself is left without a hint, so a second call changes nothing
// more.
void CapLevelForAm(InstrumentSettings& s, QStringList& hints)
{
    if (s.bmAmpMod == 0) {
        return;
    }
    const double cap = MaxLevel(s.tmVPP, true);
    if (s.mAmp > cap) {
        s.mAmp = cap;
        // The level has just dropped, so the rules that depend on it must run again; when the cap
        // does not bite they are skipped.
        RunLevelRules(s, hints);
        hints << QStringLiteral("Am-Modulation is On. Max. Level: ") + FormatNumber(cap, u"0.0000");
    }
}
