// SPDX-License-Identifier: MIT
// The wheel's arithmetic without a window: zoom about a place on the canvas, the sideways
// move, the whole range, and the gathering of a touchpad's small deltas.
#include "editor_model/view_zoom.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(ViewWindow)

namespace {
constexpr quint32 kSeed = 5740;
constexpr int kSequences = 4000;
constexpr int kStepsPerSequence = 30;
constexpr int kLast4k = 4095;
constexpr int kLast16k = 16384;
// Rounding the new start to a whole address moves the anchor by half an address at most.
constexpr double kAnchorTolerance = 0.5 + 1e-9;

int Width(ViewWindow w)
{
    return w.end - w.start;
}

QString Describe(ViewWindow w)
{
    return QStringLiteral("%1..%2").arg(w.start).arg(w.end);
}
} // namespace

class TestEditorZoom : public QObject
{
    Q_OBJECT
private slots:
    void zoom_data();
    void zoom();
    void zoomProperties();
    void pan_data();
    void pan();
    void touchpadDeltasAddUp();
};

void TestEditorZoom::zoom_data()
{
    QTest::addColumn<ViewWindow>("window");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("notches");
    QTest::addColumn<int>("lastIndex");
    QTest::addColumn<ViewWindow>("expected");

    // 1000..2000 has a margin of 20: the canvas shows 980..2020.
    QTest::newRow("in, about the middle")
        << ViewWindow{1000, 2000} << 0.5 << 1.0 << kLast4k << ViewWindow{1100, 1900};
    QTest::newRow("in, about the left edge")
        << ViewWindow{1000, 2000} << 0.0 << 1.0 << kLast4k << ViewWindow{996, 1796};
    QTest::newRow("out, about the right edge")
        << ViewWindow{1000, 2000} << 1.0 << -1.0 << kLast4k << ViewWindow{745, 1995};
    QTest::newRow("two notches at once")
        << ViewWindow{1000, 2000} << 0.5 << 2.0 << kLast4k << ViewWindow{1180, 1820};
    QTest::newRow("in at the narrowest")
        << ViewWindow{500, 540} << 0.3 << 1.0 << kLast4k << ViewWindow{500, 540};
    QTest::newRow("in to the narrowest")
        << ViewWindow{500, 545} << 0.5 << 1.0 << kLast4k << ViewWindow{502, 542};
    QTest::newRow("out at the whole range")
        << ViewWindow{0, kLast4k} << 0.5 << -1.0 << kLast4k << ViewWindow{0, kLast4k};
    QTest::newRow("out to the whole 16K range")
        << ViewWindow{1000, 15000} << 0.9 << -1.0 << kLast16k << ViewWindow{0, kLast16k};
    // At the canvas's edge the address in the margin stays; about a place inside, the
    // window meets an end of the range and stops there.
    QTest::newRow("out about the left edge at 0")
        << ViewWindow{0, 1000} << 0.0 << -1.0 << kLast4k << ViewWindow{5, 1255};
    QTest::newRow("out about the middle at 0")
        << ViewWindow{0, 1000} << 0.5 << -1.0 << kLast4k << ViewWindow{0, 1250};
    QTest::newRow("out about the right edge at the end")
        << ViewWindow{3095, 4095} << 1.0 << -1.0 << kLast4k << ViewWindow{2840, 4090};
    QTest::newRow("out about the middle at the end")
        << ViewWindow{3095, 4095} << 0.5 << -1.0 << kLast4k << ViewWindow{2845, 4095};
    QTest::newRow("a window too narrow is widened")
        << ViewWindow{100, 125} << 0.5 << 1.0 << kLast4k << ViewWindow{92, 132};
    QTest::newRow("a place off the canvas is its edge")
        << ViewWindow{1000, 2000} << 1.7 << 1.0 << kLast4k << ViewWindow{1204, 2004};
    QTest::newRow("no place at all changes nothing")
        << ViewWindow{1000, 2000} << std::nan("") << 1.0 << kLast4k << ViewWindow{1000, 2000};
}

void TestEditorZoom::zoom()
{
    QFETCH(ViewWindow, window);
    QFETCH(double, fraction);
    QFETCH(double, notches);
    QFETCH(int, lastIndex);
    QFETCH(ViewWindow, expected);
    const ViewWindow got = ZoomedWindow(window, fraction, notches, lastIndex);
    QCOMPARE(Describe(got), Describe(expected));
}

