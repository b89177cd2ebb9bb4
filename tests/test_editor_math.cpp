// SPDX-License-Identifier: MIT
// The editor's arithmetic without a window: the scales, readouts and the window a drag on the
// strip selects; the interpolations; the copy, paste and import address maps; the reading of
// the oscilloscope's samples.
#include "core/app_state.h"
#include "editor_model/editor_geometry.h"
#include "editor_model/interpolation.h"
#include "editor_model/point_limits.h"
#include "editor_model/scope_reply.h"
#include "sim_fixture.h"

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using AddressValues = QList<QPair<int, int>>;
using Addresses = QList<int>;
using Targets = QList<QPair<int, int>>; // copied value k, address
// QFETCH takes the points out of a QVariant, which needs this type declared. The Points aliases in
// the data functions name this same type. The QList and QPair aliases need no such line, as Qt
// declares its own containers.
Q_DECLARE_METATYPE(std::vector<WavePoint>)

class TestEditorMath : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: it runs windowFromDrag_data first, then windowFromDrag once
    // for each row. Rename both together, and keep each column's name and type equal to its
    // QFETCH, since a mismatch shows up at run time and not when compiling.
    void windowFromDrag_data();
    void windowFromDrag();
    void viewMargin();
    void gridAndReadouts();

    void spline();
    void splineFillsTheMemory_data();
    void splineFillsTheMemory();
    void linear_data();
    void linear();

    void copyAddresses_data();
    void copyAddresses();
    void pasteTargets_data();
    void pasteTargets();
    void lastWritableAddress_data();
    void lastWritableAddress();
    void canvasRows_data();
    void canvasRows();

    void pointFromRow_data();
    void pointFromRow();

    void scopeReading_data();
    void scopeReading();
    void scopeMultiple_data();
    void scopeMultiple();
    void scopeFit_data();
    void scopeFit();
};

// The rows fix the order of the steps: the two ends are sorted, a width of 40 or less becomes 40,
// and the window is then moved as a whole to lie within 0..last. Moving keeps the width; cutting
// the window at the edge would not.
void TestEditorMath::windowFromDrag_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // The narrowest drag taken as it is. One address less and the window would be 40 wide, counted
    // from its left end.
    QTest::newRow("41 addresses as dragged") << 100 << 141 << 4095 << 100 << 141;
    QTest::newRow("right to left") << 900 << 300 << 4095 << 300 << 900;
    QTest::newRow("40 or fewer: 40 from the left") << 510 << 500 << 4095 << 500 << 540;
    QTest::newRow("a click") << 77 << 77 << 16384 << 77 << 117;
    // Widened first to 4080..4120, then moved left by 25 to end at 4095, which gives 4055..4095.
    QTest::newRow("moved left at the right end") << 4080 << 4090 << 4095 << 4055 << 4095;
    QTest::newRow("16K right end") << 16380 << 16384 << 16384 << 16344 << 16384;
    // The dragged width of 2000 is kept: 3000..5000 moves left by 905 to 2095..4095.
    QTest::newRow("dragged past the right end") << 3000 << 5000 << 4095 << 2095 << 4095;
    QTest::newRow("dragged past the left end") << -300 << 700 << 4095 << 0 << 1000;
}

void TestEditorMath::windowFromDrag()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, last);
    QFETCH(int, start);
    QFETCH(int, end);
    QCOMPARE(WindowFromDrag(from, to, last), (ViewWindow{start, end}));
}

void TestEditorMath::viewMargin()
{
    QCOMPARE(ViewMarginFor(1000, 2000), 20);
    QCOMPARE(ViewMarginFor(100, 140), 1);
    QCOMPARE(ViewMarginFor(100, 125), 0); // 0.5 rounds to even
    QCOMPARE(ViewMarginFor(0, 75), 2);    // 1.5 too
    // Left, top, width and height. The margin is added at both sides, so 1000 - 20 = 980 and 1000
    // + 2 * 20 = 1040. The height is negative because values grow upwards: from 2060 at the top
    // down to -2060.
    QCOMPARE(CanvasScale(1000, 2000, 20), (UserScale{980, 2060, 1040, -4120}));
}

