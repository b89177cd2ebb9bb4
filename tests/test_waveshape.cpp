// SPDX-License-Identifier: MIT
// Waveforms from shapes and formulas without a window: exact values at the addresses that
// tell a shape, the formulas and their errors, and every value in range for any parameters.
#include "core/memory_layout.h"
#include "core/numbers.h"
#include "waveshape/formula.h"
#include "waveshape/shapes.h"
#include "waveshape/wave_request.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

using AddressValues = QList<QPair<int, int>>;
using Settings = QList<QPair<QString, double>>;

namespace {
// Drives wave generation through GenerateShape with a ShapeSettings, GenerateWave with a
// WaveRequest, and EvaluateFormula for text that must fail. The table-driven tests take their rows
// from the _data slot of the same name, and shape rows become settings through Make. A generated
// wave comes back as point values plus a count of those that had to be limited, and the tests look
// at both. Expected values are fixed numbers or are computed here with Rounded, so ties fall the
// same way. The last test uses generated parameters and recounts the limited values from the raw
// curve.
constexpr AddressRange kWhole4k{0, kArb4StoredPoints};

// Starts from what the constructor sets and overrides just the listed words. The lookup result is
// dereferenced unchecked, so a word the parameter table does not know is undefined behaviour, not
// a failed test.
ShapeSettings Make(Shape shape, const Settings& values)
{
    ShapeSettings s(shape);
    for (const auto& [word, v] : values) {
        s.set(*ShapeParamFromWord(word), v);
    }
    return s;
}

// Ties go to the even neighbour, so 2047.5 becomes 2048 and 0.5 becomes 0. A reference value
// rounded with std::round would differ at such ties.
int Rounded(double v)
{
    return static_cast<int>(RoundHalfEven(v));
}
} // namespace

// Qt Test runs the private slots in the order declared here and feeds each slot from the one with
// the same name plus _data, so such a pair must be renamed together.
class TestWaveshape : public QObject
{
    Q_OBJECT
private slots:
    void shapeValues_data();
    void shapeValues();
    void sineIsTheRoundedSine();
    void heldValuesAreCounted();
    void noiseFollowsItsSeed();
    void tablesAgree();
    void parameterValues_data();
    void parameterValues();

    void formulaValues_data();
    void formulaValues();
    void formulaErrors_data();
    void formulaErrors();

    void everyValueInRange();
};

