// SPDX-License-Identifier: MIT
#include "rules/instrument_limits.h"

#include "core/numbers.h"
#include "rules/level_range.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
const double kSqrt2 = std::sqrt(2.0);

int RangeIndex(std::uint8_t range)
{
    return range == 1 ? 0 : (range == 2 ? 1 : 2);
}

// The factor of the offset in the level-plus-offset check.
double OffsetFactor(bool vpp)
{
    return vpp ? 2.0 : kSqrt2;
}

// The level-plus-offset check gives this much room, so that the last bit of floating-point
// arithmetic never turns a pair that fits into one that does not.
constexpr double kFitTolerance = 1e-9; // V
// A lowered level is cut at the precision the level is sent with: the send rounds to four
// decimals, and a fifth one rounded up would bring the pair above the limit again.
constexpr int kLevelDecimals = 4;

// A lowered offset is cut at the precision it is kept with: the field's four decimals in
// range 1, the rounding of ranges 2 and 3 there.
int OffsetDecimals(std::uint8_t range)
{
    return range == 1 ? 4 : (range == 2 ? 3 : 2);
}

// Toward zero at `decimals` places. A product a hair under a whole number (0.29 x 100) still
// counts as that number; the excess that allows stays far inside kFitTolerance.
double CutTowardZero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double cut = std::floor(std::fabs(value) * scale + 1e-9) / scale;
    return value < 0.0 ? -cut : cut;
}
} // namespace

QString FrequencyHint()
{
    return QStringLiteral("Frequencyrange: ") + FormatNumber(kMinFrequencyHz, u"0.0000") +
           QStringLiteral(" to ") + FormatNumber(kMaxFrequencyHz, u"0.0000");
}

double ClampFrequency(double hz, QStringList& hints)
{
    if (hz < kMinFrequencyHz) {
        hz = kMinFrequencyHz;
        hints << FrequencyHint();
    }
    if (hz > kMaxFrequencyHz) {
        hz = kMaxFrequencyHz;
        hints << FrequencyHint();
    }
    return hz;
}

double ClampSweepTime(double seconds, QStringList& hints)
{
    if (seconds < kMinSweepTimeS) {
        seconds = kMinSweepTimeS;
        hints << QStringLiteral("Minimum sweep time : ") + PlainNumberText(kMinSweepTimeS) +
                     QStringLiteral(" sec");
    }
    if (seconds > kMaxSweepTimeS) {
        seconds = kMaxSweepTimeS;
        hints << QStringLiteral("Maximun sweep time : ") + PlainNumberText(kMaxSweepTimeS) +
                     QStringLiteral(" sec");
    }
    return seconds;
}

double ClampPhase(double degrees, QStringList& hints)
{
    const QString hint = QStringLiteral("Phaseange: 0° to 359.9°");
    if (degrees < kMinPhaseDeg) {
        degrees = kMinPhaseDeg;
        hints << hint;
    }
    if (degrees > kMaxPhaseDeg) {
        degrees = kMaxPhaseDeg;
        hints << hint;
    }
    return degrees;
}

std::uint8_t AmDepthFromEntry(double percent)
{
    if (!(percent >= kMinAmDepth)) {
        percent = kMinAmDepth;
    }
    if (percent > kMaxAmDepth) {
        percent = kMaxAmDepth;
    }
    return static_cast<std::uint8_t>(RoundHalfEven(percent));
}

