// SPDX-License-Identifier: MIT
// The editor's arithmetic at the edges of its ranges, without a window: the line pen's
// values, the shown window after each change, the strip's addresses, the fit and the reading
// of the point entry. Random cases come from fixed seeds, so a failure repeats.
#include "editor_model/editor_geometry.h"
#include "editor_model/entry_text.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {
constexpr quint32 kSeed = 20;
constexpr int kRandomCases = 20000;
constexpr int kLastIndexes[] = {4095, 16384};

int Round(double v)
{
    return static_cast<int>(std::nearbyint(v)); // ties to even in the default rounding mode
}

double Uniform(QRandomGenerator& r, double from, double to)
{
    return from + r.generateDouble() * (to - from);
}

// A window as the editor may hold it: inside the range, or left over from the 16K range.
ViewWindow RandomWindow(QRandomGenerator& r, int lastIndex, bool anyWindow)
{
    if (anyWindow) {
        const int start = r.bounded(-20000, 20000);
        return {start, start + r.bounded(1, 40000)};
    }
    const int start = r.bounded(0, lastIndex - kMinWindowWidth);
    return {start, start + r.bounded(kMinWindowWidth, lastIndex - start + 1)};
}

bool Inside(ViewWindow w, int lastIndex)
{
    return 0 <= w.start && w.start < w.end && w.end <= lastIndex && w.end - w.start <= lastIndex;
}
} // namespace

class TestEditorEdges : public QObject
{
    Q_OBJECT
private slots:
    void shortLines_data();
    void shortLines();
    void linesStayOnTheLine();

    void windowAfterEachChange_data();
    void windowAfterEachChange();
    void windowsStayInside();

    void dragBeyondTheStrip();
    void dragsStayOnTheStrip();

    void fit_data();
    void fit();

    void entryNumbers_data();
    void entryNumbers();
    void entryCharacters_data();
    void entryCharacters();
};

void TestEditorEdges::shortLines_data()
{
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    QTest::addColumn<QList<int>>("values"); // from the lower address up
    QTest::newRow("neighbours, equal heights")
        << QPointF(100.45, 300) << QPointF(100.55, 300) << QList<int>{300, 300};
    QTest::newRow("neighbours, rising")
        << QPointF(100.45, 500) << QPointF(100.55, 600) << QList<int>{500, 600};
    QTest::newRow("neighbours, right to left")
        << QPointF(100.55, 600) << QPointF(100.45, 500) << QList<int>{500, 600};
    QTest::newRow("one address: the first click's value")
        << QPointF(1300.4, 700) << QPointF(1300.2, 300) << QList<int>{700};
    QTest::newRow("ends at the rounded addresses")
        << QPointF(9.6, 0) << QPointF(12.4, 300) << QList<int>{0, 150, 300};
    QTest::newRow("held to the range")
        << QPointF(5, 2058) << QPointF(6, -3000) << QList<int>{2047, -2047};
}

void TestEditorEdges::shortLines()
{
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QFETCH(QList<int>, values);
    const PenLine line = LineBetweenClicks(first, second);
    QCOMPARE(line.to - line.from + 1, values.size());
    QList<int> written;
    for (int a = line.from; a <= line.to; ++a) {
        written << line.valueAt(a);
    }
    QCOMPARE(written, values);
}

void TestEditorEdges::linesStayOnTheLine()
{
    QRandomGenerator random(kSeed);
    for (int i = 0; i < kRandomCases; ++i) {
        const int last = kLastIndexes[i % 2];
        const ViewWindow w = RandomWindow(random, last, false);
        const int margin = ViewMarginFor(w.start, w.end);
        // Clicks inside the canvas and in 0..last; every other pair a short one.
        const auto x = [&] {
            return std::clamp(Uniform(random, w.start - margin, w.end + margin), 0.0, 1.0 * last);
        };
        const QPointF first(x(), Uniform(random, -2047, 2047));
        const double x2 =
            i % 4 < 2 ? std::clamp(first.x() + Uniform(random, -1.5, 1.5), 0.0, 1.0 * last) : x();
        const QPointF second(x2, i % 8 == 0 ? first.y() : Uniform(random, -2047, 2047));
        const PenLine line = LineBetweenClicks(first, second);
        const auto context = [&] {
            return QStringLiteral("case %1: (%2, %3) (%4, %5)")
                .arg(i)
                .arg(first.x(), 0, 'g', 17)
                .arg(first.y(), 0, 'g', 17)
                .arg(second.x(), 0, 'g', 17)
                .arg(second.y(), 0, 'g', 17);
        };
        QVERIFY2(line.from == std::min(Round(first.x()), Round(second.x())) &&
                     line.to == std::max(Round(first.x()), Round(second.x())),
                 qPrintable(context()));
        const bool firstIsFrom = Round(first.x()) <= Round(second.x());
        const double yFrom = firstIsFrom ? first.y() : second.y();
        const double yTo = firstIsFrom ? second.y() : first.y();
        const int low = Round(std::min(yFrom, yTo));
        const int high = Round(std::max(yFrom, yTo));
        QVERIFY2(line.valueAt(line.from) == Round(yFrom), qPrintable(context()));
        QVERIFY2(line.valueAt(line.to) == Round(line.to == line.from ? yFrom : yTo),
                 qPrintable(context()));
        const int step = std::max(1, (line.to - line.from) / 50);
        for (int a = line.from; a <= line.to; a += step) {
            const int v = line.valueAt(a);
            QVERIFY2(-2047 <= v && v <= 2047 && low <= v && v <= high,
                     qPrintable(context() + QStringLiteral(" at %1: %2").arg(a).arg(v)));
            if (line.to > line.from) {
                const long double exact = yFrom + (static_cast<long double>(yTo) - yFrom) *
                                                      (a - line.from) / (line.to - line.from);
                QVERIFY2(std::fabs(static_cast<long double>(v) - exact) <= 0.5L + 1e-9L,
                         qPrintable(context() + QStringLiteral(" at %1: %2").arg(a).arg(v)));
            }
        }
    }
}