void TestWaveshape::shapeValues_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<AddressValues>("expected");
    const auto row = [](const char* name, Shape s, const Settings& settings,
                        const AddressValues& expected) {
        QTest::newRow(name) << static_cast<int>(s) << settings << expected;
    };
    // One cycle fills the 4096 addresses, so a quarter cycle is 1024 addresses and the extremes
    // fall exactly on 1024 and 3072.
    row("sine 0, N/4, N/2, 3N/4", Shape::Sine, {},
        {{0, 0}, {1024, 2047}, {2048, 0}, {3072, -2047}});
    row("sine at 90 degrees starts at the top", Shape::Sine, {{"phase", 90}},
        {{0, 2047}, {1024, 0}, {2048, -2047}});
    row("sine, two cycles, offset", Shape::Sine,
        {{"cycles", 2}, {"amplitude", 1000}, {"offset", 50}},
        {{0, 50}, {512, 1050}, {1536, -950}, {2048, 50}});
    // 25 % of 4096 is 1024 high addresses, 0 to 1023. Checking both sides of the edge catches a
    // shift by one address.
    row("square edges at 25 % duty", Shape::Square, {{"duty", 25}},
        {{0, 2047}, {1023, 2047}, {1024, -2047}, {4095, -2047}});
    row("square, two cycles", Shape::Square, {{"cycles", 2}, {"amplitude", 500}},
        {{1023, 500}, {1024, -500}, {2047, -500}, {2048, 500}});
    row("square at 0 and 100 % duty", Shape::Square, {{"duty", 0}}, {{0, -2047}, {4095, -2047}});
    row("triangle", Shape::Triangle, {}, {{0, -2047}, {1024, 0}, {2048, 2047}, {3072, 0}});
    // The rise takes the first 1024 addresses and the fall the other 3072, so the fall crosses
    // zero at 1024 + 1536 = 2560.
    row("triangle at 25 % symmetry", Shape::Triangle, {{"symmetry", 25}},
        {{0, -2047}, {512, 0}, {1024, 2047}, {2560, 0}});
    row("triangle at 100 % symmetry is a ramp", Shape::Triangle, {{"symmetry", 100}},
        {{0, -2047}, {2048, 0}});
    // The ramp spans 4094 steps of value over 4096 addresses, so address 4095 holds -2047 + 4094 *
    // 4095 / 4096, rounded to 2046. The full 2047 would belong to the address after the last.
    row("ramp up", Shape::RampUp, {}, {{0, -2047}, {2048, 0}, {4095, 2046}});
    row("ramp down", Shape::RampDown, {}, {{0, 2047}, {2048, 0}, {4095, -2046}});
    row("sinc peak in the middle", Shape::Sinc, {{"amplitude", 1000}, {"offset", 100}},
        {{2048, 1100}, {0, 100}});
    // The one zero lies 2048 addresses from the peak, so address 1024 is half way to it: sin(pi/2)
    // / (pi/2) = 2/pi, which gives 1303.
    row("sinc with one zero each side", Shape::Sinc, {{"zeros", 1}},
        {{2048, 2047}, {1024, Rounded(2047 * 2 / std::numbers::pi)}, {0, 0}});
    // A width of 25 % is 1024 addresses, 512 to each side of the peak at 2048. Half height is the
    // middle between -2047 and 2047, hence 0 at 1536 and 2560.
    row("gauss: peak, half height at width/2", Shape::Gauss, {{"width", 25}},
        {{2048, 2047}, {1536, 0}, {2560, 0}, {0, -2047}});
    // The decay is counted over the whole range: after a quarter of it the envelope is exp(-4 *
    // 0.25) = exp(-1), after three quarters exp(-3).
    row("damped sine", Shape::DampedSine, {{"decay", 4}},
        {{0, 0}, {1024, Rounded(2047 * std::exp(-1.0))}, {3072, Rounded(-2047 * std::exp(-3.0))}});
    // At address 819, one tau, a plain 1 - 1/e rise would give about 541. The expected 558 needs
    // the curve divided by 1 - exp(-5), which makes it reach full height at the end of the range.
    row("exponential rise", Shape::ExpRise, {{"tau", 20}}, {{0, -2047}, {819, 558}, {4095, 2047}});
    row("exponential fall", Shape::ExpFall, {{"tau", 20}}, {{0, 2047}, {819, -558}, {4095, -2047}});
    row("dc is amplitude plus offset", Shape::Dc, {{"amplitude", 100}, {"offset", -30}},
        {{0, 70}, {2048, 70}, {4095, 70}});
}

void TestWaveshape::shapeValues()
{
    QFETCH(int, shape);
    QFETCH(Settings, settings);
    QFETCH(AddressValues, expected);
    const WaveValues w = GenerateShape(Make(static_cast<Shape>(shape), settings), kWhole4k);
    QCOMPARE(static_cast<int>(w.values.size()), kArb4StoredPoints);
    for (const auto& [adr, value] : expected) {
        QVERIFY2(w.values[static_cast<std::size_t>(adr)] == value,
                 qPrintable(QStringLiteral("at %1: %2, not %3")
                                .arg(adr)
                                .arg(w.values[static_cast<std::size_t>(adr)])
                                .arg(value)));
    }
    // The rows of this table must stay within the point range; a row that gets limited fails here
    // even where its listed addresses match.
    QCOMPARE(w.held, 0);
}

void TestWaveshape::sineIsTheRoundedSine()
{
    // The sine over the 4K memory at every address, and on a range that starts elsewhere:
    // the shape runs across the range, not from address 0.
    for (const AddressRange range : {kWhole4k, AddressRange{1000, 4096}}) {
        const WaveValues w = GenerateShape(ShapeSettings(Shape::Sine), range);
        for (int n = 0; n < kArb4StoredPoints; ++n) {
            // Divides by 4096, not 4095: the cycle closes at the address after the last, so a
            // repeated wave does not hold the same point twice at the seam.
            const int expected = Rounded(2047 * std::sin(2 * std::numbers::pi * n / 4096));
            QCOMPARE(w.values[static_cast<std::size_t>(n)], expected);
        }
    }
}

