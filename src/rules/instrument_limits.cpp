// SPDX-License-Identifier: MIT
#include "instrument_limits.h"

#include "level_range.h"
#include "numbers.h"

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

// Largest value not above `value` for which the check passes, to guard against the last
// bit of floating-point rounding bringing the hint back on the next refresh.
double LowerUntilItFits(double value, const std::function<bool(double)>& fits)
{
    while (!fits(value) && value > 0.0) {
        value = std::nextafter(value, 0.0);
    }
    return value;
}

double TruncateTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::floor(value * scale + 1e-9) / scale;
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
    return OffsetFactor(vpp) * offset + level > LevelPlusOffsetLimit(range, vpp);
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
    r.offsetToolTip = OffsetToolTip(s.bmBereich, s.tmVPP);

    // The signed offset: a negative offset never lowers the level here.
    const double offsetLimit = OffsetLimit(s.bmBereich);
    if (s.mOffset > offsetLimit) {
        s.mOffset = offsetLimit;
        r.hints << OffsetLimitHint(s.bmBereich);
    }
    if (ExceedsRange(s.mAmp, s.mOffset, s.bmBereich, s.tmVPP)) {
        const double limit = LevelPlusOffsetLimit(s.bmBereich, s.tmVPP);
        if (s.tmVPP) {
            s.mAmp = limit - 2.0 * s.mOffset;
        } else {
            // The level gives way to the offset; where it would fall below the minimum
            // level, the offset gives way instead.
            const double minLevel = MinLevel(false);
            const std::uint8_t range = s.bmBereich;
            s.mAmp = limit - kSqrt2 * s.mOffset;
            if (s.mAmp < minLevel) {
                s.mAmp = minLevel;
                s.mOffset = LowerUntilItFits((limit - minLevel) / kSqrt2, [&](double offset) {
                    return !ExceedsRange(minLevel, offset, range, false);
                });
            } else {
                const double offset = s.mOffset;
                s.mAmp = LowerUntilItFits(s.mAmp, [&](double level) {
                    return !ExceedsRange(level, offset, range, false);
                });
            }
        }
        r.hints << LevelPlusOffsetHint(s.bmBereich, s.tmVPP);
    }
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
        if (s.tmVPP) {
            offset = (levelLimit - s.mAmp) / 2.0;
        } else {
            // Cut at the precision the offset is rounded to below, so that rounding cannot
            // bring it back above the limit.
            offset = (levelLimit - s.mAmp) / kSqrt2;
            if (range == 2) {
                offset = TruncateTo(offset, 3);
            } else if (range != 1) {
                offset = TruncateTo(offset, 2);
            }
            const double level = s.mAmp;
            offset = LowerUntilItFits(
                offset, [&](double o) { return !ExceedsRange(level, o, range, false); });
        }
        r.hints << LevelPlusOffsetHint(range, s.tmVPP);
    }
    if (range == 2) {
        offset = ParseLeadingNumber(FormatNumber(offset, u"0.000", u'.')).value_or(offset);
    } else if (range != 1) {
        offset = ParseLeadingNumber(FormatNumber(offset, u"0.00", u'.')).value_or(offset);
    }
    if (s.tmOffset && s.bmAmpMod != 0) {
        s.tmOffset = false;
        r.hints << kAmOffsetHint;
    }
    r.offsetChecked = s.tmOffset;
    s.mOffset = negative ? -offset : offset;
    return r;
}
