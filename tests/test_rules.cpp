// SPDX-License-Identifier: MIT
// The instrument's limits and rules, the key filter and the display texts, without a window:
// each limit exactly, just inside and just outside, in both level units and at the range
// boundaries.
#include "core/app_state.h"
#include "core/numbers.h"
#include "rules/display.h"
#include "rules/instrument_limits.h"
#include "rules/level_range.h"
#include "rules/numeric_entry.h"
#include "rules/sketch.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// Tells singleClamps() which function a row is for. The three share one signature, a value and a
// hint list in, the held value out, so one table serves them; ClampLevel also needs the unit and
// the AM state and has a table of its own.
enum class Clamp
{
    Frequency,
    SweepTime,
    Phase,
};
// The data tables keep their cells as Qt meta-types, so a type of the program's own must be
// declared before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Clamp)
Q_DECLARE_METATYPE(KeySet)
Q_DECLARE_METATYPE(InstrumentSettings)
using Lines = QList<QLineF>;

namespace {
// One text covers both ends of the frequency range. The hints are compared character by character,
// so these constants must change together with the texts in the rules.
const QString kFrequencyHint = QStringLiteral("Frequencyrange: 0.0001 to 15000000.0000");
const QString kPhaseHint = QStringLiteral("Phaseange: 0° to 359.9°");

// Joins the fixed head of the hint with the part that depends on range and unit, such as "Range2:
// 0.70V".
QString FitHint(const char* range)
{
    return QStringLiteral("2 X offset + output voltage is higher then the max. possible level ") +
           QLatin1String(range);
}

// The level rules after a level change run on into the offset rules; an offset change runs
// the offset rules alone, on the range the last level change left.
QStringList ApplyRules(InstrumentSettings& s, bool levelChanged, bool* offsetChecked = nullptr)
{
    // Collects the hints in the order the user would get them: those of the level rules first,
    // then those of the offset rules.
    QStringList hints;
    if (levelChanged) {
        hints << LevelRules(s).hints;
    } else {
        // LevelRules does not run on this path, so the range is worked out here from the level and
        // unit in the record. Without it bmBereich would still hold the default record's range,
        // whatever level the row set.
        s.bmBereich = LevelRange(s.mAmp, s.tmVPP);
    }
    const OffsetRulesResult r = OffsetRules(s);
    // The out parameter is optional, as the second pass in coupledRules() looks at the hints and
    // the record alone.
    if (offsetChecked != nullptr) {
        *offsetChecked = r.offsetChecked;
    }
    return hints << r.hints;
}
} // namespace

// Most rules here are plain functions of their arguments. What the tests share is the application
// state, from which the hint texts take the decimal separator; init() resets it so that the order
// of the tests does not matter.
class TestRules : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void singleClamps_data();
    void singleClamps();
    void amDepth_data();
    void amDepth();
    void levelClamps_data();
    void levelClamps();
    void hintsUseTheSeparator();
    void outsideRecordHeld();

    void levelRanges_data();
    void levelRanges();
    void rangeLimits_data();
    void rangeLimits();
    void exceedsRange_data();
    void exceedsRange();
    void coupledRules_data();
    void coupledRules();
    void levelRulesLabels();
    void toolTips();

    void keys_data();
    void keys();

    void frequencyUnits_data();
    void frequencyUnits();
    void overview_data();
    void overview();
    void overviewText();
    void sketches_data();
    void sketches();
};

void TestRules::init()
{
    // Runs before each test and each data row. hintsUseTheSeparator() sets the separator to a
    // comma; left in place, it would turn "0.20V" into "0,20V" in the hints that later tests
    // expect.
    ResetAppState();
}

void TestRules::singleClamps_data()
{
    QTest::addColumn<Clamp>("clamp");
    QTest::addColumn<double>("entered");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("hint"); // empty: none

    const QString minSweep = QStringLiteral("Minimum sweep time : 0.01 sec");
    const QString maxSweep = QStringLiteral("Maximun sweep time : 40 sec");
    // The fields stand in the order of the columns above, and the loop after the table streams
    // them in that order. A new field needs a change in all three places.
    const struct
    {
        const char* name;
        Clamp clamp;
        double entered;
        double stored;
        // Rows give {} for a value within the limits; the null string then stands for "no hint at
        // all" in singleClamps().
        QString hint;
    } rows[] = {
        {"frequency lowest", Clamp::Frequency, 0.0001, 0.0001, {}},
        {"frequency just below", Clamp::Frequency, 0.000099, 0.0001, kFrequencyHint},
        {"frequency 0", Clamp::Frequency, 0.0, 0.0001, kFrequencyHint},
        {"frequency negative", Clamp::Frequency, -5.0, 0.0001, kFrequencyHint},
        {"frequency highest", Clamp::Frequency, 15'000'000.0, 15'000'000.0, {}},
        {"frequency just above", Clamp::Frequency, 15'000'000.1, 15'000'000.0, kFrequencyHint},
        {"sweep time lowest", Clamp::SweepTime, 0.01, 0.01, {}},
        {"sweep time just below", Clamp::SweepTime, 0.0099, 0.01, minSweep},
        {"sweep time 0", Clamp::SweepTime, 0.0, 0.01, minSweep},
        {"sweep time highest", Clamp::SweepTime, 40.0, 40.0, {}},
        {"sweep time just above", Clamp::SweepTime, 40.001, 40.0, maxSweep},
        {"phase 0", Clamp::Phase, 0.0, 0.0, {}},
        {"phase just below 0", Clamp::Phase, -0.01, 0.0, kPhaseHint},
        {"phase highest", Clamp::Phase, 359.9, 359.9, {}},
        {"phase just above", Clamp::Phase, 359.91, 359.9, kPhaseHint},
        {"phase 400", Clamp::Phase, 400.0, 359.9, kPhaseHint},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.name) << r.clamp << r.entered << r.stored << r.hint;
    }
}

void TestRules::singleClamps()
{
    QFETCH(Clamp, clamp);
    QFETCH(double, entered);
    QFETCH(double, stored);
    QFETCH(QString, hint);
    QStringList hints;
    // A Clamp value added without a case below would leave this 0.0 in place and still be
    // compared.
    double got = 0.0;
    switch (clamp) {
    case Clamp::Frequency:
        got = ClampFrequency(entered, hints);
        break;
    case Clamp::SweepTime:
        got = ClampSweepTime(entered, hints);
        break;
    case Clamp::Phase:
        got = ClampPhase(entered, hints);
        break;
    }
    // QCOMPARE takes doubles as equal when they differ by about one part in 10^12, which is far
    // finer than the steps in the table. Against 0.0 it needs an exact zero, so a phase of -0.01
    // must really become 0.
    QCOMPARE(got, stored);
    // The whole list is compared: a value out of range must give its hint once, and a value on the
    // limit must give none.
    QCOMPARE(hints, hint.isEmpty() ? QStringList{} : QStringList{hint});
}