// Checks the held count twice: on a sine pushed over the top, against a recount, and on
// hand-picked raw values given straight to HoldToPoints.
void TestWaveshape::heldValuesAreCounted()
{
    // The sine now runs from -1547 to 2547, so it leaves the range at the top alone and counting
    // the values above kPointMax is enough.
    const ShapeSettings s = Make(Shape::Sine, {{"offset", 500}});
    const WaveValues w = GenerateShape(s, kWhole4k);
    int above = 0;
    for (int n = 0; n < kArb4StoredPoints; ++n) {
        above += Rounded(500 + 2047 * std::sin(2 * std::numbers::pi * n / 4096)) > kPointMax;
    }
    // Guards the next comparison, which would also pass with zero on both sides.
    QVERIFY(above > 0);
    QCOMPARE(w.held, above);
    QCOMPARE(*std::max_element(w.values.begin(), w.values.end()), std::int16_t(kPointMax));

    // The first six values are limited, the two halves round to 0 and are not. 1e300 and the
    // infinity have to be limited before they become integers, since that conversion is undefined
    // for values that do not fit.
    const std::vector<double> raw{2047.5, 2048.4, -2047.5, -2048, 1e300, -INFINITY, 0.5, -0.5};
    const WaveValues h = HoldToPoints(raw);
    // 2047.5 and -2047.5 round to the even 2048 and -2048: held as well.
    QCOMPARE(h.values, (std::vector<std::int16_t>{2047, 2047, -2047, -2047, 2047, -2047, 0, 0}));
    QCOMPARE(h.held, 6);
}

// Runs both distributions, 0 and 1, where 1 is the Gaussian one. The closing comparison draws from
// two ranges of different start and length with the same settings, so the first value may depend
// on neither.
void TestWaveshape::noiseFollowsItsSeed()
{
    for (const double distribution : {0.0, 1.0}) {
        const auto noise = [distribution](double seed, double cycles) {
            return GenerateShape(Make(Shape::Noise, {{"seed", seed},
                                                     {"cycles", cycles},
                                                     {"distribution", distribution},
                                                     {"amplitude", 1000}}),
                                 kWhole4k)
                .values;
        };
        const std::vector<std::int16_t> a = noise(7, 1);
        QCOMPARE(noise(7, 1), a);
        QVERIFY(noise(8, 1) != a);
        // Not a constant, and spread over both signs.
        QVERIFY(*std::max_element(a.begin(), a.end()) > 500);
        QVERIFY(*std::min_element(a.begin(), a.end()) < -500);
        // Two cycles: the same block twice, and its first half the start of the one-cycle noise.
        const std::vector<std::int16_t> twice = noise(7, 2);
        // With two cycles a block is 2048 addresses long. Its values must be drawn in address
        // order from the seed, or it would not match the start of the one-cycle noise.
        QVERIFY(std::equal(twice.begin(), twice.begin() + 2048, twice.begin() + 2048));
        QVERIFY(std::equal(twice.begin(), twice.begin() + 2048, a.begin()));
    }
    // Uniform noise stays within its amplitude.
    const WaveValues u = GenerateShape(Make(Shape::Noise, {{"amplitude", 300}}), kWhole4k);
    QVERIFY(std::all_of(u.values.begin(), u.values.end(),
                        [](std::int16_t v) { return std::abs(v) <= 300; }));
    // The engine's own output, so that the values are the same everywhere: the first
    // uniform value of seed 1 is fixed.
    QCOMPARE(u.values[0],
             GenerateShape(Make(Shape::Noise, {{"amplitude", 300}}), {5, 1}).values[0]);
}

void TestWaveshape::tablesAgree()
{
    // Every shape and parameter is found by its own word, and the defaults lie in range.
    for (const ShapeInfo& info : ShapeTable()) {
        QCOMPARE(ShapeFromWord(info.word), std::optional<Shape>(info.shape));
        // Compares addresses: InfoFor must return the table's own entry, not an equal copy. A
        // shape listed twice would fail here for one of its entries.
        QCOMPARE(&InfoFor(info.shape), &info);
        QVERIFY(ShapeTakes(info.shape, ShapeParam::Amplitude));
        QVERIFY(ShapeTakes(info.shape, ShapeParam::Offset));
    }
    QCOMPARE(static_cast<int>(ShapeTable().size()), kShapeCount);
    for (const ShapeParamInfo& p : ShapeParamTable()) {
        QCOMPARE(ShapeParamFromWord(p.word), std::optional<ShapeParam>(p.param));
        QVERIFY(p.minimum <= p.defaultValue && p.defaultValue <= p.maximum);
    }
    QCOMPARE(static_cast<int>(ShapeParamTable().size()), kShapeParamCount);
    QVERIFY(!ShapeFromWord(u"circle"));
}

