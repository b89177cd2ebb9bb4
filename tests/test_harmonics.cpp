// SPDX-License-Identifier: MIT
// The harmonics of a memory against sums over the same points, and the figures of the
// shapes whose spectra are known: a sine, a square, a constant, the fastest alternation.
#include "harmonics/harmonics.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {
using Points = std::vector<std::int16_t>;
using Shape = std::function<double(int n, int size)>;

// Samples the shape at points 0..size-1 and rounds each value to the nearest whole number, as a
// memory holds only 16-bit integers. The shape must stay within -32768..32767, since the narrowing
// cast does no clamping; the shapes used here stay within 2047 either way.
Points Make(int size, const Shape& shape)
{
    Points p(static_cast<std::size_t>(size));
    for (int n = 0; n < size; ++n) {
        p[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::lround(shape(n, size)));
    }
    return p;
}

// Unit amplitude, with exactly `harmonic` turns over the whole memory, so the last point runs on
// into the first and no energy leaks into neighbouring harmonics.
double Sine(int harmonic, int n, int size)
{
    return std::sin(2.0 * std::numbers::pi * harmonic * n / size);
}

// The peak amplitudes of harmonics 0..N/2 by the sum of the definition, with a table of the
// N angles: harmonic k at point n turns by k * n / N of a circle.
std::vector<double> DirectAmplitudes(const Points& p)
{
    const auto size = static_cast<long long>(p.size());
    std::vector<double> c(p.size());
    std::vector<double> s(p.size());
    for (long long m = 0; m < size; ++m) {
        const double angle =
            2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(size);
        c[static_cast<std::size_t>(m)] = std::cos(angle);
        s[static_cast<std::size_t>(m)] = std::sin(angle);
    }
    std::vector<double> a(p.size() / 2 + 1);
    for (long long k = 0; k <= size / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (long long n = 0; n < size; ++n) {
            // Whole turns do not change a sine or cosine, so the remainder picks the table entry:
            // for 4096 points, k = 3 and n = 2000 give 6000 % 4096 = 1904.
            const auto m = static_cast<std::size_t>((n * k) % size);
            re += p[static_cast<std::size_t>(n)] * c[m];
            im -= p[static_cast<std::size_t>(n)] * s[m];
        }
        // A harmonic strictly between 0 and N/2 shares its amplitude equally with its mirror N -
        // k, which the loop does not visit, so it counts twice. 0 and N/2 are their own mirrors: a
        // constant 1000 sums to 1000 * N and must come out as 1000, not 2000.
        const double both = (k == 0 || 2 * k == size) ? 1.0 : 2.0;
        a[static_cast<std::size_t>(k)] =
            both * std::sqrt(re * re + im * im) / static_cast<double>(size);
    }
    return a;
}
} // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row. One
// test checks the analyser against the slow direct sum; the others use shapes whose figures can be
// worked out by hand, so they do not depend on that sum.
class TestHarmonics : public QObject
{
    Q_OBJECT
private slots:
    void agreesWithTheDirectSum_data();
    void agreesWithTheDirectSum();
    void sineIsCleanToTheWholeNumbers_data();
    void sineIsCleanToTheWholeNumbers();
    void squareHasOddHarmonicsAtOneOverK_data();
    void squareHasOddHarmonicsAtOneOverK();
    void constantHasNoHarmonic_data();
    void constantHasNoHarmonic();
    void fastestAlternationIsTheLastHarmonic();
    void plansOfTwoSizesKeepApart();
    void figureTexts();
};