bool HoldToInstrumentLimits(InstrumentSettings& s, QStringList& hints)
{
    for (double InstrumentSettings::*f :
         {&InstrumentSettings::mFreq, &InstrumentSettings::mcFreq, &InstrumentSettings::mhFreq,
          &InstrumentSettings::msWobbel, &InstrumentSettings::meWobbel}) {
        s.*f = ClampFrequency(s.*f, hints);
    }
    s.mtWobbel = ClampSweepTime(s.mtWobbel, hints);
    s.mPhasea = ClampPhase(s.mPhasea, hints);
    s.mPhaseb = ClampPhase(s.mPhaseb, hints);
    s.bmAmDepth = AmDepthFromEntry(s.bmAmDepth);

    struct Code
    {
        std::uint8_t InstrumentSettings::*field;
        std::uint8_t last;
    };
    static constexpr std::array<Code, 5> codes{{
        {&InstrumentSettings::bmSignal, kLastWaveformCode},
        {&InstrumentSettings::bmWobbel, kLastSweepCode},
        {&InstrumentSettings::bmAmpMod, kLastAmCode},
        {&InstrumentSettings::bmFMod, kLastKeyingCode},
        {&InstrumentSettings::bmMode, kLastModeCode},
    }};
    const InstrumentSettings defaults;
    bool known = true;
    for (const Code& c : codes) {
        if (s.*c.field > c.last) {
            s.*c.field = defaults.*c.field;
            known = false;
        }
    }
    // After the AM code is known: AM halves the highest level.
    s.mAmp = ClampLevel(s.mAmp, s.tmVPP, s.bmAmpMod != 0, hints);
    return known;
}

double MinLevel(bool vpp)
{
    return vpp ? kMinLevelVpp : kMinLevelVrms;
}

double MaxLevel(bool vpp, bool amOn)
{
    const double max = vpp ? kMaxLevelVpp : kMaxLevelVrms;
    return amOn ? max / 2.0 : max;
}

double ClampLevel(double level, bool vpp, bool amOn, QStringList& hints)
{
    const double min = MinLevel(vpp);
    if (level < min) {
        level = min;
        hints << QStringLiteral("Min. Level: ") + FormatNumber(min, u"0.0000");
    }
    const double max = MaxLevel(vpp, amOn);
    if (level > max) {
        level = max;
        hints << (amOn ? QStringLiteral("Am-Modulation is On. Max. Level: ")
                       : QStringLiteral("Max. Level: ")) +
                     FormatNumber(max, u"0.0000");
    }
    return level;
}

double OffsetLimit(std::uint8_t range)
{
    static constexpr double limits[] = {0.05, 0.5, 5.0};
    return limits[RangeIndex(range)];
}

double LevelPlusOffsetLimit(std::uint8_t range, bool vpp)
{
    static constexpr double vppLimits[] = {0.2, 2.0, 20.0};
    static constexpr double vrmsLimits[] = {0.07, 0.7, 7.07};
    return vpp ? vppLimits[RangeIndex(range)] : vrmsLimits[RangeIndex(range)];
}

QString OffsetLimitHint(std::uint8_t range)
{
    static const QString hints[] = {QStringLiteral("Max Offset in Range1 is 50mV"),
                                    QStringLiteral("Max Offset in Range2 is 500mV"),
                                    QStringLiteral("Max Offset in Range3 is 5.00V")};
    return hints[RangeIndex(range)];
}

QString LevelPlusOffsetHint(std::uint8_t range, bool vpp)
{
    return QStringLiteral(
               "2 X offset + output voltage is higher then the max. possible level Range%1: ")
               .arg(RangeIndex(range) + 1) +
           FormatNumber(LevelPlusOffsetLimit(range, vpp), u"0.00") + u'V';
}

bool ExceedsRange(double level, double offset, std::uint8_t range, bool vpp)
{
    return OffsetFactor(vpp) * offset + level > LevelPlusOffsetLimit(range, vpp) + kFitTolerance;
}

QString FrequencyToolTip(std::uint8_t bmSignal)
{
    switch (bmSignal) {
    case 0:
    case 1:
        return QStringLiteral("The maximum frequency range is 15MHz");
    case 2:
        return QStringLiteral("The maximum frequency range is 1MHz");
    case 3:
    case 4:
        return QStringLiteral("The maximum frequency range is 100kHz");
    case 5:
    case 6:
        return QStringLiteral("The maximum frequency is 10MHz (sampling rate 40MHz)");
    default:
        return QStringLiteral("The frequency can not be varied in noise mode");
    }
}

QString LevelToolTip(bool vpp)
{
    const QString unit = vpp ? QStringLiteral(" Vpp") : QStringLiteral(" Vrms");
    return QStringLiteral("Level range is from ") + FormatNumber(MinLevel(vpp), u"0.000") + unit +
           QStringLiteral(" to ") + FormatNumber(MaxLevel(vpp, false), u"0.00") + unit +
           QStringLiteral(" (incl. 2X offset)");
}