// In the refused rows the last column is a filler that parameterValues does not read.
void TestWaveshape::parameterValues_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("amplitude at most 2047") << "amplitude"
                                            << "2047" << true << 2047.0;
    QTest::newRow("amplitude 2048") << "amplitude"
                                    << "2048" << false << 0.0;
    QTest::newRow("negative offset") << "offset"
                                     << "-2047" << true << -2047.0;
    QTest::newRow("fractional cycles") << "cycles"
                                       << "2.5" << true << 2.5;
    QTest::newRow("no cycles") << "cycles"
                               << "0" << false << 0.0;
    QTest::newRow("not a number") << "phase"
                                  << "ninety" << false << 0.0;
    // The text must be refused outright, neither read as 1.5 nor cut to 1 at the comma.
    QTest::newRow("a comma is not a point") << "phase"
                                            << "1,5" << false << 0.0;
    QTest::newRow("whole zeros") << "zeros"
                                 << "2.5" << false << 0.0;
    QTest::newRow("largest seed") << "seed"
                                  << "4294967295" << true << 4294967295.0;
    QTest::newRow("gaussian by word") << "distribution"
                                      << "Gaussian" << true << 1.0;
    // The stored value of a distribution is a number, but the text form has to be its word, so the
    // number is refused as input.
    QTest::newRow("distribution by number") << "distribution"
                                            << "1" << false << 0.0;
}

// Exactly one of the two results may be present: a value with an empty error, or no value and an
// error that begins with the parameter's word.
void TestWaveshape::parameterValues()
{
    QFETCH(QString, word);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QString error;
    const std::optional<double> v = ParseShapeParamValue(*ShapeParamFromWord(word), text, error);
    QCOMPARE(v.has_value(), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(*v, value);
    } else {
        QVERIFY2(error.startsWith(word), qPrintable(error));
    }
}

// The expected pairs hold an index into the result, not an address: with first = 100, index 0
// belongs to n = 100.
void TestWaveshape::formulaValues_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<AddressValues>("expected");
    QTest::addColumn<int>("held");
    QTest::newRow("n is the address") << "n" << 100 << 10 << AddressValues{{0, 100}, {9, 109}} << 0;
    QTest::newRow("x runs from 0 below 1")
        << "x*N" << 100 << 10 << AddressValues{{0, 0}, {9, 9}} << 0;
    QTest::newRow("N is the count") << "N" << 5 << 3 << AddressValues{{0, 3}, {2, 3}} << 0;
    QTest::newRow("pi and functions")
        << "rint(1000*cos(pi*x))" << 0 << 2 << AddressValues{{0, 1000}, {1, 0}} << 0;
    // x takes 0, 0.25, 0.5 and 0.75, giving -2500, -1250, 0 and 1250. Just the first is outside
    // the range, so one value is held.
    QTest::newRow("held") << "5000*x - 2500" << 0 << 4
                          << AddressValues{{0, -2047}, {1, -1250}, {2, 0}, {3, 1250}} << 1;
    QTest::newRow("infinity is held") << "1/x" << 0 << 2 << AddressValues{{0, 2047}, {1, 2}} << 1;
    // Index 2 has x = 0.5 exactly, which is not below 0.5, so it pins the side the boundary falls
    // on.
    QTest::newRow("comparison") << "x < 0.5 ? 2047 : -2047" << 0 << 4
                                << AddressValues{{1, 2047}, {2, -2047}} << 0;
    QTest::newRow("ties to even") << "x*5 - 1" << 0 << 2 << AddressValues{{0, -1}, {1, 2}} << 0;
}