void TestEditorZoom::zoomProperties()
{
    // Random windows, places and turns, each sequence zooming and moving on from where the
    // last step left the window, as a user turning the wheel does.
    QRandomGenerator random(kSeed);
    const double turns[] = {1.0, -1.0, 0.125, -0.125, 3.0, -3.0, 0.5, -2.0};
    for (int s = 0; s < kSequences; ++s) {
        const int last = random.bounded(2) == 0 ? kLast4k : kLast16k;
        const int width = random.bounded(kMinWindowWidth, last + 1);
        const int start = random.bounded(0, last - width + 1);
        ViewWindow w{start, start + width};
        for (int step = 0; step < kStepsPerSequence; ++step) {
            const bool zoomStep = random.bounded(4) != 0;
            const double notches = random.bounded(3) == 0
                                       ? (random.bounded(961) - 480) / double(kWheelNotch)
                                       : turns[random.bounded(8)];
            const double fraction = random.generateDouble();
            const ViewWindow next = zoomStep ? ZoomedWindow(w, fraction, notches, last)
                                             : PannedWindow(w, notches, last);
            const QByteArray where =
                QStringLiteral("sequence %1 step %2: %3 %4 %5 notches at %6 gave %7")
                    .arg(s)
                    .arg(step)
                    .arg(Describe(w), zoomStep ? QStringLiteral("zoom") : QStringLiteral("pan"))
                    .arg(notches)
                    .arg(fraction)
                    .arg(Describe(next))
                    .toUtf8();
            QVERIFY2(next.start >= 0 && next.end <= last, where.constData());
            QVERIFY2(Width(next) >= kMinWindowWidth && Width(next) <= last, where.constData());
            if (zoomStep) {
                // In never widens, out never narrows; the address under the pointer stays
                // under it unless the window met an end of the range.
                QVERIFY2(notches > 0 ? Width(next) <= Width(w) : Width(next) >= Width(w),
                         where.constData());
                const double before = AddressOnCanvas(w, fraction);
                const double after = AddressOnCanvas(next, fraction);
                QVERIFY2(std::fabs(after - before) <= kAnchorTolerance || next.start == 0 ||
                             next.end == last,
                         where.constData());
            } else {
                QVERIFY2(Width(next) == Width(w), where.constData());
            }
            w = next;
        }
        // Home after whatever the wheel did.
        QCOMPARE(Describe(WholeRange(last)), Describe(ViewWindow{0, last}));
    }
}

void TestEditorZoom::pan_data()
{
    QTest::addColumn<ViewWindow>("window");
    QTest::addColumn<double>("notches");
    QTest::addColumn<ViewWindow>("expected");

    QTest::newRow("a notch up moves toward 0")
        << ViewWindow{1000, 2000} << 1.0 << ViewWindow{900, 1900};
    QTest::newRow("a notch down moves away from 0")
        << ViewWindow{1000, 2000} << -1.0 << ViewWindow{1100, 2100};
    QTest::newRow("half a notch") << ViewWindow{1000, 2000} << 0.5 << ViewWindow{950, 1950};
    QTest::newRow("held at 0") << ViewWindow{30, 430} << 1.0 << ViewWindow{0, 400};
    QTest::newRow("held at the right end")
        << ViewWindow{3500, 4095} << -1.0 << ViewWindow{3500, 4095};
    QTest::newRow("the narrowest moves by 4")
        << ViewWindow{500, 540} << 1.0 << ViewWindow{496, 536};
}

void TestEditorZoom::pan()
{
    QFETCH(ViewWindow, window);
    QFETCH(double, notches);
    QFETCH(ViewWindow, expected);
    QCOMPARE(Describe(PannedWindow(window, notches, kLast4k)), Describe(expected));
}

void TestEditorZoom::touchpadDeltasAddUp()
{
    // Applies a run of equal deltas as the editor does: each change uses up its part of the
    // gathered turn.
    const auto turned = [](ViewWindow w, int delta, int times, bool zoomStep) {
        WheelTurns turns;
        for (int i = 0; i < times; ++i) {
            const double notches = turns.add(delta);
            const ViewWindow next = zoomStep ? ZoomedWindow(w, 0.5, notches, kLast4k)
                                             : PannedWindow(w, notches, kLast4k);
            turns.use(zoomStep ? ZoomNotches(w, next) : PanNotches(w, next));
            w = next;
        }
        return w;
    };
    // Deltas of 1: each alone is a 0.2 % zoom, less than an address of the narrowest window;
    // gathered, a notch's worth widens it by a quarter, as one notch does.
    ViewWindow w = turned({500, 540}, -1, kWheelNotch, true);
    QVERIFY2(Width(w) >= 49 && Width(w) <= 51, qPrintable(Describe(w)));
    // Eighths of a notch, in and sideways, end where one notch does.
    w = turned({1000, 2000}, kWheelNotch / 8, 8, true);
    QVERIFY2(std::abs(Width(w) - 800) <= 1, qPrintable(Describe(w)));
    w = turned({500, 540}, -kWheelNotch / 8, 8, false);
    QCOMPARE(Describe(w), Describe(ViewWindow{504, 544}));

    // What a change did not use waits for the next delta; turning back starts afresh; a
    // whole notch that changed nothing is dropped.
    WheelTurns turns;
    QCOMPARE(turns.add(60), 0.5);
    turns.use(0.3);
    QCOMPARE(turns.add(12), 0.3);
    QCOMPARE(turns.add(-30), -0.25);
    turns.use(0.0);
    QCOMPARE(turns.add(-90), -1.0);
    turns.use(0.0);
    QCOMPARE(turns.add(-1), -1.0 / kWheelNotch);
    // A delta no wheel sends counts as ten notches.
    turns.reset();
    QCOMPARE(turns.add(1 << 30), 10.0);
}

QTEST_GUILESS_MAIN(TestEditorZoom)
#include "test_editor_zoom.moc"
