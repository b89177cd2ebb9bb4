// SPDX-License-Identifier: MIT
#include "draw_anchor.h"

#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {
// Draws a table of addresses and values from an SQLite database into two images: a strip with the
// whole memory and the current view highlighted, and a canvas with the view alone inside a frame.
// The constructor prepares one query, and each redraw runs it again, so the database read is part
// of every redraw. The rows pass through a Scale into pixels and then to Curve, which relies on
// their rising address order. Without a prepared query redraw returns false and leaves the images
// alone.
constexpr double kTop = 2060.0;
// Twice kTop, so that 0 falls at half the height; the two must change together.
constexpr double kSpan = 4120.0;
constexpr double kMaxValue = 2047.0;

// User units to pixels: addresses left..right across, values kTop..-kTop down.
struct Scale
{
    double left;
    double right;
    QSize size;
    // The y axis is flipped: in an image 412 pixels high, 2060 maps to 0, 2047 to 1.3 and -2060 to
    // 412. left and right must differ, since their difference is a divisor.
    QPointF operator()(double x, double y) const
    {
        return {(x - left) / (right - left) * size.width(), (kTop - y) / kSpan * size.height()};
    }
};

void Grid(QPainter& p, const Scale& s, int lastIndex, int from, int to)
{
    // Lines stand on the last address of each step. A lastIndex of 4095 gives 511, 1023 and so on
    // up to 3583, with 2047, the middle, drawn wider.
    const int step = lastIndex > 4095 ? 1024 : 512;
    for (int i = step - 1; i < lastIndex; i += step) {
        if (from <= i && i <= to) {
            p.setPen(QPen(QColor(192, 192, 192), i == lastIndex / 2 ? 2 : 1));
            p.drawLine(s(i, -kMaxValue), s(i, kMaxValue));
        }
    }
    p.setPen(QPen(QColor(192, 192, 192), 2));
    p.drawLine(s(from, 0), s(to, 0));
}
// The curve through points in pixels. Many points a pixel column (a whole memory across the
// screen) become one box a column from the lowest to the highest point, pen wide: what a
// stroke through them covers, at a fraction of a wide polyline's cost. Fewer are drawn as
// single segments.
void Curve(QPainter& p, const QPolygonF& pixels, int width)
{
    if (pixels.size() < 2) {
        return;
    }
    const double extent = std::max(1.0, pixels.last().x() - pixels.first().x());
    // Over an extent of 1000 pixels, 1999 points are drawn as segments and 2000 as boxes.
    if (static_cast<double>(pixels.size()) < 2.0 * extent) {
        QVector<QLineF> segments;
        segments.reserve(pixels.size() - 1);
        for (qsizetype i = 1; i < pixels.size(); ++i) {
            segments << QLineF(pixels[i - 1], pixels[i]);
        }
        p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(segments);
        return;
    }
    const int before = (width - 1) / 2;
    double previous = pixels.first().y();
    qsizetype i = 0;
    while (i < pixels.size()) {
        const int column = static_cast<int>(std::floor(pixels[i].x()));
        // Starting from the last y of the column before makes neighbouring boxes meet, so a steep
        // curve has no gaps.
        double low = std::min(previous, pixels[i].y());
        double high = std::max(previous, pixels[i].y());
        for (++i; i < pixels.size() && std::floor(pixels[i].x()) == column; ++i) {
            low = std::min(low, pixels[i].y());
            high = std::max(high, pixels[i].y());
        }
        previous = pixels[i - 1].y();
        const int top = static_cast<int>(std::floor(low)) - before;
        // With width 3, a low of 10.2 and a high of 14.7 give rows 9 to 15: the rows touched, and
        // one more on either side for the pen.
        const int bottom = static_cast<int>(std::floor(high)) - before + width - 1;
        p.fillRect(QRect(column - before, top, width, bottom - top + 1), Qt::black);
    }
}
} // namespace

DrawAnchor::DrawAnchor(const char* path, const char* table, QSize strip, QSize canvas)
    : m_strip(strip, QImage::Format_RGB32), m_canvas(canvas, QImage::Format_RGB32)
{
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return;
    }
    // SQLite cannot bind a table name as a parameter, so it is put into the text. The sort order
    // is what lets Curve gather points column by column.
    const QByteArray sql = QStringLiteral("select adr, value from %1 order by adr")
                               .arg(QString::fromLatin1(table))
                               .toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_read, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_read);
        m_read = nullptr;
    }
}

DrawAnchor::~DrawAnchor()
{
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(m_read);
    sqlite3_close(m_db);
}

bool DrawAnchor::redraw(int viewStart, int viewEnd, int lastIndex)
{
    if (m_read == nullptr) {
        return false;
    }
    m_rows.clear();
    while (sqlite3_step(m_read) == SQLITE_ROW) {
        m_rows.emplace_back(sqlite3_column_int(m_read, 0), sqlite3_column_int(m_read, 1));
    }
    // Rewinds the statement so that the next redraw starts at the first row, and ends the read on
    // the database.
    sqlite3_reset(m_read);

    const Scale strip{0, static_cast<double>(lastIndex), m_strip.size()};
    // A twentieth of the view on each side: 819 addresses for 0..16384. The minimum of 1 keeps the
    // scale's divisor above zero even when the view is a single address.
    const int margin = std::max(1, (viewEnd - viewStart) / 20);
    const Scale canvas{static_cast<double>(viewStart - margin),
                       static_cast<double>(viewEnd + margin), m_canvas.size()};
    {
        QPainter p(&m_strip);
        p.fillRect(m_strip.rect(), QColor(255, 192, 128));
        // Painted before the grid and the curve, which would otherwise be hidden under it.
        p.fillRect(QRectF(strip(viewStart, kMaxValue), strip(viewEnd, -kMaxValue)),
                   QColor(255, 255, 128));
        Grid(p, strip, lastIndex, 0, lastIndex);
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const QPointF& r : m_rows) {
            line << strip(r.x(), r.y());
        }
        Curve(p, line, 2);
    }
    {
        QPainter p(&m_canvas);
        p.fillRect(m_canvas.rect(), QColor(255, 255, 128));
        Grid(p, canvas, lastIndex, viewStart, viewEnd);
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const QPointF& r : m_rows) {
            // One address beyond each end is kept, so that the curve runs on past the edge of the
            // view.
            if (viewStart - 1 <= r.x() && r.x() <= viewEnd + 1) {
                line << canvas(r.x(), r.y());
            }
        }
        Curve(p, line, 3);
        const QColor frame(192, 192, 255);
        // The frame comes last to cover what the curve draws outside the view. The side bands span
        // the full height and so fill the corners; the other two leave -2048..2048 open.
        p.fillRect(QRectF(canvas(viewStart - margin, kTop), canvas(viewStart, -kTop)), frame);
        p.fillRect(QRectF(canvas(viewEnd, kTop), canvas(viewEnd + margin, -kTop)), frame);
        p.fillRect(QRectF(canvas(viewStart, kTop), canvas(viewEnd, kMaxValue + 1)), frame);
        p.fillRect(QRectF(canvas(viewStart, -kMaxValue - 1), canvas(viewEnd, -kTop)), frame);
    }
    return true;
}