void TestRules::amDepth_data()
{
    QTest::addColumn<double>("entered");
    QTest::addColumn<int>("stored");
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("negative") << -3.0 << 0;
    // Halves go to the even neighbour: 50.5 becomes 50 and 51.5 becomes 52. Rounding halves up
    // would give 51 for the first, so these rows tell the two ways apart.
    QTest::newRow("0.5 to the even 0") << 0.5 << 0;
    QTest::newRow("50.5 to the even 50") << 50.5 << 50;
    QTest::newRow("51.5 to the even 52") << 51.5 << 52;
    QTest::newRow("99.5 to 100") << 99.5 << 100;
    QTest::newRow("100") << 100.0 << 100;
    QTest::newRow("100.4") << 100.4 << 100;
    QTest::newRow("150") << 150.0 << 100;
    // Every ordered comparison with a NaN is false, so limits tested by comparison alone can let
    // it through, and converting it to an integer is undefined. The rule has to give 0 for it.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestRules::amDepth()
{
    QFETCH(double, entered);
    QFETCH(int, stored);
    QCOMPARE(AmDepthFromEntry(entered), stored);
    // Shown with a blank in the place of a sign.
    QCOMPARE(AmDepthText(static_cast<std::uint8_t>(stored)), u' ' + QString::number(stored));
}

void TestRules::levelClamps_data()
{
    QTest::addColumn<double>("entered");
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<bool>("amOn");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("hint");

    // AM halves the maximum in either unit: 20 Vpp becomes 10 and 7.07 Vrms becomes 3.535. The
    // hint writes four decimals, hence 3.5350. The minimum is not halved, as the row with 0.02 Vpp
    // and AM on shows.
    const QString amMaxVpp = QStringLiteral("Am-Modulation is On. Max. Level: 10.0000");
    const QString amMaxVrms = QStringLiteral("Am-Modulation is On. Max. Level: 3.5350");
    // The Vrms limits are close to the Vpp ones divided by 2 x sqrt(2), the ratio for a sine: 20 /
    // 2.828 is 7.07. Rows with 0.02 and 20 Vrms would come out differently if the Vpp limits were
    // taken by mistake. The row with 25 Vpp under AM goes straight to 10 with the AM hint, without
    // the plain maximum's hint before it.
    const struct
    {
        const char* name;
        double entered;
        bool vpp;
        bool amOn;
        double stored;
        QString hint;
    } rows[] = {
        {"Vpp lowest", 0.02, true, false, 0.02, {}},
        {"Vpp just below", 0.0199, true, false, 0.02, QStringLiteral("Min. Level: 0.0200")},
        {"Vpp 0", 0.0, true, false, 0.02, QStringLiteral("Min. Level: 0.0200")},
        {"Vpp highest", 20.0, true, false, 20.0, {}},
        {"Vpp just above", 20.0001, true, false, 20.0, QStringLiteral("Max. Level: 20.0000")},
        {"Vpp AM on, highest", 10.0, true, true, 10.0, {}},
        {"Vpp AM on, just above", 10.0001, true, true, 10.0, amMaxVpp},
        {"Vpp AM on, 25", 25.0, true, true, 10.0, amMaxVpp},
        {"Vpp AM on, lowest kept", 0.02, true, true, 0.02, {}},
        {"Vrms lowest", 0.0071, false, false, 0.0071, {}},
        {"Vrms just below", 0.00709, false, false, 0.0071, QStringLiteral("Min. Level: 0.0071")},
        {"Vrms 0.02 is no Vpp minimum", 0.02, false, false, 0.02, {}},
        {"Vrms highest", 7.07, false, false, 7.07, {}},
        {"Vrms just above", 7.0701, false, false, 7.07, QStringLiteral("Max. Level: 7.0700")},
        {"Vrms 20 is beyond its maximum", 20.0, false, false, 7.07,
         QStringLiteral("Max. Level: 7.0700")},
        {"Vrms AM on, highest", 3.535, false, true, 3.535, {}},
        {"Vrms AM on, just above", 3.5351, false, true, 3.535, amMaxVrms},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.name) << r.entered << r.vpp << r.amOn << r.stored << r.hint;
    }
}

void TestRules::levelClamps()
{
    QFETCH(double, entered);
    QFETCH(bool, vpp);
    QFETCH(bool, amOn);
    QFETCH(double, stored);
    QFETCH(QString, hint);
    QStringList hints;
    // The unit and AM flags are neighbouring bools, so swapping them would still compile; the rows
    // where just one of them is set would then fail.
    QCOMPARE(ClampLevel(entered, vpp, amOn, hints), stored);
    QCOMPARE(hints, hint.isEmpty() ? QStringList{} : QStringList{hint});
}

void TestRules::hintsUseTheSeparator()
{
    // 44 is the character code of the comma. The hint functions get no separator as an argument
    // and read it from the application state.
    App().DecimalChar = 44;
    QStringList hints;
    // The returned values do not matter here. Each call appends to the same list, so the expected
    // hints stand in the order of the calls.
    ClampFrequency(0.0, hints);
    ClampSweepTime(0.0, hints);
    ClampLevel(0.0, false, false, hints);
    // 9 Vrms is above both the AM maximum of 3.535 and the plain one of 7.07; the AM hint is the
    // one given.
    ClampLevel(9.0, false, true, hints);
    QCOMPARE(hints, (QStringList{QStringLiteral("Frequencyrange: 0,0001 to 15000000,0000"),
                                 QStringLiteral("Minimum sweep time : 0,01 sec"),
                                 QStringLiteral("Min. Level: 0,0071"),
                                 QStringLiteral("Am-Modulation is On. Max. Level: 3,5350")}));
    // The hint about level plus offset keeps its point even with a comma set, so its range texts
    // are fixed.
    QCOMPARE(LevelPlusOffsetHint(2, false), FitHint("Range2: 0,70V"));
    // Only the level limit follows the separator: 20,00 Vpp has the comma, while the 5.00V of the
    // offset stays with its point.
    QCOMPARE(OffsetToolTip(3, true),
             QStringLiteral("Max offset in range3 is 5.00V (level <= 20,00 Vpp)"));
}