void TestEditorMath::gridAndReadouts()
{
    const QList<int> grid4k = GridLines(4095);
    // Seven lines from 511 to 3583 fit a spacing of 512, an eighth of the memory. Neither end of
    // the memory gets a line.
    QCOMPARE(grid4k.size(), 7);
    QCOMPARE(grid4k.first(), 511);
    QCOMPARE(grid4k.last(), 3583);
    const QList<int> grid16k = GridLines(16384);
    // Fifteen lines from 1023 to 15359 fit a spacing of 1024, a sixteenth of the memory.
    QCOMPARE(grid16k.size(), 15);
    QCOMPARE(grid16k.first(), 1023);
    QCOMPARE(grid16k.last(), 15359);
    QVERIFY(grid16k.contains(MiddleGridLine(16384)));

    // The last argument is the decimal separator, passed in so that the result does not depend on
    // the locale of the machine.
    const Readouts top = ReadoutsFor(QPointF(4095, 2047), 4095, u',');
    QCOMPARE(top.address, QStringLiteral("X= 4095"));
    QCOMPARE(top.value, QStringLiteral("Y= 2047"));
    QCOMPARE(top.addressPercent, QStringLiteral("X= 100,0%"));
    // The value's percentage is of the whole span from -2047 to 2047, so the top edge reads 50 and
    // not 100.
    QCOMPARE(top.valuePercent, QStringLiteral("Y= 50,0%"));
    const Readouts low = ReadoutsFor(QPointF(8192.5, -2047), 16384, u'.');
    QCOMPARE(low.address, QStringLiteral("X= 8192")); // halves to even
    QCOMPARE(low.addressPercent, QStringLiteral("X= 50.0%"));
    QCOMPARE(low.valuePercent, QStringLiteral("Y= -50.0%"));
    // Address and value are held independently: the address to the window shown, the value to
    // -2047..2047.
    QCOMPARE(ClampToCanvas(QPointF(5000, 2100), 1000, 2000), QPointF(2000, 2047));
    QCOMPARE(ClampToCanvas(QPointF(10, -3000), 1000, 2000), QPointF(1000, -2047));
}

void TestEditorMath::spline()
{
    std::array<std::int16_t, kArb16Size> out{};
    out.fill(99);
    // The curve still rises at the middle point, so it overshoots 2000 and would leave the value
    // range. Computed values are held to 2047 there.
    InterpolateSpline({{0, 0}, {1000, 2000}, {4095, 0}}, 4095, out);
    QCOMPARE(out[0], 0);
    QCOMPARE(out[1000], 2000);
    QCOMPARE(out[4095], 0);
    int firstHeld = -1;
    int lastHeld = -1;
    for (int a = 0; a <= 4095; ++a) {
        if (out[static_cast<std::size_t>(a)] == 2047) {
            firstHeld = firstHeld < 0 ? a : firstHeld;
            lastHeld = a;
        }
    }
    // The first and the last address that read 2047. A natural spline through these points comes
    // to about 2046.2 at 1035 and 2047.49 at 1036, so 1036 is the first to round to the limit. A
    // change of the end conditions or the rounding moves these two numbers.
    QCOMPARE(firstHeld, 1036);
    QCOMPARE(lastHeld, 2667);
    QCOMPARE(out[4096], 99); // beyond LastIndex: untouched

    // The last point's value goes to LastIndex; below the first point its value.
    out.fill(99);
    InterpolateSpline({{10, 5}, {20, 7}, {30, 9}, {40, 11}}, 4095, out);
    QCOMPARE(out[9], 5);
    QCOMPARE(out[10], 5);
    // The points rise by 2 in 10 addresses: 5 + 15 * 0.2 = 8.
    QCOMPARE(out[25], 8); // three points on a line stay on it
    QCOMPARE(out[39], 11);
    QCOMPARE(out[40], 11);
    QCOMPARE(out[4095], 11);

    // A repeated address is skipped, so no interval has width 0.
    out.fill(0);
    // The first of the two rows at address 100 counts, so 100 stays and 500 is dropped. The check
    // at 150 is a loose one: the curve has to stay between 0 and the limit, which a division by a
    // zero width would upset.
    InterpolateSpline({{0, 0}, {100, 100}, {100, 500}, {200, 0}}, 4095, out);
    QCOMPARE(out[100], 100);
    QVERIFY(out[150] > 0 && out[150] < 2047);
}

