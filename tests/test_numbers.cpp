// SPDX-License-Identifier: MIT
#include "core/file_name.h"
#include "core/numbers.h"
#include "core/twips.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks the number, twip and file name helpers against fixed results. The table-driven tests come
// in pairs: a method ending in _data declares typed columns and fills rows, and Qt Test runs the
// method of the same base name once per row, where QFETCH reads the columns by name. The remaining
// tests compare a few values directly. The tests share no state and can run in any order.
class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    void patterns_data();
    void patterns();
    void leadingNumber_data();
    void leadingNumber();
    void userNumber_data();
    void userNumber();
    void halfEven();
    void decimalCharFromLocale();
    void twips();
    void trimmedFileName();
};

void TestNumbers::patterns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("point");

    // Half away from zero on the decimal value as a person reads it.
    QTest::newRow("0.205") << 0.205 << "0.00"
                           << "0.21";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67; the expected 2.68 needs the short decimal form 2.675 as the starting point.
    QTest::newRow("2.675") << 2.675 << "0.00"
                           << "2.68";
    QTest::newRow("-0.5") << -0.5 << "0.0000"
                          << "-0.5000";
    QTest::newRow("-2.675") << -2.675 << "0.00"
                            << "-2.68";
    QTest::newRow("0.00005") << 0.00005 << "0.0000"
                             << "0.0001";
    QTest::newRow("0.00004") << 0.00004 << "0.0000"
                             << "0.0000";
    // Nine integer digits meet a pattern with eight: the zeros set a minimum width, so the leading
    // digit is kept.
    QTest::newRow("123456789.00005") << 123456789.00005 << "00000000.0000"
                                     << "123456789.0001";
    QTest::newRow("1000 Hz") << 1000.0 << "00000000.0000"
                             << "00001000.0000";
    QTest::newRow("0.5 V") << 0.5 << "0.0000"
                           << "0.5000";
    QTest::newRow("1 s") << 1.0 << "0.00"
                         << "1.00";
    QTest::newRow("90 degrees") << 90.0 << "000.0"
                                << "090.0";
    QTest::newRow("carry into a new digit") << 9.9996 << "0.000"
                                            << "10.000";
    QTest::newRow("999.99996 Hz") << 999.99996 << "0.0000"
                                  << "1000.0000";
    QTest::newRow("0.0071 two decimals") << 0.0071 << "0.00"
                                         << "0.01";
    QTest::newRow("whole number") << 50.0 << "0"
                                  << "50";
    // The sign is dropped when rounding leaves only zeros, so -0.00001 gives 0.0000 and not
    // -0.0000.
    QTest::newRow("tiny negative is zero") << -0.00001 << "0.0000"
                                           << "0.0000";
    QTest::newRow("zero") << 0.0 << "0.0"
                          << "0.0";
    // 1.5e20 is beyond the range of a 64-bit integer, so the digits cannot be made by way of one.
    QTest::newRow("large") << 1.5e20 << "0.0"
                           << "150000000000000000000.0";
    QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "0.00"
                                << "0.00";
}

void TestNumbers::patterns()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, point);
    QCOMPARE(FormatNumber(value, pattern, u'.'), point);
    QString comma = point;
    // The pattern is written with a point for both calls; only the separator argument changes the
    // output, so the expected text differs in that one character.
    comma.replace(u'.', u',');
    QCOMPARE(FormatNumber(value, pattern, u','), comma);
}

void TestNumbers::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("finite");
    QTest::addColumn<double>("value");

    QTest::newRow("plain") << "1000.0000" << true << 1000.0;
    QTest::newRow("leading blanks") << "   1.5" << true << 1.5;
    QTest::newRow("line feed of the reply before") << "\n1000.0000" << true << 1000.0;
    QTest::newRow("carriage return and blank") << "\r 2.5" << true << 2.5;
    QTest::newRow("unit after") << "1.5VPP" << true << 1.5;
    QTest::newRow("sign") << "-0.5000" << true << -0.5;
    QTest::newRow("plus sign") << "+2" << true << 2.0;
    QTest::newRow("exponent") << "2.5E3" << true << 2500.0;
    QTest::newRow("e without digits") << "7e" << true << 7.0;
    QTest::newRow("comma ends the number") << "1,5" << true << 1.0;
    QTest::newRow("no number") << "x=" << true << 0.0;
    QTest::newRow("empty") << "" << true << 0.0;
    QTest::newRow("lone point") << "." << true << 0.0;
    QTest::newRow("point first") << ".25" << true << 0.25;
    // Overflow is the one row without a result. Text without a number still yields 0.0, and so
    // does the underflow in the next row.
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("underflow") << "1e-999" << true << 0.0;
    QTest::newRow("inf is no number") << "inf" << true << 0.0;
}