void TestRules::outsideRecordHeld()
{
    // Every field beyond its limits at once; the hints come in the order of the fields.
    InstrumentSettings s;
    // Four frequency fields are held to the same limits. Three of them are set outside, mFreq,
    // mcFreq and msWobbel, so three frequency hints are expected; mhFreq keeps its default of 1100
    // and adds none.
    s.mFreq = 0.0;
    s.mcFreq = 2e7;
    s.msWobbel = -1.0;
    s.mtWobbel = 50.0;
    s.mPhasea = -1.0;
    s.mPhaseb = 400.0;
    // The depth is brought down to 100 without a hint; none in the expected list speaks of it.
    s.bmAmDepth = 200;
    // Unknown codes are not clamped to the nearest known one but go back to the value of a default
    // record, also without a hint.
    s.bmSignal = 9;
    s.bmWobbel = 3;
    s.bmAmpMod = 3;
    s.bmFMod = 3;
    s.bmMode = 5;
    // 25 V shows the order of the steps: the AM code has to be settled before the level is held.
    // If the unknown code 3 counted as AM being on, the level would end at 10 instead of 20.
    s.mAmp = 25.0;
    QStringList hints;
    // The result does not tell whether something was changed: it is false here, but true for the
    // next record, although that one has its level lowered from 12 to 10.
    QVERIFY(!HoldToInstrumentLimits(s, hints));
    QCOMPARE(s.mFreq, 0.0001);
    QCOMPARE(s.mcFreq, 15'000'000.0);
    QCOMPARE(s.mhFreq, 1100.0);
    QCOMPARE(s.msWobbel, 0.0001);
    QCOMPARE(s.mtWobbel, 40.0);
    QCOMPARE(s.mPhasea, 0.0);
    QCOMPARE(s.mPhaseb, 359.9);
    QCOMPARE(s.bmAmDepth, 100);
    const InstrumentSettings defaults;
    QCOMPARE(s.bmSignal, defaults.bmSignal);
    QCOMPARE(s.bmWobbel, defaults.bmWobbel);
    QCOMPARE(s.bmAmpMod, defaults.bmAmpMod);
    QCOMPARE(s.bmFMod, defaults.bmFMod);
    QCOMPARE(s.bmMode, defaults.bmMode);
    QCOMPARE(s.mAmp, 20.0); // AM fell back to off: the full maximum
    QCOMPARE(hints, (QStringList{kFrequencyHint, kFrequencyHint, kFrequencyHint,
                                 QStringLiteral("Maximun sweep time : 40 sec"), kPhaseHint,
                                 kPhaseHint, QStringLiteral("Max. Level: 20.0000")}));

    // The last code of each list is known; AM on halves the level.
    InstrumentSettings last;
    // The named constants keep this record at the end of each list when a code is added. Such
    // codes must pass, and a level that has to be lowered does not turn the result to false.
    last.bmSignal = kLastWaveformCode;
    last.bmWobbel = kLastSweepCode;
    last.bmAmpMod = kLastAmCode;
    last.bmFMod = kLastKeyingCode;
    last.bmMode = kLastModeCode;
    last.mAmp = 12.0;
    hints.clear();
    QVERIFY(HoldToInstrumentLimits(last, hints));
    QCOMPARE(last.mAmp, 10.0);
    QCOMPARE(hints, QStringList{QStringLiteral("Am-Modulation is On. Max. Level: 10.0000")});

    // A default record has to lie within every limit, or new settings would start with hints. The
    // whole record is compared, so a change to a field not named here shows as well.
    InstrumentSettings inside;
    const InstrumentSettings before = inside;
    hints.clear();
    QVERIFY(HoldToInstrumentLimits(inside, hints));
    QCOMPARE(inside, before);
    QVERIFY(hints.isEmpty());
}

void TestRules::levelRanges_data()
{
    // Range 1 runs from 0.02 to 0.2 Vpp and range 2 from 0.21 to 2.0 Vpp, both ends included. What
    // falls in neither, on whichever side, is range 3.
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<int>("range");
    QTest::newRow("Vpp 0.02") << 0.02 << true << 1;
    QTest::newRow("Vpp 0.2") << 0.2 << true << 1;
    // The gap from above 0.2 to below 0.21 is not rounded to a neighbour but goes to range 3, the
    // one with the widest offset limit. coupledRules() relies on this where it takes 4 V at 0.205
    // Vpp.
    QTest::newRow("Vpp 0.2001: between the ranges") << 0.2001 << true << 3;
    QTest::newRow("Vpp 0.205") << 0.205 << true << 3;
    QTest::newRow("Vpp 0.2099") << 0.2099 << true << 3;
    QTest::newRow("Vpp 0.21") << 0.21 << true << 2;
    QTest::newRow("Vpp 2.0") << 2.0 << true << 2;
    QTest::newRow("Vpp 2.0001") << 2.0001 << true << 3;
    QTest::newRow("Vpp 20") << 20.0 << true << 3;
    // A level below the minimum gives range 3, not range 1. It matters for callers that ask for
    // the range before the level is clamped.
    QTest::newRow("Vpp below the minimum") << 0.0199 << true << 3;
    QTest::newRow("Vrms 0.0071") << 0.0071 << false << 1;
    QTest::newRow("Vrms 0.07") << 0.07 << false << 1;
    QTest::newRow("Vrms 0.0705: between the ranges") << 0.0705 << false << 3;
    QTest::newRow("Vrms 0.071") << 0.071 << false << 2;
    QTest::newRow("Vrms 0.7") << 0.7 << false << 2;
    QTest::newRow("Vrms 0.7001") << 0.7001 << false << 3;
    // The same number lies in different ranges in the two units: 0.2 ends range 1 in Vpp, but
    // range 1 in Vrms already ends at 0.07.
    QTest::newRow("Vrms 0.2 is range 2, not 1") << 0.2 << false << 2;
    QTest::newRow("Vrms below the minimum") << 0.007 << false << 3;
}

void TestRules::levelRanges()
{
    QFETCH(double, level);
    QFETCH(bool, vpp);
    QFETCH(int, range);
    QCOMPARE(LevelRange(level, vpp), range);
}

void TestRules::rangeLimits_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<bool>("vpp");
    // The offset limit is the same in both units, 0.05, 0.5 or 5 V, while the limit for level plus
    // offset depends on the unit. At the offset limit in Vpp, twice the offset takes up half of
    // the range: 2 x 0.5 of 2.0.
    QTest::addColumn<double>("offsetLimit");
    QTest::addColumn<double>("fitLimit");
    QTest::addColumn<double>("preset");
    QTest::addColumn<QString>("offsetHint");
    QTest::addColumn<QString>("fitHint");
    const QString r1 = QStringLiteral("Max Offset in Range1 is 50mV");
    const QString r2 = QStringLiteral("Max Offset in Range2 is 500mV");
    const QString r3 = QStringLiteral("Max Offset in Range3 is 5.00V");
    QTest::newRow("Vpp 1") << 1 << true << 0.05 << 0.2 << 0.02 << r1 << FitHint("Range1: 0.20V");
    QTest::newRow("Vpp 2") << 2 << true << 0.5 << 2.0 << 0.21 << r2 << FitHint("Range2: 2.00V");
    QTest::newRow("Vpp 3") << 3 << true << 5.0 << 20.0 << 2.01 << r3 << FitHint("Range3: 20.00V");
    QTest::newRow("Vrms 1") << 1 << false << 0.05 << 0.07 << 0.0071 << r1
                            << FitHint("Range1: 0.07V");
    QTest::newRow("Vrms 2") << 2 << false << 0.5 << 0.7 << 0.071 << r2 << FitHint("Range2: 0.70V");
    QTest::newRow("Vrms 3") << 3 << false << 5.0 << 7.07 << 0.71 << r3 << FitHint("Range3: 7.07V");
    // Codes outside 1 to 3 get the limits, the preset and the texts of range 3, and the hint names
    // range 3 too.
    QTest::newRow("range 0 as 3") << 0 << true << 5.0 << 20.0 << 2.01 << r3
                                  << FitHint("Range3: 20.00V");
    QTest::newRow("range 4 as 3") << 4 << false << 5.0 << 7.07 << 0.71 << r3
                                  << FitHint("Range3: 7.07V");
}