// Each row lists a few addresses to probe. They sit at the points, next to them and at LastIndex,
// where the fill changes from the curve to a held end value.
void TestEditorMath::splineFillsTheMemory_data()
{
    using Points = std::vector<WavePoint>;
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<AddressValues>("expected");
    // A fit in 16K ends with points at 16376 and 16383; the signal ends at 16384.
    QTest::newRow("last point below LastIndex")
        << Points{{0, 0}, {8, 700}, {16376, 1500}, {16383, 1500}} << 16384
        << AddressValues{{16376, 1500}, {16382, 1500}, {16383, 1500}, {16384, 1500}};
    // Address 16384 has no point of its own here and repeats the value of 16383.
    QTest::newRow("the memory's own points, 16K")
        << Points{{0, 5}, {1, -5}, {16382, 9}, {16383, -9}} << 16384
        << AddressValues{{0, 5}, {1, -5}, {16382, 9}, {16383, -9}, {16384, -9}};
    QTest::newRow("outside the points: the nearest end point's value")
        << Points{{10, 5}, {20, 7}, {30, 9}, {40, 11}} << 4095
        << AddressValues{{0, 5}, {9, 5}, {10, 5}, {25, 8}, {39, 11}, {40, 11}, {4095, 11}};
    // One point has no interval to compute a curve from; its value fills the whole memory.
    QTest::newRow("one point") << Points{{100, -42}} << 4095
                               << AddressValues{{0, -42}, {100, -42}, {4095, -42}};
    // A file written by another program: the last value does not wrap.
    QTest::newRow("last value beyond 16 bits")
        << Points{{0, 0}, {2000, 100}, {4095, 40000}} << 4095 << AddressValues{{4095, 32767}};
    // The last value is held to the 16-bit range, not to 2047 as the computed curve is, and it
    // also fills the addresses behind its point.
    QTest::newRow("last value below 16 bits") << Points{{0, 0}, {2000, 100}, {4000, -40000}} << 4095
                                              << AddressValues{{4000, -32768}, {4095, -32768}};
}

void TestEditorMath::splineFillsTheMemory()
{
    QFETCH(std::vector<WavePoint>, points);
    QFETCH(int, lastIndex);
    QFETCH(AddressValues, expected);
    std::array<std::int16_t, kArb16Size> out{};
    out.fill(0);
    InterpolateSpline(points, lastIndex, out);
    for (const auto& [adr, value] : expected) {
        QCOMPARE(out[static_cast<std::size_t>(adr)], value);
    }
    // A second computation over a buffer left full of another value gives the same result.
    std::array<std::int16_t, kArb16Size> again{};
    again.fill(1234);
    InterpolateSpline(points, lastIndex, again);
    // Compares 0..LastIndex in full, not just the probed addresses. An address the fill had
    // skipped would hold 0 in one buffer and 1234 in the other.
    QVERIFY(std::equal(out.begin(), out.begin() + lastIndex + 1, again.begin()));
    // For 4095 this checks that element 4096 kept its 1234. For 16384 there is no element behind
    // LastIndex, so the index is held to the last one and the comparison is with itself.
    QCOMPARE(again[static_cast<std::size_t>(std::min(lastIndex + 1, kArb16Size - 1))],
             lastIndex + 1 < kArb16Size ? 1234 : again.back());
}

void TestEditorMath::linear_data()
{
    using Points = std::vector<WavePoint>;
    using Expected = AddressValues;
    QTest::addColumn<Points>("points");
    QTest::addColumn<Expected>("expected");
    QTest::addColumn<bool>("generated");
    QTest::newRow("new signal") << Points{{0, 0}, {4095, 0}}
                                << Expected{{0, 0}, {2000, 0}, {4095, 0}} << true;
    // The line is a / 2, so each odd address lands on a half: 0.5 gives 0, 1.5 gives 2, 2.5 gives
    // 2, 3.5 gives 4 and 4.5 gives 4.
    QTest::newRow("halves to even") << Points{{0, 0}, {10, 5}, {4095, 5}}
                                    << Expected{{1, 0}, {2, 1}, {3, 2}, {4, 2},  {5, 2},   {6, 3},
                                                {7, 4}, {8, 4}, {9, 4}, {10, 5}, {4095, 5}}
                                    << true;
    // Unlike the spline, which holds the end values, the line runs on at both sides: with a slope
    // of 1 from 3000, address 4095 gets 1095 and address 0 gets -3000. The values are not held to
    // 2047 here.
    QTest::newRow("line continued past the last point")
        << Points{{3000, 0}, {4000, 1000}} << Expected{{4001, 1001}, {4095, 1095}, {0, -3000}}
        << true;
    // Address 2 would get 60000, which a 16-bit element cannot hold; without the limit it would
    // wrap to a negative value.
    QTest::newRow("held to 16 bits")
        << Points{{0, 0}, {1, 30000}} << Expected{{1, 30000}, {2, 32767}, {4095, 32767}} << true;
    QTest::newRow("one point") << Points{{700, -9}} << Expected{{0, -9}, {4095, -9}} << true;
    // With nothing to interpolate the function returns false and leaves the buffer as it was, here
    // at 123.
    QTest::newRow("no point") << Points{} << Expected{{0, 123}, {4095, 123}} << false;
    QTest::newRow("a repeated address skipped")
        << Points{{0, 0}, {100, 100}, {100, 900}, {200, 0}}
        << Expected{{100, 100}, {150, 50}, {200, 0}} << true;
}