void TestNumbers::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, finite);
    QFETCH(double, value);
    const std::optional<double> parsed = ParseLeadingNumber(text);
    QCOMPARE(parsed.has_value(), finite);
    if (finite) {
        QCOMPARE(*parsed, value);
    }
}

void TestNumbers::userNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("value");

    // The QChar has to be spelled out, because Qt Test checks a row's value type against the
    // column's and a bare u',' is a char16_t.
    QTest::newRow("comma locale") << "1,5" << QChar(u',') << 1.5;
    QTest::newRow("point locale") << " 1.5 " << QChar(u'.') << 1.5;
    QTest::newRow("exponent") << "2E3" << QChar(u'.') << 2000.0;
    QTest::newRow("negative") << "-0,1" << QChar(u',') << -0.1;
    QTest::newRow("empty") << "" << QChar(u'.') << 0.0;
    QTest::newRow("lone E") << "E" << QChar(u'.') << 0.0;
    // Unlike ParseLeadingNumber, which keeps the number before foreign text, this parser gives 0.0
    // for the whole entry: 1/2 does not become 1.
    QTest::newRow("slash") << "1/2" << QChar(u'.') << 0.0;
    QTest::newRow("two separators") << "1.2.3" << QChar(u'.') << 0.0;
    QTest::newRow("other separator") << "1.5" << QChar(u',') << 0.0;
}

void TestNumbers::userNumber()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(double, value);
    QCOMPARE(ParseUserNumber(text, separator), value);
}

void TestNumbers::halfEven()
{
    // Ties go to the even neighbour: 50.5 lies between 50 and 51 and goes to 50, while 51.5 goes
    // up to 52.
    QCOMPARE(RoundHalfEven(50.5), 50.0);
    QCOMPARE(RoundHalfEven(51.5), 52.0);
    QCOMPARE(RoundHalfEven(0.5), 0.0);
    QCOMPARE(RoundHalfEven(-2.5), -2.0);
    QCOMPARE(RoundHalfEven(100.4), 100.0);
}

void TestNumbers::decimalCharFromLocale()
{
    QCOMPARE(DecimalCharFromLocale(QLocale(QLocale::German, QLocale::Germany)), 44);
    QCOMPARE(DecimalCharFromLocale(QLocale(QLocale::English, QLocale::UnitedStates)), 46);
    QCOMPARE(DecimalCharFromLocale(QLocale::c()), 46);
}

void TestNumbers::twips()
{
    // An inch has 1440 twips, so at 96 dpi a pixel is 15 twips and 100 pixels are 1500.
    QCOMPARE(PixelsToTwips(100, 96.0), 1500.0);
    QCOMPARE(TwipsToPixels(1500, 96.0), 100);
    // 7.5 twips per pixel at 192 dpi: halves go to the even neighbour.
    QCOMPARE(PixelsToTwips(1, 192.0), 8.0);
    // Three pixels are 22.5 twips, and the even neighbour is 22.
    QCOMPARE(PixelsToTwips(3, 192.0), 22.0);
}

void TestNumbers::trimmedFileName()
{
    // Only the padding blanks go: other white space can end a real name.
    QCOMPARE(TrimmedFileName(QStringLiteral("/tmp/a.set   ")), QStringLiteral("/tmp/a.set"));
    QCOMPARE(TrimmedFileName(QStringLiteral("   ")), QString());
    QCOMPARE(TrimmedFileName(QStringLiteral(" a.set\t")), QStringLiteral(" a.set\t"));
    // The blank is removed and trimming stops at the line feed, which stays.
    QCOMPARE(TrimmedFileName(QStringLiteral("a.set\n ")), QStringLiteral("a.set\n"));
}

QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