void TestRules::rangeLimits()
{
    QFETCH(int, range);
    QFETCH(bool, vpp);
    QFETCH(double, offsetLimit);
    QFETCH(double, fitLimit);
    QFETCH(double, preset);
    QFETCH(QString, offsetHint);
    QFETCH(QString, fitHint);
    const auto r = static_cast<std::uint8_t>(range);
    QCOMPARE(OffsetLimit(r), offsetLimit);
    QCOMPARE(LevelPlusOffsetLimit(r, vpp), fitLimit);
    QCOMPARE(RangePresetLevel(r, vpp), preset);
    QCOMPARE(OffsetLimitHint(r), offsetHint);
    QCOMPARE(LevelPlusOffsetHint(r, vpp), fitHint);
    // Codes 0 and 4 are left out because their preset is that of range 3, so LevelRange gives 3
    // and not the code passed in.
    if (range >= 1 && range <= 3) {
        QCOMPARE(LevelRange(preset, vpp), r); // the preset selects its own range
    }
}

void TestRules::exceedsRange_data()
{
    // In Vpp the sum is the level plus twice the offset, in Vrms the level plus sqrt(2) times the
    // offset. It exceeds the range when it is above the limit; a sum equal to the limit still
    // fits.
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("range");
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<bool>("exceeds");
    // 1.0 + 2 x 0.5 is exactly the 2.0 of range 2. The next row makes it 2.0002 and has to fail.
    QTest::newRow("Vpp 2 x 0.5 + 1 is 2: fits") << 1.0 << 0.5 << 2 << true << false;
    QTest::newRow("Vpp just over 2") << 1.0 << 0.5001 << 2 << true << true;
    QTest::newRow("Vpp 2 x 0.05 + 0.1 is 0.2: fits") << 0.1 << 0.05 << 1 << true << false;
    // The sign counts: 0.15 - 0.1 is 0.05, which fits, although the magnitudes would add up to
    // 0.25. coupledRules() has the same pair and expects the offset to give way, so a negative
    // offset is handled by the rules themselves and not by this function.
    QTest::newRow("Vpp negative offset counts signed") << 0.15 << -0.05 << 1 << true << false;
    QTest::newRow("Vpp 20 with nothing") << 20.0 << 0.0 << 3 << true << false;
    // The sum is 20.000002, so any tolerance in the comparison must stay below two millionths of a
    // volt.
    QTest::newRow("Vpp 20 with a micro-volt") << 20.0 << 1e-6 << 3 << true << true;
    // 0.6 + 1.41421 x 0.0707 is 0.69998 and fits; with 0.0708 in the next row it is 0.70013 and
    // does not.
    QTest::newRow("Vrms just inside 0.7") << 0.6 << 0.0707 << 2 << false << false;
    QTest::newRow("Vrms just over 0.7") << 0.6 << 0.0708 << 2 << false << true;
    QTest::newRow("Vrms 7.07") << 7.07 << 0.0 << 3 << false << false;
    QTest::newRow("Vrms over 7.07") << 7.0701 << 0.0 << 3 << false << true;
    // 0.05 + 1.414 x 0.014 is 0.0698, within the 0.07 of range 1. With a factor of 2 it would be
    // 0.078 and exceed it.
    QTest::newRow("Vrms checked with the square root of 2, not 2")
        << 0.05 << 0.014 << 1 << false << false;
}

void TestRules::exceedsRange()
{
    QFETCH(double, level);
    QFETCH(double, offset);
    QFETCH(int, range);
    QFETCH(bool, vpp);
    QFETCH(bool, exceeds);
    QCOMPARE(ExceedsRange(level, offset, static_cast<std::uint8_t>(range), vpp), exceeds);
}