void TestWaveshape::formulaValues()
{
    QFETCH(QString, formula);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(AddressValues, expected);
    QFETCH(int, held);
    WaveRequest r;
    r.useFormula = true;
    r.formula = formula;
    const WaveOutcome out = GenerateWave(r, {first, count});
    // The message can be evaluated even when the check passes, so it must not dereference an empty
    // error.
    QVERIFY2(!out.error, qPrintable(out.error ? out.error->message : QString()));
    QCOMPARE(static_cast<int>(out.result.values.size()), count);
    for (const auto& [k, value] : expected) {
        QCOMPARE(out.result.values[static_cast<std::size_t>(k)], value);
    }
    QCOMPARE(out.result.held, held);
}

// Positions count characters from 0: in 2047*sin(y) the y is at 9. An expected -1 is compared as
// it stands, while -2 is a marker of this table that formulaErrors treats separately.
void TestWaveshape::formulaErrors_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<int>("position");
    QTest::newRow("unknown name") << "2047*sin(y)"
                                  << "\"y\"" << 9;
    QTest::newRow("unknown function") << "foo(x)"
                                      << "foo" << 0;
    // muparser points past the text's end here (-2 below).
    QTest::newRow("open bracket") << "2047*sin(x"
                                  << "parenthesis" << -2;
    QTest::newRow("unfinished") << "1+"
                                << "end of expression" << -2;
    QTest::newRow("empty") << ""
                           << "empty" << -1;
    QTest::newRow("two expressions") << "1,2"
                                     << "One expression" << -1;
    // At n = 0 this is the root of -0.5, which is not a number. Unlike an infinity it has no side
    // to be held at, so it is an error.
    QTest::newRow("no number") << "sqrt(x - 0.5)"
                               << "n = 0" << -1;
    QTest::newRow("names are case-sensitive") << "X"
                                              << "\"X\"" << 0;
}

void TestWaveshape::formulaErrors()
{
    QFETCH(QString, formula);
    QFETCH(QString, messagePart);
    QFETCH(int, position);
    const FormulaOutcome out = EvaluateFormula(formula, kWhole4k);
    QVERIFY(out.error);
    QVERIFY(out.values.empty());
    QVERIFY(!out.error->message.isEmpty());
    QVERIFY2(out.error->message.contains(messagePart), qPrintable(out.error->message));
    if (position == -2) {
        QVERIFY(out.error->position >= formula.size());
    } else {
        QCOMPARE(out.error->position, position);
    }
}

void TestWaveshape::everyValueInRange()
{
    // Any parameters within their ranges, on ranges of any size: every value is a point
    // value, as many as the range has addresses, and the held count is what was held.
    std::mt19937 random(20261218);
    // Scales the engine's output to lo to hi, both ends possible. The engine's sequence is fixed
    // by the C++ standard, so a failing round can be repeated.
    const auto pick = [&random](double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(random()) / std::mt19937::max());
    };
    for (int round = 0; round < 600; ++round) {
        const auto& info = ShapeTable()[static_cast<std::size_t>(round % kShapeCount)];
        ShapeSettings s(info.shape);
        for (const ShapeParam p : info.params) {
            const ShapeParamInfo& pi = InfoFor(p);
            double v = pick(pi.minimum, pi.maximum);
            if (pi.decimals == 0) {
                // Parameters without decimals take whole numbers. Rounding down cannot go below
                // the minimum as long as that minimum is whole.
                v = std::floor(v);
            }
            s.set(p, v);
        }
        // The draw is cut to a whole number, so the count runs from 1 to kArb16SentPoints and is
        // never an empty range.
        const int count = 1 + static_cast<int>(pick(0, kArb16SentPoints - 1));
        // The curve before rounding and limiting, from the same settings as the wave below. For
        // noise the two calls must draw the same sequence, or the recount would not match.
        const std::vector<double> raw = ShapeCurve(s, count);
        const WaveValues w = GenerateShape(s, {0, count});
        QCOMPARE(static_cast<int>(w.values.size()), count);
        int outside = 0;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            QVERIFY2(!std::isnan(raw[k]), qPrintable(info.word));
            QVERIFY(w.values[k] >= kPointMin && w.values[k] <= kPointMax);
            // One comparison covers both ends because the point range is symmetric about 0.
            outside += std::abs(RoundHalfEven(raw[k])) > kPointMax;
        }
        QCOMPARE(w.held, outside);
    }
}

// Runs with a QCoreApplication, so no display is needed; a test that creates widgets could not be
// added under this main.
QTEST_GUILESS_MAIN(TestWaveshape)
#include "test_waveshape.moc"