void TestEditorMath::linear()
{
    QFETCH(std::vector<WavePoint>, points);
    QFETCH(AddressValues, expected);
    QFETCH(bool, generated);
    std::array<std::int16_t, kArb4Size> out{};
    out.fill(123);
    QCOMPARE(InterpolateLinear(points, 4095, out), generated);
    for (const auto& [adr, value] : expected) {
        QCOMPARE(out[static_cast<std::size_t>(adr)], value);
    }
    // The array has one element more than the 4K memory has addresses, so index 4096 is still
    // valid to read.
    QCOMPARE(out[4096], 123); // beyond LastIndex
}

// Address and value are treated differently: a row with an address outside 0..last is left out and
// counted, while a value beyond 2047 either way is held to the limit, counted, and the row kept.
void TestEditorMath::pointFromRow_data()
{
    QTest::addColumn<double>("adr");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("expectedAdr");
    QTest::addColumn<int>("expectedValue");
    QTest::addColumn<int>("held");
    const double nan = std::nan("");
    QTest::newRow("in range") << 17.0 << -2047.0 << 4095 << true << 17 << -2047 << 0;
    QTest::newRow("beyond 16 bits") << 4095.0 << 40000.0 << 4095 << true << 4095 << 2047 << 1;
    QTest::newRow("below") << 0.0 << -40000.0 << 4095 << true << 0 << -2047 << 1;
    QTest::newRow("just beyond") << 5.0 << 2048.0 << 4095 << true << 5 << 2047 << 1;
    QTest::newRow("16K end") << 16384.0 << 1.0 << 16384 << true << 16384 << 1 << 0;
    QTest::newRow("beyond 4K") << 4096.0 << 1.0 << 4095 << false << 0 << 0 << 0;
    QTest::newRow("negative") << -5.0 << 100.0 << 4095 << false << 0 << 0 << 0;
    QTest::newRow("far below") << -2e9 << 5.0 << 4095 << false << 0 << 0 << 0;
    // Addresses come as doubles, and this one fits no int. The range has to be checked before the
    // conversion, whose result would be undefined.
    QTest::newRow("far beyond") << 1e300 << 5.0 << 16384 << false << 0 << 0 << 0;
    // NaN compares false with both limits, so a test for "below 0 or above last" alone would let
    // it through.
    QTest::newRow("no number") << nan << 5.0 << 16384 << false << 0 << 0 << 0;
}

void TestEditorMath::pointFromRow()
{
    QFETCH(double, adr);
    QFETCH(double, value);
    QFETCH(int, last);
    QFETCH(bool, taken);
    QFETCH(int, expectedAdr);
    QFETCH(int, expectedValue);
    QFETCH(int, held);
    PointReading reading;
    const std::optional<WavePoint> p = PointFromRow(adr, value, last, reading);
    QCOMPARE(p.has_value(), taken);
    // A left-out row gives an empty optional, which must not be dereferenced.
    if (taken) {
        QCOMPARE(*p, (WavePoint{expectedAdr, expectedValue}));
    }
    QCOMPARE(reading.heldValues, held);
    QCOMPARE(reading.leftOut, taken ? 0 : 1);
}