void TestRules::coupledRules_data()
{
    // Rows differ in which value gives way when the pair does not fit. After a level change with a
    // positive offset it is the level: 0.15 Vpp at 0.05 V becomes 0.2 - 2 x 0.05 = 0.1. With a
    // negative offset, or after an offset change, it is the offset: -0.05 V at 0.15 Vpp becomes
    // -(0.2 - 0.15) / 2 = -0.025.
    QTest::addColumn<bool>("vpp");
    QTest::addColumn<int>("am");
    // The limits apply whether or not the offset is switched on: most rows have it off and still
    // see their values corrected. The switch matters for the AM rows at the end of the table.
    QTest::addColumn<bool>("offsetOn");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("levelChanged"); // else the offset changed
    // A level that gives way is cut to four decimals, not rounded. For 7.07 Vrms at 0.01 V the
    // room is 7.07 - 0.014142 = 7.055858; rounding would give 7.0559, which is over the limit
    // again, so 7.0558 is kept.
    QTest::addColumn<double>("levelAfter");
    // The offset is rounded to two decimals in range 3 and three in range 2, and left as it is in
    // range 1. Where rounding up would break the fit it is cut instead: at 7.0205 Vrms there is
    // room for 0.035002 V, so 0.035 fits but 0.04 does not, and 0.03 is stored without a hint.
    QTest::addColumn<double>("offsetAfter");
    // The range expected once the rules have run.
    QTest::addColumn<int>("range");
    QTest::addColumn<QStringList>("hints");

    // Holding the offset to its range and fitting the pair are separate steps with a hint each, in
    // that order. 4 V at 0.2 Vpp is first held to 0.05 V and then the level drops to 0.1, which
    // gives both hints; 0.7 V at 1 Vpp is held to 0.5 V, which fits, and gives just the first.
    const QString max1 = QStringLiteral("Max Offset in Range1 is 50mV");
    const QString max2 = QStringLiteral("Max Offset in Range2 is 500mV");
    const QString fit1 = FitHint("Range1: 0.20V");
    // For 0.6 Vrms with 0.3 V entered, the offset has room for 0.1 / 1.41421 = 0.0707 V. Range 2
    // keeps three decimals and 0.071 would be over, so 0.07 is left. Had the level changed, it
    // would drop to 0.7 - 0.42426, cut to 0.2757.
    const QString fitVrms2 = FitHint("Range2: 0.70V");
    // When not even the held offset leaves room for a level, the offset goes to 0 and the level
    // stays: at 0.07 Vrms, 0.05 V would take up 0.0707 of the 0.07 there is. With AM on, the
    // offset is switched off but its value of 0.3 V stays in the record, and the hint appears when
    // it had been on.
    const struct
    {
        const char* name;
        bool vpp;
        int am;
        bool offsetOn;
        double level, offset;
        bool levelChanged;
        double levelAfter, offsetAfter;
        int range;
        QStringList hints;
    } rows[] = {
        {"0.205 Vpp is range 3: 4 V taken", true, 0, false, 0.205, 4.0, false, 0.205, 4.0, 3, {}},
        {"+0.05 at 0.15 Vpp: the level gives way",
         true,
         0,
         false,
         0.15,
         0.05,
         true,
         0.1,
         0.05,
         1,
         {fit1}},
        {"-0.05 at 0.15 Vpp: the offset gives way",
         true,
         0,
         false,
         0.15,
         -0.05,
         true,
         0.15,
         -0.025,
         1,
         {fit1}},
        {"2 x 0.5 + 1 Vpp fits exactly", true, 0, false, 1.0, 0.5, true, 1.0, 0.5, 2, {}},
        {"0.7 V at 1 Vpp: held to 0.5, which fits",
         true,
         0,
         false,
         1.0,
         0.7,
         false,
         1.0,
         0.5,
         2,
         {max2}},
        {"-1.234 V at 19 Vpp",
         true,
         0,
         false,
         19.0,
         -1.234,
         false,
         19.0,
         -0.5,
         3,
         {FitHint("Range3: 20.00V")}},
        {"-0.1 V at 0.1 Vpp: the limit fits exactly",
         true,
         0,
         false,
         0.1,
         -0.1,
         false,
         0.1,
         -0.05,
         1,
         {max1}},
        {"4 V at 0.2 Vpp: held to 50 mV, then the level gives way",
         true,
         0,
         false,
         0.2,
         4.0,
         true,
         0.1,
         0.05,
         1,
         {max1, fit1}},
        {"-0.7 V at 1 Vpp: the level rules leave a negative offset",
         true,
         0,
         false,
         1.0,
         -0.7,
         true,
         1.0,
         -0.5,
         2,
         {max2}},
        {"0.035 V at 7.0205 Vrms: cut to 0.03, as 0.04 would not fit",
         false,
         0,
         false,
         7.0205,
         0.035,
         false,
         7.0205,
         0.03,
         3,
         {}},
        {"range 1 keeps four decimals and more",
         true,
         0,
         false,
         0.1,
         0.01234,
         false,
         0.1,
         0.01234,
         1,
         {}},
        {"range 2 rounds to three decimals", true, 0, false, 1.0, 0.1235, false, 1.0, 0.124, 2, {}},
        {"range 3 rounds to two decimals", true, 0, false, 5.0, -1.235, false, 5.0, -1.24, 3, {}},
        {"0.3 V at 0.6 Vrms: the offset gives way",
         false,
         0,
         false,
         0.6,
         0.3,
         false,
         0.6,
         0.07,
         2,
         {fitVrms2}},
        {"0.6 Vrms at 0.3 V: the level gives way",
         false,
         0,
         false,
         0.6,
         0.3,
         true,
         0.2757,
         0.3,
         2,
         {fitVrms2}},
        {"7.07 Vrms at 0.01 V: cut to the four decimals it is sent with",
         false,
         0,
         false,
         7.07,
         0.01,
         true,
         7.0558,
         0.01,
         3,
         {FitHint("Range3: 7.07V")}},
        {"0.07 Vrms at 0.4 V: no room, the offset goes",
         false,
         0,
         false,
         0.07,
         0.4,
         true,
         0.07,
         0.0,
         1,
         {max1, FitHint("Range1: 0.07V")}},
        {"AM on switches the offset off",
         true,
         2,
         true,
         1.0,
         0.3,
         false,
         1.0,
         0.3,
         2,
         {kAmOffsetHint}},
        {"AM external too", true, 1, true, 1.0, 0.3, true, 1.0, 0.3, 2, {kAmOffsetHint}},
        {"AM on with the offset off: no hint", true, 2, false, 1.0, 0.3, false, 1.0, 0.3, 2, {}},
        {"AM off keeps the offset on", true, 0, true, 1.0, 0.3, false, 1.0, 0.3, 2, {}},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.name) << r.vpp << r.am << r.offsetOn << r.level << r.offset
                              << r.levelChanged << r.levelAfter << r.offsetAfter << r.range
                              << r.hints;
    }
}

void TestRules::coupledRules()
{
    QFETCH(bool, vpp);
    QFETCH(int, am);
    QFETCH(bool, offsetOn);
    QFETCH(double, level);
    QFETCH(double, offset);
    QFETCH(bool, levelChanged);
    QFETCH(double, levelAfter);
    QFETCH(double, offsetAfter);
    QFETCH(int, range);
    QFETCH(QStringList, hints);
    InstrumentSettings s;
    s.tmVPP = vpp;
    s.bmAmpMod = static_cast<std::uint8_t>(am);
    s.tmOffset = offsetOn;
    s.mAmp = level;
    s.mOffset = offset;
    bool checked = false;
    // The hints must match in number and order, so a rule that speaks twice about one correction
    // fails here.
    QCOMPARE(ApplyRules(s, levelChanged, &checked), hints);
    QCOMPARE(s.mAmp, levelAfter);
    QCOMPARE(s.mOffset, offsetAfter);
    QCOMPARE(s.bmBereich, range);
    // Both the returned flag and the record must say the same: the offset stays on when it was on
    // and AM is off. Any AM code other than 0 switches it off.
    QCOMPARE(checked, offsetOn && am == 0);
    QCOMPARE(s.tmOffset, offsetOn && am == 0);
    // The pair the rules leave passes them: the next refresh changes nothing and says nothing.
    const InstrumentSettings after = s;
    // The second pass runs as a level change whatever the row did, so the level rules must also
    // accept what an offset change left. A value rounded to just over the limit would be corrected
    // again here, and the settings would creep at each refresh. The AM hint must not come back
    // either, as the offset is off by now.
    QCOMPARE(ApplyRules(s, true), QStringList{});
    QCOMPARE(s, after);
}

void TestRules::levelRulesLabels()
{
    InstrumentSettings s;
    s.tmVPP = false;
    // 0.6 Vrms is in range 2, so the offset tool tip must name range 2 with the Vrms limit of
    // 0.70.
    s.mAmp = 0.6;
    const LevelRulesResult vrms = LevelRules(s);
    QCOMPARE(vrms.unitLabel, QStringLiteral("RMS"));
    QCOMPARE(vrms.levelToolTip,
             QStringLiteral("Level range is from 0.007 Vrms to 7.07 Vrms (incl. 2X offset)"));
    QCOMPARE(vrms.offsetToolTip,
             QStringLiteral("Max offset in range2 is 500mV (level <= 0.70 Vrms)"));

    // The level gives way to the offset by exactly what the pair is over.
    s = InstrumentSettings{};
    // 2.0 + 2 x 0.05 is 2.1, which is 0.1 over range 2, so the level becomes 1.9. LevelRules does
    // this on its own, without OffsetRules being called. The unit is left at its default, which
    // the label shows to be Vpp.
    s.mAmp = 2.0;
    s.mOffset = 0.05;
    const LevelRulesResult vpp = LevelRules(s);
    QCOMPARE(vpp.unitLabel, QStringLiteral("VPP"));
    QCOMPARE(vpp.levelToolTip,
             QStringLiteral("Level range is from 0.020 Vpp to 20.00 Vpp (incl. 2X offset)"));
    QCOMPARE(s.mAmp, 1.9);
    QCOMPARE(vpp.offsetToolTip,
             QStringLiteral("Max offset in range2 is 500mV (level <= 2.00 Vpp)"));
}

