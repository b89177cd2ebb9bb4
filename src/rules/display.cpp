// SPDX-License-Identifier: MIT
#include "rules/display.h"

#include "core/numbers.h"

// The decimals grow with the unit, four for Hz, seven for kHz and ten for MHz, so the last digit
// stands for 0.0001 Hz in each. The unit is chosen from the value before formatting: 1000 Hz is
// already kHz, and a value below 1 Hz stays in Hz.
FrequencyDisplay ShowInUnit(double hz, QChar separator)
{
    if (hz < 1000.0) {
        return {FormatNumber(hz, u"0.0000", separator), QStringLiteral("Hz"), 0};
    }
    if (hz < 1'000'000.0) {
        return {FormatNumber(hz / 1000.0, u"0.0000000", separator), QStringLiteral("kHz"), 1};
    }
    return {FormatNumber(hz / 1'000'000.0, u"0.0000000000", separator), QStringLiteral("MHz"), 2};
}

QString FrequencyText(double hz, QChar separator)
{
    const FrequencyDisplay d = ShowInUnit(hz, separator);
    return d.number + d.unit;
}

// Turns a number shown by ShowInUnit back into Hz: 2500 Hz shows as 2.5 with index 1, and 2.5 x
// 1000 is 2500. An index other than 1 or 2 counts as Hz. The two functions must keep the same
// order of units.
double UnitFactor(int unitIndex)
{
    switch (unitIndex) {
    case 1:
        return 1000.0;
    case 2:
        return 1'000'000.0;
    default:
        return 1.0;
    }
}

// Modes that are off leave out their values, so the list runs from 8 lines to 14 and a line has no
// fixed index.
QStringList OverviewLines(const InstrumentSettings& s, QChar sep)
{
    QStringList lines;
    if (s.bmWobbel == 0) {
        lines << QStringLiteral("Sweep: Off");
    } else {
        lines << (s.bmWobbel == 1 ? QStringLiteral("Sweep: Linear")
                                  : QStringLiteral("Sweep: Logarithmic"))
              << QStringLiteral("Sweep start freq: ") + FormatNumber(s.msWobbel, u"0.0000", sep)
              << QStringLiteral("Sweep stop freq: ") + FormatNumber(s.meWobbel, u"0.0000", sep)
              << QStringLiteral("Sweep time: ") + FormatNumber(s.mtWobbel, u"0.00", sep);
    }
    lines << QString();
    // Built ahead because both AM sources show it; with AM off it is left out.
    const QString depth =
        QStringLiteral("Modulation depth: ") + FormatNumber(s.bmAmDepth, u"0.0", sep);
    switch (s.bmAmpMod) {
    case 0:
        lines << QStringLiteral("Amplitude modulation: Off");
        break;
    case 1:
        lines << QStringLiteral("Amplitude modulation: External") << depth;
        break;
    default:
        lines << QStringLiteral("Amplitude modulation: Internal") << depth;
        break;
    }
    lines << QString();
    switch (s.bmFMod) {
    case 0:
        lines << QStringLiteral("FSK/PSK modulation: Off");
        break;
    case 1:
        lines << QStringLiteral("PSK modulation: On")
              << QStringLiteral("Phase0 : ") + FormatNumber(s.mPhasea, u"0.0", sep)
              << QStringLiteral("Phase1 : ") + FormatNumber(s.mPhaseb, u"0.0", sep);
        break;
    // FrequencyText picks the unit for each value, so a carrier of 900 Hz and a hop of 1500 Hz
    // show in Hz and kHz.
    default:
        lines << QStringLiteral("FSK modulation: On")
              << QStringLiteral("Carrier frequency: ") + FrequencyText(s.mcFreq, sep)
              << QStringLiteral("Hop frequency: ") + FrequencyText(s.mhFreq, sep);
        break;
    }
    lines << QString();
    lines << (s.tmIntRef ? QStringLiteral("Reference frequency: Internal")
                         : QStringLiteral("Reference frequency: External"));
    static const QStringList modes = {
        QStringLiteral("Mode: Free running"), QStringLiteral("Mode: Gated 1"),
        QStringLiteral("Mode: Gated 0"), QStringLiteral("Mode: Triggered positive slope")};
    // Codes 0 to 3 index the list; 4 and above take the last text, which keeps the index in
    // bounds.
    lines << (s.bmMode < modes.size() ? modes[s.bmMode]
                                      : QStringLiteral("Mode: Triggered negative slope"));
    return lines;
}

// CR LF stands between lines only, so the text does not end in one, and the empty strings become
// blank lines.
QString OverviewText(const InstrumentSettings& s, QChar separator)
{
    return OverviewLines(s, separator).join(QStringLiteral("\r\n"));
}

// The digits are not padded: 7 gives " 7" and 100 gives " 100".
QString AmDepthText(std::uint8_t depth)
{
    return u' ' + QString::number(depth);
}