void TestHarmonics::agreesWithTheDirectSum_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<Shape>("shape");
    const Shape sine = [](int n, int size) { return 2047.0 * Sine(1, n, size); };
    const Shape square = [](int n, int size) { return n < size / 2 ? 2047.0 : -2047.0; };
    // A fundamental with a third and a fifth, an offset and a ramp's edge.
    const Shape mixed = [](int n, int size) {
        // The last term climbs from 0 to 63.875 and drops back every 512 points. It adds about
        // 31.94 to the offset and spreads energy over multiples of harmonic 8 at 4096 points, or
        // 32 at 16384.
        return 300.0 + 1000.0 * Sine(1, n, size) + 400.0 * Sine(3, n, size) +
               120.0 * std::cos(2.0 * std::numbers::pi * 5 * n / size) + (n % 512) / 8.0;
    };
    for (const int size : {4096, 16384}) {
        const QByteArray k = size == 4096 ? "4K " : "16K ";
        QTest::newRow(k + "sine") << size << sine;
        QTest::newRow(k + "square") << size << square;
        QTest::newRow(k + "mixed") << size << mixed;
    }
}

void TestHarmonics::agreesWithTheDirectSum()
{
    QFETCH(int, size);
    QFETCH(Shape, shape);
    const Points p = Make(size, shape);
    const std::vector<double> direct = DirectAmplitudes(p);
    HarmonicsAnalyser analyser;
    const HarmonicsFigures f = analyser.analyse(p);
    QCOMPARE(f.points, size);

    // The searches start at the lowest candidate and move only on a strictly greater amplitude, so
    // a tie goes to the lower harmonic. Harmonic 0 takes no part, however large the offset.
    int strongest = 1;
    int strongestOther = 2;
    double squares = 0.0;
    for (int k = 1; k <= size / 2; ++k) {
        const double a = direct[static_cast<std::size_t>(k)];
        strongest = a > direct[static_cast<std::size_t>(strongest)] ? k : strongest;
        if (k >= 2) {
            squares += a * a;
            strongestOther =
                a > direct[static_cast<std::size_t>(strongestOther)] ? k : strongestOther;
        }
    }
    const double top = direct[static_cast<std::size_t>(strongest)];
    QCOMPARE(f.strongest, strongest);
    QCOMPARE(f.strongestOther, strongestOther);
    // The direct sum yields a magnitude and loses the sign, while `dc` is signed, so the reference
    // takes its sign from the figure.
    QVERIFY(std::fabs(f.dc - direct[0] * (f.dc < 0 ? -1 : 1)) < 1e-9);
    QVERIFY(std::fabs(f.fundamental - direct[1]) < 1e-7);
    for (int k = 1; k <= kShownHarmonics; ++k) {
        // Harmonic k is stored at index k - 1 in both `amplitude` and `level`; the direct table is
        // indexed by k itself.
        const auto i = static_cast<std::size_t>(k - 1);
        const double a = direct[static_cast<std::size_t>(k)];
        QVERIFY2(std::fabs(f.amplitude[i] - a) < 1e-7, qPrintable(QString::number(k)));
        // Below this the reference is only rounding residue, as with the even harmonics of the
        // square, and its logarithm means nothing. Whether a level is present is left open there.
        if (a > 1e-6) {
            QVERIFY(f.level[i].has_value());
            QVERIFY(std::fabs(*f.level[i] - 20.0 * std::log10(a / top)) < 1e-6);
        }
    }
    QVERIFY(f.distortion.has_value());
    // Root of the summed squares of harmonics 2..N/2, not just the shown ones, over the
    // fundamental.
    const double thd = std::sqrt(squares) / direct[1];
    QVERIFY2(std::fabs(*f.distortion - thd) <= 1e-9 * thd + 1e-12,
             qPrintable(QStringLiteral("%1 against %2").arg(*f.distortion).arg(thd)));
}

void TestHarmonics::sineIsCleanToTheWholeNumbers_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("4K") << 4096;
    QTest::newRow("16K") << 16384;
}