void TestRules::toolTips()
{
    const QString kinds[] = {
        QStringLiteral("The maximum frequency range is 15MHz"),
        QStringLiteral("The maximum frequency range is 1MHz"),
        QStringLiteral("The maximum frequency range is 100kHz"),
        QStringLiteral("The maximum frequency is 10MHz (sampling rate 40MHz)"),
        QStringLiteral("The frequency can not be varied in noise mode"),
    };
    // Gives for each signal code from 0 to 9 the index of its text above: codes 0 and 1 share the
    // first, code 2 has the second to itself. Code 9 gets the noise text, as does 255 below, so
    // unknown codes end up there.
    const int kindOf[] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 4};
    for (int signal = 0; signal <= 9; ++signal) {
        QCOMPARE(FrequencyToolTip(static_cast<std::uint8_t>(signal)), kinds[kindOf[signal]]);
    }
    QCOMPARE(FrequencyToolTip(255), kinds[4]);
    QCOMPARE(OffsetToolTip(1, true),
             QStringLiteral("Max offset in range1 is 50mV (level <= 0.20 Vpp)"));
    QCOMPARE(OffsetToolTip(1, false),
             QStringLiteral("Max offset in range1 is 50mV (level <= 0.07 Vrms)"));
    QCOMPARE(OffsetToolTip(3, false),
             QStringLiteral("Max offset in range3 is 5.00V (level <= 7.07 Vrms)"));
    // Range 0 is described as range 3, in step with the limits that rangeLimits() checks for it.
    QCOMPARE(OffsetToolTip(0, true),
             QStringLiteral("Max offset in range3 is 5.00V (level <= 20.00 Vpp)"));
}

void TestRules::keys_data()
{
    QTest::addColumn<KeySet>("set");
    QTest::addColumn<QChar>("typed");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("kept"); // empty: discarded

    const QChar point(u'.');
    const QChar comma(u',');
    // Backspace is kept by the filter and handed back as a character; were it discarded, the user
    // could not correct an entry.
    const QString backspace{QChar(kBackspace)};
    // Set A takes digits, slash, E, the separator and Backspace, but no sign; set B takes the
    // signs as well; set C takes digits and Backspace alone. Some refused keys are next to an
    // accepted one in the character table, such as the colon after 9 and the asterisk before plus,
    // and catch a bound that is one off.
    const struct
    {
        const char* name;
        KeySet set;
        char16_t typed;
        // A typed point or comma gives this separator, whichever of the two was pressed. Set C
        // takes neither, not even the one in use.
        QChar separator;
        QString kept;
    } rows[] = {
        {"A 0", KeySet::A, u'0', point, QStringLiteral("0")},
        {"A 9", KeySet::A, u'9', point, QStringLiteral("9")},
        {"A point", KeySet::A, u'.', point, QStringLiteral(".")},
        {"A comma types the point", KeySet::A, u',', point, QStringLiteral(".")},
        {"A point types the comma", KeySet::A, u'.', comma, QStringLiteral(",")},
        {"A comma in a comma locale", KeySet::A, u',', comma, QStringLiteral(",")},
        {"A slash", KeySet::A, u'/', point, QStringLiteral("/")},
        {"A e upper-cased", KeySet::A, u'e', point, QStringLiteral("E")},
        {"A E", KeySet::A, u'E', point, QStringLiteral("E")},
        {"A Backspace", KeySet::A, kBackspace, point, backspace},
        {"A minus", KeySet::A, u'-', point, {}},
        {"A plus", KeySet::A, u'+', point, {}},
        {"A colon after the digits", KeySet::A, u':', point, {}},
        {"A blank", KeySet::A, u' ', point, {}},
        {"A other letter", KeySet::A, u'x', point, {}},
        {"A d", KeySet::A, u'd', point, {}},
        {"A Enter", KeySet::A, kEnter, point, {}},
        {"A tab", KeySet::A, u'\t', point, {}},
        {"B plus", KeySet::B, u'+', point, QStringLiteral("+")},
        {"B minus", KeySet::B, u'-', point, QStringLiteral("-")},
        {"B comma types the point", KeySet::B, u',', point, QStringLiteral(".")},
        {"B point types the comma", KeySet::B, u'.', comma, QStringLiteral(",")},
        {"B e", KeySet::B, u'e', point, QStringLiteral("E")},
        {"B asterisk before plus", KeySet::B, u'*', point, {}},
        {"B blank", KeySet::B, u' ', point, {}},
        {"B letter", KeySet::B, u'q', point, {}},
        {"C digit", KeySet::C, u'5', point, QStringLiteral("5")},
        {"C Backspace", KeySet::C, kBackspace, point, backspace},
        {"C point", KeySet::C, u'.', point, {}},
        {"C comma in a comma locale", KeySet::C, u',', comma, {}},
        {"C minus", KeySet::C, u'-', point, {}},
        {"C e", KeySet::C, u'e', point, {}},
        {"C E", KeySet::C, u'E', point, {}},
        {"C slash", KeySet::C, u'/', point, {}},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.name) << r.set << QChar(r.typed) << r.separator << r.kept;
    }
}

void TestRules::keys()
{
    QFETCH(KeySet, set);
    QFETCH(QChar, typed);
    QFETCH(QChar, separator);
    QFETCH(QString, kept);
    const std::optional<QChar> got = FilterKey(typed, set, separator);
    // A discarded key comes back as an empty optional and is compared as an empty string, so that
    // one column covers both outcomes.
    QCOMPARE(got ? QString(*got) : QString(), kept);
}

void TestRules::frequencyUnits_data()
{
    // The number has 4 decimals in Hz, 7 in kHz and 10 in MHz, so that its last digit is worth
    // 0.0001 Hz in each unit.
    QTest::addColumn<double>("hz");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("index");
    QTest::newRow("lowest") << 0.0001 << QChar(u'.') << "0.0001"
                            << "Hz" << 0;
    QTest::newRow("999.5 Hz") << 999.5 << QChar(u'.') << "999.5000"
                              << "Hz" << 0;
    // The unit is picked from the value before rounding: 999.99996 is below 1000 and stays in Hz,
    // though four decimals make it 1000.0000. The kHz row close to 1 MHz does the same.
    QTest::newRow("rounded up, still Hz") << 999.99996 << QChar(u'.') << "1000.0000"
                                          << "Hz" << 0;
    QTest::newRow("1000 Hz") << 1000.0 << QChar(u'.') << "1.0000000"
                             << "kHz" << 1;
    QTest::newRow("comma") << 1500.0 << QChar(u',') << "1,5000000"
                           << "kHz" << 1;
    QTest::newRow("rounded up, still kHz") << 999999.99999 << QChar(u'.') << "1000.0000000"
                                           << "kHz" << 1;
    QTest::newRow("1 MHz") << 1e6 << QChar(u'.') << "1.0000000000"
                           << "MHz" << 2;
    QTest::newRow("highest") << 15e6 << QChar(u'.') << "15.0000000000"
                             << "MHz" << 2;
}