// The samples are scaled so that the smallest becomes -1500 and the largest 1500. With 10 and 250
// as the ends, 130 gives 120 * 3000 / 240 - 1500 = 0.
void TestEditorMath::scopeReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("expected"); // elements 1, 2, 3, 2047, 2048
    // The extremes come first and 130 fills the rest, so a scaled 0 in elements 3 to 2048 shows
    // that these numbers were read.
    const auto spread = [](int i) { return i == 0 ? 10 : (i == 1 ? 250 : 130); };
    QTest::newRow("10, 250, 130 scaled")
        << Numbers(2048, spread) << true << QList<int>{-1500, 1500, 0, 0, 0};
    // Taken as a sample, the 0 would become the minimum and 10 would no longer scale to -1500.
    QTest::newRow("last number 0 repeats the one before")
        << Numbers(2047, spread, QStringLiteral(",0")) << true << QList<int>{-1500, 1500, 0, 0, 0};
    // The numbers are made whole before the scaling: 10, 250, 130 and 2. The span is 248, so 130
    // gives 128 * 3000 / 248 - 1500 = 48. The last number, 2, fills the remaining elements.
    QTest::newRow("blanks and a point") << QStringLiteral(" 10 ,\n250.4, 130.5,2") << true
                                        << QList<int>{-1403, 1500, 48, -1500, -1500};
    QTest::newRow("few numbers, no comma: the last fills")
        << QStringLiteral("0,255,100") << true << QList<int>{-1500, 1500, -324, -324, -324};
    // The comma starts a further, empty number that reads as 0, and this is what fills the rest.
    // 100 scales to 100 * 3000 / 255 - 1500, rounded to -324.
    QTest::newRow("few numbers and a comma: the rest reads 0")
        << QStringLiteral("0,255,100,") << true << QList<int>{-1500, 1500, -324, -1500, -1500};
    // All zeros have no span to divide by, yet the reply counts as valid and stays at 0. The same
    // goes for an empty text, while equal samples other than 0 are refused below.
    QTest::newRow("only zeros: nothing scaled")
        << Numbers(2048, [](int) { return 0; }) << true << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("empty") << QString() << true << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("blanks, tabs and line feeds inside a number")
        << QStringLiteral("1 0,2\t5 0,1\n30") << true << QList<int>{-1500, 1500, 0, 0, 0};
    // The test for 0 is made on the number as read, before it is made whole. 0.3 therefore counts
    // as a sample of 0, the span becomes 250, and 10 gives 10 * 3000 / 250 - 1500 = -1380.
    QTest::newRow("last number 0.3 is not 0: taken into the minimum")
        << Numbers(2047, spread, QStringLiteral(",0.3")) << true
        << QList<int>{-1380, 1500, 60, 60, -1500};
    QTest::newRow("all alike, not 0")
        << Numbers(2048, [](int) { return 77; }) << false << QList<int>{};
    QTest::newRow("a number beyond 16 bits")
        << QStringLiteral("10,40000,130") << false << QList<int>{};
    QTest::newRow("a number beyond a double")
        << QStringLiteral("10,250,1e999") << false << QList<int>{};
    // Blanks are removed and do not separate, so this is the one number 12345678910, beyond 16
    // bits.
    QTest::newRow("numbers without commas run together")
        << QStringLiteral("0 1 2 3 4 5 6 7 8 9 10") << false << QList<int>{};
}

void TestEditorMath::scopeReading()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, expected);
    const std::optional<ScopeBuffer> b = ReadScopeSamples(text);
    QCOMPARE(b.has_value(), valid);
    if (valid) {
        const QList<int> got{(*b)[1], (*b)[2], (*b)[3], (*b)[2047], (*b)[2048]};
        QCOMPARE(got, expected);
    }
}

// A copy needs ends at least three addresses apart and then takes both ends and all between them,
// in the direction of the drag.
void TestEditorMath::copyAddresses_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("size");
    QTest::addColumn<Addresses>("expected");
    QTest::newRow("left to right") << 100 << 103 << kArb4Size << Addresses{100, 101, 102, 103};
    QTest::newRow("right to left: taken in that order")
        << 103 << 100 << kArb4Size << Addresses{103, 102, 101, 100};
    QTest::newRow("two addresses apart: nothing") << 100 << 102 << kArb4Size << Addresses{};
    QTest::newRow("two apart, right to left: nothing") << 102 << 100 << kArb4Size << Addresses{};
    QTest::newRow("a click: nothing") << 100 << 100 << kArb4Size << Addresses{};
    // Each address is held on its own, so the list keeps the length of the drag: 4097 and 4098
    // become 4096, the last index of an array of kArb4Size elements, and appear as repeats.
    QTest::newRow("past the array's end: held to its last element")
        << 4094 << 4098 << kArb4Size << Addresses{4094, 4095, 4096, 4096, 4096};
    QTest::newRow("16K last address")
        << 16381 << 16384 << kArb16Size << Addresses{16381, 16382, 16383, 16384};
    QTest::newRow("before 0: held to 0") << -2 << 1 << kArb4Size << Addresses{0, 0, 0, 1};
}