void TestHarmonics::sineIsCleanToTheWholeNumbers()
{
    QFETCH(int, size);
    HarmonicsAnalyser analyser;
    const HarmonicsFigures f =
        analyser.analyse(Make(size, [](int n, int s) { return 2047.0 * Sine(1, n, s); }));
    QCOMPARE(f.strongest, 1);
    QVERIFY(f.fundamentalLevel.has_value());
    // The fundamental is its own reference here, so the ratio is 1 and the level exactly 0. A
    // comparison with 0.0 leaves no tolerance.
    QCOMPARE(*f.fundamentalLevel, 0.0);
    // Rounding to whole points moves the amplitude by far less than one point.
    QVERIFY(std::fabs(f.fundamental - 2047.0) < 0.05);
    QVERIFY(std::fabs(f.dc) < 0.01);
    for (int k = 2; k <= kShownHarmonics; ++k) {
        // A harmonic without amplitude has no level and passes too; -60 dB is a thousandth of the
        // strongest, about 2 points.
        const std::optional<double>& level = f.level[static_cast<std::size_t>(k - 1)];
        QVERIFY2(!level || *level < -60.0, qPrintable(QString::number(k)));
    }
    QVERIFY(f.strongestOtherLevel.has_value() && *f.strongestOtherLevel < -60.0);
    QVERIFY(*f.distortion < 1e-3);
}

void TestHarmonics::squareHasOddHarmonicsAtOneOverK_data()
{
    sineIsCleanToTheWholeNumbers_data();
}

// Points half a memory apart are exact opposites, so the offset and even harmonics cancel
// completely and have no level. Odd harmonic k stands at 1/k: the third at about -9.54 dB. The
// squares of 1/k over odd k add up to pi^2 / 8, and taking off the fundamental's 1 gives a
// distortion near 0.483.
void TestHarmonics::squareHasOddHarmonicsAtOneOverK()
{
    QFETCH(int, size);
    HarmonicsAnalyser analyser;
    const HarmonicsFigures f =
        analyser.analyse(Make(size, [](int n, int s) { return n < s / 2 ? 2047.0 : -2047.0; }));
    QCOMPARE(f.strongest, 1);
    QCOMPARE(f.dc, 0.0);
    QVERIFY(!f.dcLevel.has_value());
    // 4 / pi of the height; the sampled edges take less than a thousandth off.
    QVERIFY(std::fabs(f.fundamental / (4.0 / std::numbers::pi * 2047.0) - 1.0) < 1e-3);
    for (int k = 1; k <= kShownHarmonics; ++k) {
        const std::optional<double>& level = f.level[static_cast<std::size_t>(k - 1)];
        if (k % 2 == 0) {
            QVERIFY2(!level.has_value(), qPrintable(QString::number(k)));
        } else {
            QVERIFY(level.has_value());
            QVERIFY2(std::fabs(*level - 20.0 * std::log10(1.0 / k)) < 0.01,
                     qPrintable(QStringLiteral("%1: %2").arg(k).arg(*level)));
        }
    }
    QCOMPARE(f.strongestOther, 3);
    QVERIFY(std::fabs(*f.strongestOtherLevel - 20.0 * std::log10(1.0 / 3)) < 0.01);
    // sqrt(pi^2 / 8 - 1), the distortion of the ideal square.
    QVERIFY(std::fabs(*f.distortion - std::sqrt(std::numbers::pi * std::numbers::pi / 8 - 1)) <
            1e-3);
}

void TestHarmonics::constantHasNoHarmonic_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("value");
    QTest::newRow("4K at 1000") << 4096 << 1000;
    QTest::newRow("16K at -2047") << 16384 << -2047;
    QTest::newRow("4K zero") << 4096 << 0;
}

// Strongest harmonic 0 means there is none. Without one there is no reference, so even an offset
// of 1000 has no level, though `dc` still carries its signed value.
void TestHarmonics::constantHasNoHarmonic()
{
    QFETCH(int, size);
    QFETCH(int, value);
    HarmonicsAnalyser analyser;
    const HarmonicsFigures f =
        analyser.analyse(Points(static_cast<std::size_t>(size), static_cast<std::int16_t>(value)));
    QCOMPARE(f.dc, static_cast<double>(value));
    QCOMPARE(f.strongest, 0);
    QCOMPARE(f.strongestOther, 0);
    QVERIFY(!f.fundamentalLevel && !f.dcLevel && !f.distortion && !f.strongestOtherLevel);
    for (const std::optional<double>& level : f.level) {
        QVERIFY(!level.has_value());
    }
    QCOMPARE(LevelText(f.fundamentalLevel), QStringLiteral("none"));
    QCOMPARE(DistortionText(f.distortion), QStringLiteral("none"));
}