void TestRules::frequencyUnits()
{
    QFETCH(double, hz);
    QFETCH(QChar, separator);
    QFETCH(QString, number);
    QFETCH(QString, unit);
    QFETCH(int, index);
    const FrequencyDisplay d = ShowInUnit(hz, separator);
    QCOMPARE(d.number, number);
    QCOMPARE(d.unit, unit);
    QCOMPARE(d.unitIndex, index);
    QCOMPARE(FrequencyText(hz, separator), number + unit);
    // The number shown, read in the unit option selected with it, is the frequency again.
    const double typed = ParseUserNumber(d.number, separator) * UnitFactor(d.unitIndex);
    // The tolerance is relative because the values span eleven decades. It must allow for the
    // rounding on display: 999.99996 reads back as 1000, which is off by 4 parts in 10^8, under
    // the 1 in 10^7 allowed.
    QVERIFY2(std::fabs(typed - hz) <= 1e-7 * hz, qPrintable(QString::number(typed)));
}

void TestRules::overview_data()
{
    QTest::addColumn<InstrumentSettings>("record");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("lines");

    const InstrumentSettings defaults;
    // Gives a copy of the default record with one change applied, so a row names just the fields
    // it is about and the other lines show the defaults.
    const auto with = [&](const std::function<void(InstrumentSettings&)>& change) {
        InstrumentSettings s = defaults;
        change(s);
        return s;
    };
    // The default groups, each replaced where a row changes it.
    const auto lines = [](QStringList sweep, QStringList am, QStringList keying, QString ref,
                          QString mode) {
        // An empty line stands between the groups, but none between reference and mode. The lists
        // are passed by value, so appending to sweep does not alter the caller's list.
        return sweep << QString() << am << QString() << keying << QString() << ref << mode;
    };
    const QStringList sweepOff{QStringLiteral("Sweep: Off")};
    const QStringList amOff{QStringLiteral("Amplitude modulation: Off")};
    const QStringList keyingOff{QStringLiteral("FSK/PSK modulation: Off")};
    const QString internal = QStringLiteral("Reference frequency: Internal");
    const QString freeRunning = QStringLiteral("Mode: Free running");
    const QChar point(u'.');

    QTest::newRow("defaults") << defaults << point
                              << lines(sweepOff, amOff, keyingOff, internal, freeRunning);
    // The default sweep values: frequencies in plain Hz with four decimals, the time with two.
    // They are listed when a sweep is on and left out when it is off.
    const QStringList sweepValues{QStringLiteral("Sweep start freq: 1000.0000"),
                                  QStringLiteral("Sweep stop freq: 50000.0000"),
                                  QStringLiteral("Sweep time: 1.00")};
    QTest::newRow("linear sweep") << with([](InstrumentSettings& s) { s.bmWobbel = 1; }) << point
                                  << lines(QStringList{QStringLiteral("Sweep: Linear")}
                                               << sweepValues,
                                           amOff, keyingOff, internal, freeRunning);
    QTest::newRow("any other sweep is logarithmic, comma")
        << with([](InstrumentSettings& s) {
               // The display has no text for unknown codes: whatever is neither 0 nor 1 counts as
               // logarithmic. The record is shown as it stands, without being held to the limits
               // first.
               s.bmWobbel = 7;
               s.mtWobbel = 0.5;
           })
        << QChar(u',')
        << lines(
               {QStringLiteral("Sweep: Logarithmic"), QStringLiteral("Sweep start freq: 1000,0000"),
                QStringLiteral("Sweep stop freq: 50000,0000"), QStringLiteral("Sweep time: 0,50")},
               amOff, keyingOff, internal, freeRunning);
    QTest::newRow("AM external") << with([](InstrumentSettings& s) { s.bmAmpMod = 1; }) << point
                                 << lines(sweepOff,
                                          {QStringLiteral("Amplitude modulation: External"),
                                           QStringLiteral("Modulation depth: 50.0")},
                                          keyingOff, internal, freeRunning);
    QTest::newRow("any other AM is internal")
        << with([](InstrumentSettings& s) {
               // AM follows the same pattern: 0 is off, 1 is external, and other codes are shown
               // as internal. The depth is written with one decimal although it is stored as a
               // whole number.
               s.bmAmpMod = 5;
               s.bmAmDepth = 100;
           })
        << point
        << lines(sweepOff,
                 {QStringLiteral("Amplitude modulation: Internal"),
                  QStringLiteral("Modulation depth: 100.0")},
                 keyingOff, internal, freeRunning);
    QTest::newRow("PSK") << with([](InstrumentSettings& s) {
        // Keying code 1 lists the two phases and code 2 in the next row the two frequencies.
        // Phase0 keeps its default of 90.0, which shows that the two phases are not mixed up.
        s.bmFMod = 1;
        s.mPhaseb = 359.9;
    }) << point
                         << lines(sweepOff, amOff,
                                  {QStringLiteral("PSK modulation: On"),
                                   QStringLiteral("Phase0 : 90.0"),
                                   QStringLiteral("Phase1 : 359.9")},
                                  internal, freeRunning);
    QTest::newRow("FSK: each frequency in its unit")
        << with([](InstrumentSettings& s) {
               // 500 Hz and 2000 Hz lie on either side of the change to kHz, so each frequency
               // must pick its unit by itself. The sweep frequencies stay in Hz even at 50000.
               s.bmFMod = 2;
               s.mcFreq = 500.0;
               s.mhFreq = 2000.0;
           })
        << point
        << lines(sweepOff, amOff,
                 {QStringLiteral("FSK modulation: On"),
                  QStringLiteral("Carrier frequency: 500.0000Hz"),
                  QStringLiteral("Hop frequency: 2.0000000kHz")},
                 internal, freeRunning);
    const char* modes[] = {"Mode: Gated 1", "Mode: Gated 0", "Mode: Triggered positive slope",
                           "Mode: Triggered negative slope", "Mode: Triggered negative slope"};
    // Paired with the texts above by index. Code 9 is unknown and is shown with the text of code
    // 4, as the last two entries say.
    const int modeCodes[] = {1, 2, 3, 4, 9};
    for (int i = 0; i < 5; ++i) {
        QTest::addRow("mode %d, external reference", modeCodes[i])
            << with([&](InstrumentSettings& s) {
                   s.bmMode = static_cast<std::uint8_t>(modeCodes[i]);
                   s.tmIntRef = false;
               })
            << point
            << lines(sweepOff, amOff, keyingOff, QStringLiteral("Reference frequency: External"),
                     QString::fromLatin1(modes[i]));
    }
}

void TestRules::overview()
{
    QFETCH(InstrumentSettings, record);
    QFETCH(QChar, separator);
    QFETCH(QStringList, lines);
    QCOMPARE(OverviewLines(record, separator), lines);
    // The text is the same lines joined by CR LF, with none after the last.
    QCOMPARE(OverviewText(record, separator), lines.join(QStringLiteral("\r\n")));
}