void TestEditorEdges::windowAfterEachChange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("newStart");
    QTest::addColumn<int>("newEnd");
    QTest::newRow("the whole 16K strip in 4K") << 0 << 16384 << 4095 << 0 << 4095;
    QTest::newRow("beyond the 4K range, kept wide") << 3000 << 5000 << 4095 << 2095 << 4095;
    QTest::newRow("left over from a right click") << -12289 << 4095 << 4095 << 0 << 4095;
    QTest::newRow("inside: unchanged") << 1000 << 2000 << 4095 << 1000 << 2000;
    QTest::newRow("the whole 16K range") << 0 << 16384 << 16384 << 0 << 16384;
    QTest::newRow("below 0, width kept") << -300 << 700 << 16384 << 0 << 1000;
}

void TestEditorEdges::windowAfterEachChange()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, last);
    QFETCH(int, newStart);
    QFETCH(int, newEnd);
    QCOMPARE(WindowInside({start, end}, last), (ViewWindow{newStart, newEnd}));
    // A right click inside such a window gives the window inside as well.
    const ViewWindow inside{newStart, newEnd};
    const RightClickResult click = WindowAfterRightClick({start, end}, ViewMarginFor(start, end),
                                                         (newStart + newEnd) / 2.0, last);
    QCOMPARE(click.window, inside);
    QVERIFY(!click.moved);
}

void TestEditorEdges::windowsStayInside()
{
    QRandomGenerator random(kSeed + 1);
    for (int i = 0; i < kRandomCases; ++i) {
        const int last = kLastIndexes[i % 2];
        const bool anyWindow = i % 3 == 0;
        const ViewWindow w = RandomWindow(random, anyWindow ? 16384 : last, anyWindow);
        const int width = w.end - w.start;
        const auto context =
            QStringLiteral("case %1: %2..%3 in 0..%4").arg(i).arg(w.start).arg(w.end).arg(last);
        const ViewWindow held = WindowInside(w, last);
        QVERIFY2(Inside(held, last), qPrintable(context));
        QVERIFY2(held.end - held.start == std::min(width, last), qPrintable(context));
        if (Inside(w, last)) {
            QVERIFY2(held == w, qPrintable(context));
        }

        const int margin = ViewMarginFor(w.start, w.end);
        const double x = Uniform(random, w.start - margin, w.end + margin);
        const RightClickResult click = WindowAfterRightClick(w, margin, x, last);
        const QString clickContext = context + QStringLiteral(" click at %1").arg(x);
        QVERIFY2(Inside(click.window, last), qPrintable(clickContext));
        QVERIFY2(click.window.end - click.window.start == std::min(width, last),
                 qPrintable(clickContext));
        if (!click.moved) {
            QVERIFY2(click.window == held, qPrintable(clickContext));
        } else if (Inside(w, last)) {
            // Half the width toward the margin clicked, held at the range's end.
            const bool left = x < w.start;
            const int half = Round(width / 2.0);
            const int expected = std::clamp(w.start + (left ? -half : half), 0, last - width);
            QVERIFY2(click.window.start == expected, qPrintable(clickContext));
        }
    }
}

void TestEditorEdges::dragBeyondTheStrip()
{
    // From 10000 to two strip widths past the right end of the 16K strip.
    const std::int16_t from = StripAddress(10000, 16384);
    const std::int16_t to = StripAddress(3.0 * 16384, 16384);
    QCOMPARE(to, 16384);
    QCOMPARE(WindowFromDrag(from, to, 16384), (ViewWindow{10000, 16384}));
    QCOMPARE(StripAddress(-1e9, 4095), 0);
    QCOMPARE(StripAddress(1e9, 4095), 4095);
    QCOMPARE(StripAddress(std::nan(""), 4095), 0);
}