void TestEditorMath::copyAddresses()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, size);
    QFETCH(Addresses, expected);
    const std::vector<int> got = CopyAddresses(from, to, size);
    QCOMPARE(Addresses(got.begin(), got.end()), expected);
}

// Value k goes to position + k, for as many values as the copy has, whichever way it was dragged.
// Targets outside 0..last are dropped, not moved to the edge.
void TestEditorMath::pasteTargets_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("copyStart");
    QTest::addColumn<int>("copyEnd");
    QTest::addColumn<int>("last");
    QTest::addColumn<Targets>("expected");
    QTest::newRow("inside") << 500 << 10 << 13 << 4095
                            << Targets{{0, 500}, {1, 501}, {2, 502}, {3, 503}};
    QTest::newRow("a copy made right to left is as wide")
        << 500 << 13 << 10 << 4095 << Targets{{0, 500}, {1, 501}, {2, 502}, {3, 503}};
    QTest::newRow("stops at the 4K end")
        << 4093 << 0 << 5 << 4095 << Targets{{0, 4093}, {1, 4094}, {2, 4095}};
    QTest::newRow("16K memory stops at 16383")
        << 16382 << 0 << 3 << 16383 << Targets{{0, 16382}, {1, 16383}};
    QTest::newRow("16K signal takes 16384")
        << 16382 << 0 << 3 << 16384 << Targets{{0, 16382}, {1, 16383}, {2, 16384}};
    QTest::newRow("on the last address") << 4095 << 0 << 3 << 4095 << Targets{{0, 4095}};
    QTest::newRow("beyond the end: nothing") << 4096 << 0 << 3 << 4095 << Targets{};
    // k keeps counting over the dropped values, so address 0 gets value 2 and not value 0.
    QTest::newRow("before 0: the first values left out")
        << -2 << 0 << 3 << 4095 << Targets{{2, 0}, {3, 1}};
    QTest::newRow("wholly before 0: nothing") << -9 << 0 << 3 << 4095 << Targets{};
}

void TestEditorMath::pasteTargets()
{
    QFETCH(int, position);
    QFETCH(int, copyStart);
    QFETCH(int, copyEnd);
    QFETCH(int, last);
    QFETCH(Targets, expected);
    Targets got;
    for (const PasteTarget& t : PasteTargets(position, copyStart, copyEnd, last)) {
        got.append({t.k, t.adr});
    }
    QCOMPARE(got, expected);
}

// The 16K memory and the 16K signal share the LastIndex 16384, but a write to the memory ends one
// address earlier. This gives the limit that the paste rows above use for the two cases.
void TestEditorMath::lastWritableAddress_data()
{
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<bool>("signal");
    QTest::addColumn<int>("expected");
    QTest::newRow("4K memory") << 4095 << false << 4095;
    QTest::newRow("4K signal") << 4095 << true << 4095;
    QTest::newRow("16K memory") << 16384 << false << 16383;
    QTest::newRow("16K signal") << 16384 << true << 16384;
}

void TestEditorMath::lastWritableAddress()
{
    QFETCH(int, lastIndex);
    QFETCH(bool, signal);
    QFETCH(int, expected);
    QCOMPARE(LastWritableAddress(lastIndex, signal), expected);
}