void TestRules::overviewText()
{
    InstrumentSettings s;
    // Written out in full, without the helpers of overview_data(), so that a mistake in how those
    // put the groups together cannot hide one in the display.
    QCOMPARE(OverviewText(s, u'.'),
             QStringLiteral("Sweep: Off\r\n\r\nAmplitude modulation: Off\r\n\r\n"
                            "FSK/PSK modulation: Off\r\n\r\nReference frequency: Internal\r\n"
                            "Mode: Free running"));
    // All optional groups are on at once here, with a comma as separator, which shows their order
    // and the empty lines between them when each has more than one line.
    s.bmWobbel = 2;
    s.bmAmpMod = 1;
    s.bmFMod = 1;
    s.tmIntRef = false;
    s.bmMode = 4;
    QCOMPARE(OverviewLines(s, u','),
             (QStringList{"Sweep: Logarithmic", "Sweep start freq: 1000,0000",
                          "Sweep stop freq: 50000,0000", "Sweep time: 1,00", "",
                          "Amplitude modulation: External", "Modulation depth: 50,0", "",
                          "PSK modulation: On", "Phase0 : 90,0", "Phase1 : 180,0", "",
                          "Reference frequency: External", "Mode: Triggered negative slope"}));
    s.bmMode = 7;
    QCOMPARE(OverviewLines(s, u'.').last(), QStringLiteral("Mode: Triggered negative slope"));
}

void TestRules::sketches_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("count");
    QTest::addColumn<Lines>("checked"); // the first line, one that tells the shape, the last
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("origin");
    // Edges run from top to bottom whether the signal rises or falls there. The direction counts,
    // since two lines are equal when their start and end points match in order.
    const auto vertical = [](double x) { return QLineF(x, 1800, x, -1800); };
    // The curve is 1800 x sin(x / 2), rounded to whole numbers, in 63 steps of 1: at x = 1 it is
    // 1800 x 0.4794 = 863, and at x = 2 it is 1515.
    QTest::newRow("sine") << 0 << 63
                          << Lines{{0, 0, 1, 863}, {1, 863, 2, 1515}, {62, -727, 63, 151}}
                          << QString() << QPointF();
    // Low for x 0 to 3, the first edge at 3; 63 steps and 8 edges.
    QTest::newRow("square") << 1 << 71
                            << Lines{{0, -1800, 1, -1800}, vertical(3), {62, -1800, 63, -1800}}
                            << QString() << QPointF();
    // Nine strokes, each 8 wide, from -4 to 68. Starting at -4 puts the zero crossing at x = 0, so
    // the sketch runs past both ends of the 0 to 63 that the sine covers.
    QTest::newRow("triangle") << 2 << 9
                              << Lines{{-4, 1800, 4, -1800},
                                       {4, -1800, 12, 1800},
                                       {60, 1800, 68, -1800}}
                              << QString() << QPointF();
    // Five ramps, each 16 wide, from -4 to 76, with four edges between them, at 12, 28, 44 and 60,
    // make nine lines. There is no edge after the last ramp.
    QTest::newRow("ramp up") << 3 << 9
                             << Lines{{-4, -1800, 12, 1800}, vertical(12), {60, -1800, 76, 1800}}
                             << QString() << QPointF();
    QTest::newRow("ramp down") << 4 << 9
                               << Lines{{-4, 1800, 12, -1800}, vertical(12), {60, 1800, 76, -1800}}
                               << QString() << QPointF();
    // The memories as filled below: p(i) = i mod 100, q(i) = -(i mod 100).
    QTest::newRow("4K memory") << 5 << 4095
                               << Lines{{0, 0, 1 / 64.0, 1},
                                        {99 / 64.0, 99, 100 / 64.0, 0},
                                        {4094 / 64.0, 94, 4095 / 64.0, 95}}
                               << QString() << QPointF();
    // 16384 points make 16383 lines. Both memories are drawn over the same width of about 64,
    // hence 256 points to a unit here against 64 for the 4K memory.
    QTest::newRow("16K memory") << 6 << 16383
                                << Lines{{0, 0, 1 / 256.0, -1},
                                         {99 / 256.0, -99, 100 / 256.0, 0},
                                         {16382 / 256.0, -82, 16383 / 256.0, -83}}
                                << QString() << QPointF();
    // Noise is drawn as a word in place of a curve: no lines, but a text and the point where it
    // starts.
    QTest::newRow("white noise") << 7 << 0 << Lines{} << QStringLiteral("White noise")
                                 << QPointF(10, 1800);
    QTest::newRow("pink noise") << 8 << 0 << Lines{} << QStringLiteral("Pink noise")
                                << QPointF(13, 1800);
    QTest::newRow("9: nothing") << 9 << 0 << Lines{} << QString() << QPointF();
    QTest::newRow("255: nothing") << 255 << 0 << Lines{} << QString() << QPointF();
}

void TestRules::sketches()
{
    QFETCH(int, signal);
    QFETCH(int, count);
    QFETCH(Lines, checked);
    QFETCH(QString, text);
    QFETCH(QPointF, origin);
    // Kept on the heap because the arrays are large for a test's stack frame; the 16K one takes
    // over 32 KB.
    auto arb4 = std::make_unique<std::array<std::int16_t, kArb4Size>>();
    auto arb16 = std::make_unique<std::array<std::int16_t, kArb16Size>>();
    // One loop fills both memories, the shorter one as far as it reaches. The values have opposite
    // signs, so a sketch drawn from the wrong memory fails. The remainder is turned into an int
    // before it is negated, as negating the unsigned index type would wrap around.
    for (std::size_t i = 0; i < arb16->size(); ++i) {
        (*arb16)[i] = static_cast<std::int16_t>(-static_cast<int>(i % 100));
        if (i < arb4->size()) {
            (*arb4)[i] = static_cast<std::int16_t>(i % 100);
        }
    }
    (*arb4)[4096] = 2047; // beyond the instrument's memory: never drawn
    (*arb16)[16384] = 2047;
    // The 2047 set just after the last point of each memory is a marker: a sketch that ran one
    // point too far would have one line more and end at 2047, so both the count and the last line
    // would fail.
    const SignalSketch sk = SketchFor(static_cast<std::uint8_t>(signal), *arb4, *arb16);
    QCOMPARE(sk.lines.size(), count);
    // The rows for noise and unknown codes have no lines to check, and taking an element from
    // their empty list would stop the test.
    if (!checked.isEmpty()) {
        QCOMPARE(sk.lines.first(), checked.at(0));
        QVERIFY2(sk.lines.contains(checked.at(1)), "the line that tells the shape");
        QCOMPARE(sk.lines.last(), checked.at(2));
    }
    QCOMPARE(sk.text, text);
    QCOMPARE(sk.textOrigin, origin);
}

// No application object is created, so the rules under test must work without one, and without an
// event loop.
QTEST_APPLESS_MAIN(TestRules)
#include "test_rules.moc"