void TestEditorEdges::dragsStayOnTheStrip()
{
    QRandomGenerator random(kSeed + 2);
    for (int i = 0; i < kRandomCases; ++i) {
        const int last = kLastIndexes[i % 2];
        const auto position = [&] {
            return i % 10 == 0 ? Uniform(random, -1e7, 1e7)
                               : Uniform(random, -3.0 * last, 4.0 * last);
        };
        const double a = position();
        const double b = position();
        const std::int16_t sa = StripAddress(a, last);
        const std::int16_t sb = StripAddress(b, last);
        const auto context =
            QStringLiteral("case %1: %2 to %3 in 0..%4").arg(i).arg(a).arg(b).arg(last);
        QVERIFY2(0 <= sa && sa <= last && 0 <= sb && sb <= last, qPrintable(context));
        const ViewWindow w = WindowFromDrag(sa, sb, last);
        QVERIFY2(Inside(w, last) && w.end - w.start >= kMinWindowWidth, qPrintable(context));
        const auto onStrip = [last](double x) { return 0.0 <= x && x <= last; };
        if (onStrip(a) && onStrip(b)) {
            QVERIFY2(w == WindowFromDrag(Round(a), Round(b), last), qPrintable(context));
        } else if (onStrip(a) && b > last && last - Round(a) > kMinWindowWidth) {
            QVERIFY2(w == (ViewWindow{Round(a), last}), qPrintable(context));
        }
    }
}

void TestEditorEdges::fit_data()
{
    QTest::addColumn<int>("values");
    QTest::addColumn<int>("last");
    QTest::newRow("16385 copied in 16K, fitted in 4K") << 16385 << 4095;
    QTest::newRow("16385 in 16K") << 16385 << 16384;
    QTest::newRow("4097 in 4K") << 4097 << 4095;
    QTest::newRow("101 in 4K") << 101 << 4095;
    QTest::newRow("2049 samples in 16K") << 2049 << 16384;
    QTest::newRow("three") << 3 << 4095;
}

void TestEditorEdges::fit()
{
    QFETCH(int, values);
    QFETCH(int, last);
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(values));
    for (std::size_t k = 0; k < buffer.size(); ++k) {
        buffer[k] = static_cast<std::int16_t>(static_cast<int>(k % 4095) - 2047);
    }
    const std::vector<WavePoint> points = FitPoints(buffer, last);
    const int n = values - 1;
    QCOMPARE(static_cast<int>(points.size()), std::min(n, last) + 1);
    QCOMPARE(points.front(), (WavePoint{0, buffer.front()}));
    QCOMPARE(points.back().adr, last);
    // Each address once, rising; each takes the first value that lands on it.
    std::size_t p = 0;
    int previous = -1;
    for (int k = 0; k <= n; ++k) {
        const int adr = Round(static_cast<double>(k) * last / n);
        if (adr == previous) {
            continue;
        }
        QVERIFY(p < points.size());
        QCOMPARE(points[p], (WavePoint{adr, buffer[static_cast<std::size_t>(k)]}));
        previous = adr;
        ++p;
    }
    QCOMPARE(p, points.size());
}

void TestEditorEdges::entryNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("number");
    QTest::newRow("digits then a minus") << QStringLiteral("1234-") << true << 1234;
    QTest::newRow("a value then a minus") << QStringLiteral("5-") << true << 5;
    QTest::newRow("as the program writes it") << QStringLiteral(" 4095") << true << 4095;
    QTest::newRow("negative") << QStringLiteral("-2047") << true << -2047;
    QTest::newRow("minus zero") << QStringLiteral("-0") << true << 0;
    QTest::newRow("digits after digits and minus") << QStringLiteral("12-3") << true << 12;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("a minus") << QStringLiteral("-") << false << 0;
    QTest::newRow("two minus signs") << QStringLiteral("--5") << false << 0;
    QTest::newRow("a minus after a blank") << QStringLiteral(" -") << false << 0;
    QTest::newRow("a row of digits") << QStringLiteral("99999999999999") << true << 2147483647;
}

void TestEditorEdges::entryNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, number);
    const std::optional<int> n = LeadingWholeNumber(text);
    QCOMPARE(n.has_value(), readable);
    if (readable) {
        QCOMPARE(*n, number);
    }
}

void TestEditorEdges::entryCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptCursor");
    QTest::newRow("letters around a digit")
        << QStringLiteral("x7y") << 3 << QStringLiteral("7") << 1;
    QTest::newRow("point and blank")
        << QStringLiteral("1a2. 3-") << 2 << QStringLiteral("123-") << 1;
    QTest::newRow("a pasted blank") << QStringLiteral(" 12") << 0 << QStringLiteral("12") << 0;
    QTest::newRow("only what the keys type")
        << QStringLiteral("-45") << 3 << QStringLiteral("-45") << 3;
}

void TestEditorEdges::entryCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, kept);
    QFETCH(int, keptCursor);
    QCOMPARE(KeepEntryCharacters(text, cursor), kept);
    QCOMPARE(cursor, keptCursor);
}

QTEST_APPLESS_MAIN(TestEditorEdges)
#include "test_editor_edges.moc"