// Both ranges are half-open row indexes. "inside" holds the rows within the window, edges
// included; "joined" adds one neighbour at each side where there is one, so that the line can be
// drawn up to the window's edges.
void TestEditorMath::canvasRows_data()
{
    using Points = std::vector<WavePoint>;
    QTest::addColumn<Points>("rows");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("expected"); // inside first, last; joined first, last
    const Points rows{{0, 1}, {100, 2}, {200, 3}, {300, 4}, {4095, 5}};
    QTest::newRow("one row inside, a neighbour each side")
        << rows << 150 << 250 << QList<int>{2, 3, 1, 4};
    QTest::newRow("the whole range") << rows << 0 << 4095 << QList<int>{0, 5, 0, 5};
    QTest::newRow("rows on the window's edges are inside")
        << rows << 100 << 200 << QList<int>{1, 3, 0, 4};
    // The empty range 2..2 marks where a row would be inserted. Joined still takes rows 1 and 2,
    // at 100 and 200, whose line crosses 120..180.
    QTest::newRow("no row inside: the line crossing it")
        << rows << 120 << 180 << QList<int>{2, 2, 1, 3};
    QTest::newRow("at the right end") << rows << 4000 << 4095 << QList<int>{4, 5, 3, 5};
    // There is no neighbour on the left, so joined stops at row 0 and does not go below it.
    QTest::newRow("before the first row")
        << Points{{10, 1}, {20, 2}} << 0 << 5 << QList<int>{0, 0, 0, 1};
    QTest::newRow("beyond the last row")
        << Points{{10, 1}, {20, 2}} << 30 << 70 << QList<int>{2, 2, 1, 2};
    QTest::newRow("no rows") << Points{} << 0 << 4095 << QList<int>{0, 0, 0, 0};
}

void TestEditorMath::canvasRows()
{
    QFETCH(std::vector<WavePoint>, rows);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, expected);
    const CanvasRows r = CanvasRowsFor(rows, start, end);
    const QList<int> got{static_cast<int>(r.inside.first), static_cast<int>(r.inside.last),
                         static_cast<int>(r.joined.first), static_cast<int>(r.joined.last)};
    QCOMPARE(got, expected);
}

// Samples count from 1 and repeat every 2048 rows: row 2048 starts again at sample 1, and row 4095
// is 2047 rows into the second pass, which is sample 2048.
void TestEditorMath::scopeMultiple_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("sample");
    QTest::newRow("first row, first sample") << 0 << 1;
    QTest::newRow("2047th row, last sample") << 2047 << 2048;
    QTest::newRow("repeats after 2048 rows") << 2048 << 1;
    QTest::newRow("4K last row") << 4095 << 2048;
    QTest::newRow("16K table's last row") << 16383 << 2048;
    QTest::newRow("16K memory's 16384") << 16384 << 1;
}

void TestEditorMath::scopeMultiple()
{
    QFETCH(int, row);
    QFETCH(int, sample);
    QCOMPARE(ScopeSampleForRow(row), static_cast<std::size_t>(sample));
}

// Sample n lies at (n - 1) times the spacing, 2 in 4K and 8 in 16K, so sample 2048 lands on 4094
// or 16376. That is short of the end, and one more point repeats its value at 4095 or 16383.
void TestEditorMath::scopeFit_data()
{
    QTest::addColumn<bool>("memory4k");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("lastSample");
    QTest::addColumn<int>("end");
    QTest::newRow("4K") << true << 2 << 4094 << 4095;
    QTest::newRow("16K ends at the table's 16383") << false << 8 << 16376 << 16383;
}

void TestEditorMath::scopeFit()
{
    QFETCH(bool, memory4k);
    QFETCH(int, second);
    QFETCH(int, lastSample);
    QFETCH(int, end);
    ScopeBuffer samples{};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each sample holds its own index, so a point's value tells which sample it was taken
        // from. A 999 among the points would mean that element 0 was read.
        samples[i] = static_cast<std::int16_t>(i == 0 ? 999 : i); // element 0 is not a sample
    }
    const std::vector<WavePoint> points = ScopeFitPoints(samples, memory4k);
    // One point for each sample and the added end point.
    QCOMPARE(points.size(), std::size_t{kScopeSamples + 1});
    QCOMPARE(points.front(), (WavePoint{0, 1}));
    QCOMPARE(points.at(1), (WavePoint{second, 2}));
    QCOMPARE(points.at(kScopeSamples - 1), (WavePoint{lastSample, kScopeSamples}));
    QCOMPARE(points.back(), (WavePoint{end, kScopeSamples}));
}

// Runs without an application object, which these tests can do because they use no window and no
// event loop.
QTEST_APPLESS_MAIN(TestEditorMath)
#include "test_editor_math.moc"