void TestHarmonics::fastestAlternationIsTheLastHarmonic()
{
    // +2047, -2047, ...: harmonic N/2, which has no mirror term, at its full height.
    HarmonicsAnalyser analyser;
    const HarmonicsFigures f =
        analyser.analyse(Make(4096, [](int n, int) { return n % 2 == 0 ? 2047.0 : -2047.0; }));
    QCOMPARE(f.strongest, 2048);
    // "Other" means any harmonic from 2 up, so it may be the strongest itself, at 0 dB. With no
    // fundamental to divide by, the distortion is empty.
    QCOMPARE(f.strongestOther, 2048);
    QVERIFY(std::fabs(*f.strongestOtherLevel) < 1e-9);
    QVERIFY(!f.fundamentalLevel.has_value());
    QVERIFY(!f.distortion.has_value());
    // The transform's own size limit: fewer than two points give no figures.
    const HarmonicsFigures one = analyser.analyse(Points{5});
    QCOMPARE(one.points, 0);
    QCOMPARE(one.strongest, 0);
}

// One analyser goes from 4096 points to 16384 and back; the repeat must match the first result, so
// nothing kept from the larger size may leak into the smaller.
void TestHarmonics::plansOfTwoSizesKeepApart()
{
    HarmonicsAnalyser analyser;
    const Points small = Make(4096, [](int n, int s) { return 900.0 * Sine(2, n, s); });
    const Points large = Make(16384, [](int n, int s) { return 1500.0 * Sine(5, n, s); });
    const HarmonicsFigures first = analyser.analyse(small);
    QCOMPARE(analyser.analyse(large).strongest, 5);
    const HarmonicsFigures again = analyser.analyse(small);
    QCOMPARE(again.strongest, 2);
    QCOMPARE(again.amplitude, first.amplitude);
    QCOMPARE(again.distortion, first.distortion);
}

void TestHarmonics::figureTexts()
{
    QCOMPARE(LevelText(std::nullopt), QStringLiteral("none"));
    QCOMPARE(LevelText(0.0), QStringLiteral("0.0 dB"));
    // Rounds to zero at one decimal and must not show as "-0.0 dB".
    QCOMPARE(LevelText(-0.04), QStringLiteral("0.0 dB"));
    QCOMPARE(LevelText(-12.34), QStringLiteral("-12.3 dB"));
    QCOMPARE(LevelText(-95.06), QStringLiteral("-95.1 dB"));
    QCOMPARE(DistortionText(0.01), QStringLiteral("1 % (-40.0 dB)"));
    QCOMPARE(DistortionText(0.000123), QStringLiteral("0.0123 % (-78.2 dB)"));
    // Zero has no logarithm, so the decibel part is left out.
    QCOMPARE(DistortionText(0.0), QStringLiteral("0 %"));
    // A memory far from any sine: percent without an exponent.
    QCOMPARE(DistortionText(3.564), QStringLiteral("356 % (11.0 dB)"));
    QCOMPARE(DistortionText(10.12), QStringLiteral("1012 % (20.1 dB)"));
    // 999.96 % rounds up to 1000 at three significant digits, the point where a general number
    // format would switch to an exponent.
    QCOMPARE(DistortionText(9.9996), QStringLiteral("1000 % (20.0 dB)"));
    // Harmonics of no amplitude have no level, whatever the reference.
    QVERIFY(!LevelDb(0.0, 2047.0).has_value());
    // A zero reference gives no level either, as the ratio would be infinite.
    QVERIFY(!LevelDb(5.0, 0.0).has_value());
}

QTEST_APPLESS_MAIN(TestHarmonics)
#include "test_harmonics.moc"