QString OffsetToolTip(std::uint8_t range, bool vpp)
{
    static const QString heads[] = {QStringLiteral("Max offset in range1 is 50mV (level <= "),
                                    QStringLiteral("Max offset in range2 is 500mV (level <= "),
                                    QStringLiteral("Max offset in range3 is 5.00V (level <= ")};
    return heads[RangeIndex(range)] + FormatNumber(LevelPlusOffsetLimit(range, vpp), u"0.00") +
           (vpp ? QStringLiteral(" Vpp)") : QStringLiteral(" Vrms)"));
}

LevelRulesResult LevelRules(InstrumentSettings& s)
{
    LevelRulesResult r;
    r.unitLabel = s.tmVPP ? QStringLiteral("VPP") : QStringLiteral("RMS");
    r.levelToolTip = LevelToolTip(s.tmVPP);
    s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
    const std::uint8_t range = s.bmBereich;

    // The signed offset: a negative offset never lowers the level here.
    const double offsetLimit = OffsetLimit(range);
    if (s.mOffset > offsetLimit) {
        s.mOffset = offsetLimit;
        r.hints << OffsetLimitHint(range);
    }
    if (ExceedsRange(s.mAmp, s.mOffset, range, s.tmVPP)) {
        const double limit = LevelPlusOffsetLimit(range, s.tmVPP);
        if (s.tmVPP) {
            s.mAmp = CutTowardZero(limit - 2.0 * s.mOffset, kLevelDecimals);
        } else {
            // The level gives way to the offset as far as the offset needs. Where that would
            // take it below the minimum or out of its range, whose lower limits the offset
            // could not meet either, the level stays and the offset gives way.
            const double level = CutTowardZero(limit - kSqrt2 * s.mOffset, kLevelDecimals);
            if (level >= MinLevel(false) && LevelRange(level, false) == range) {
                s.mAmp = level;
            } else {
                s.mOffset =
                    std::max(0.0, CutTowardZero((limit - s.mAmp) / kSqrt2, OffsetDecimals(range)));
            }
        }
        r.hints << LevelPlusOffsetHint(range, s.tmVPP);
        s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
    }
    r.offsetToolTip = OffsetToolTip(s.bmBereich, s.tmVPP);
    return r;
}

OffsetRulesResult OffsetRules(InstrumentSettings& s)
{
    OffsetRulesResult r;
    const bool negative = s.mOffset < 0.0;
    double offset = std::fabs(s.mOffset);
    const std::uint8_t range = s.bmBereich;
    const double limit = OffsetLimit(range);
    if (offset > limit) {
        offset = limit;
        r.hints << OffsetLimitHint(range);
    }
    if (ExceedsRange(s.mAmp, offset, range, s.tmVPP)) {
        const double levelLimit = LevelPlusOffsetLimit(range, s.tmVPP);
        // Cut, not rounded, at the precision the offset is kept with: rounding up would
        // bring the pair back above the limit.
        offset = std::max(0.0, CutTowardZero((levelLimit - s.mAmp) / OffsetFactor(s.tmVPP),
                                             OffsetDecimals(range)));
        r.hints << LevelPlusOffsetHint(range, s.tmVPP);
    }
    if (range != 1) {
        const double rounded =
            ParseLeadingNumber(FormatNumber(offset, range == 2 ? u"0.000" : u"0.00", u'.'))
                .value_or(offset);
        // Rounding up must not undo the fit: an offset kept from a lower range (0.035 in
        // range 3 at 7.0205 Vrms) is cut instead.
        offset = ExceedsRange(s.mAmp, rounded, range, s.tmVPP) &&
                         !ExceedsRange(s.mAmp, offset, range, s.tmVPP)
                     ? CutTowardZero(offset, OffsetDecimals(range))
                     : rounded;
    }
    if (s.tmOffset && s.bmAmpMod != 0) {
        s.tmOffset = false;
        r.hints << kAmOffsetHint;
    }
    r.offsetChecked = s.tmOffset;
    s.mOffset = negative ? -offset : offset;
    return r;
}
