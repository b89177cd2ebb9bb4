// SPDX-License-Identifier: MIT
#include "editor/editor_canvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Several points to a pixel column, as a whole memory on a screen's width.
bool IsDense(const QPolygonF& pixels)
{
    const double extent = std::fabs(pixels.last().x() - pixels.first().x());
    return static_cast<double>(pixels.size()) >= 2.0 * std::max(1.0, extent);
}

// Points in ascending x drawn into whole pixel columns: where many fall into one column,
// the line through them covers the span between the lowest and the highest, which two
// points per column draw as well. Thousands of points become about two per column.
QPolygonF ReducedToColumns(const QPolygonF& pixels)
{
    if (pixels.size() < 2) {
        return pixels;
    }
    const double extent = pixels.last().x() - pixels.first().x();
    if (static_cast<double>(pixels.size()) < 4.0 * std::max(1.0, std::fabs(extent))) {
        return pixels; // few points a column: nothing to gain
    }
    QPolygonF reduced;
    reduced.reserve(static_cast<qsizetype>(std::fabs(extent)) * 2 + 8);
    qsizetype i = 0;
    const qsizetype n = pixels.size();
    while (i < n) {
        const double column = std::floor(pixels[i].x());
        QPointF low = pixels[i];
        QPointF high = pixels[i];
        qsizetype lowAt = i;
        qsizetype highAt = i;
        qsizetype j = i + 1;
        while (j < n && std::floor(pixels[j].x()) == column) {
            if (pixels[j].y() < low.y()) {
                low = pixels[j];
                lowAt = j;
            }
            if (pixels[j].y() > high.y()) {
                high = pixels[j];
                highAt = j;
            }
            ++j;
        }
        // The first and last points keep the joins to the neighbouring columns.
        reduced << pixels[i];
        if (lowAt < highAt) {
            reduced << low << high;
        } else if (highAt < lowAt) {
            reduced << high << low;
        }
        if (j - 1 != i) {
            reduced << pixels[j - 1];
        }
        i = j;
    }
    return reduced;
}
} // namespace

EditorCanvas::EditorCanvas(const QColor& background, QWidget* parent)
    : QWidget(parent), m_background(background)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void EditorCanvas::clear()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                       std::max(1, static_cast<int>(std::lround(height() * ratio))));
    if (m_image.size() != pixels) {
        m_image = QImage(pixels, QImage::Format_RGB32);
    }
    m_image.setDevicePixelRatio(1.0); // drawn in image pixels; shown at the widget's size
    m_image.fill(m_background);
    update();
}

QPointF EditorCanvas::toImage(QPointF user) const
{
    return m_scale.toPixels(user, imageSize());
}

QPoint EditorCanvas::imagePixel(QPointF user) const
{
    const QPointF p = toImage(user);
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

QPointF EditorCanvas::userAt(QPointF widgetPos) const
{
    return m_scale.toUser(widgetPos, QSizeF(size()));
}

void EditorCanvas::preparePainter(QPainter& painter, const QColor& colour, int width) const
{
    const double ratio =
        m_image.isNull() ? 1.0 : m_image.width() / std::max(1.0, 1.0 * this->width());
    QPen pen(m_inverting ? QColor(Qt::white) : colour);
    pen.setWidthF(std::max(1.0, width * ratio));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    if (m_inverting) {
        // XOR with white inverts what lies below; the second drawing restores it.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
}

void EditorCanvas::drawLine(QPointF from, QPointF to, const QColor& colour, int width)
{
    if (m_image.isNull()) {
        return;
    }
    const QLineF line(toImage(from), toImage(to));
    if (m_inverting) {
        invertLine(line, penWidthPixels(width));
        return;
    }
    QPainter painter(&m_image);
    preparePainter(painter, colour, width);
    painter.drawLine(line);
    updateImageRect(QRectF(line.p1(), line.p2()).normalized(), painter.pen().widthF());
}

double EditorCanvas::penWidthPixels(int width) const
{
    const double ratio = m_image.width() / std::max(1.0, 1.0 * this->width());
    return std::max(1.0, width * ratio);
}

void EditorCanvas::invertPixels(const QRect& area)
{
    // XOR with white: drawn twice, the figure is gone. The painter's raster operations
    // take a slow path; a crosshair has to follow the mouse.
    const QRect r = area.intersected(m_image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            line[x] ^= 0x00FFFFFFU;
        }
    }
    updateImageRect(QRectF(r), 0.0);
}

void EditorCanvas::invertLine(const QLineF& line, double penWidth)
{
    const int w = static_cast<int>(std::lround(penWidth));
    const auto from = [w](double c) { return static_cast<int>(std::lround(c - w / 2.0)); };
    if (std::fabs(line.dx()) < 0.5) {
        const int top = static_cast<int>(std::lround(std::min(line.y1(), line.y2())));
        const int bottom = static_cast<int>(std::lround(std::max(line.y1(), line.y2())));
        invertPixels(QRect(QPoint(from(line.x1()), top), QPoint(from(line.x1()) + w - 1, bottom)));
        return;
    }
    if (std::fabs(line.dy()) < 0.5) {
        const int left = static_cast<int>(std::lround(std::min(line.x1(), line.x2())));
        const int right = static_cast<int>(std::lround(std::max(line.x1(), line.x2())));
        invertPixels(QRect(QPoint(left, from(line.y1())), QPoint(right, from(line.y1()) + w - 1)));
        return;
    }
    // A slanted line: drawn as a mask over its bounding box, then every covered pixel
    // inverted once.
    const QRect box = QRectF(line.p1(), line.p2())
                          .normalized()
                          .adjusted(-penWidth - 1, -penWidth - 1, penWidth + 1, penWidth + 1)
                          .toAlignedRect()
                          .intersected(m_image.rect());
    if (box.isEmpty()) {
        return;
    }
    QImage mask(box.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        QPen pen(Qt::white);
        pen.setWidthF(penWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.translate(-box.topLeft());
        painter.drawLine(line);
    }
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* covered = mask.constScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(m_image.scanLine(y + box.top())) + box.left();
        for (int x = 0; x < mask.width(); ++x) {
            if (covered[x] != 0) {
                target[x] ^= 0x00FFFFFFU;
            }
        }
    }
    updateImageRect(QRectF(box), 0.0);
}

void EditorCanvas::fillColumns(const QPolygonF& pixels, const QColor& colour, double penWidth)
{
    // A line through many points a column covers, in each column, the span from its lowest
    // to its highest point and to where the line came from: painted as that span, pen wide.
    const int w = std::max(1, static_cast<int>(std::lround(penWidth)));
    const int before = (w - 1) / 2;
    const QRgb rgb = colour.rgb();
    const int width = m_image.width();
    const int height = m_image.height();
    // The bits taken once: scanLine() checks and may detach the image at every call.
    uchar* const bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const auto paint = [&](int column, double low, double high) {
        const int x0 = std::max(column - before, 0);
        const int x1 = std::min(column - before + w - 1, width - 1);
        const int y0 = std::max(static_cast<int>(std::floor(low)) - before, 0);
        const int y1 = std::min(static_cast<int>(std::floor(high)) - before + w - 1, height - 1);
        if (x1 < x0) {
            return;
        }
        for (int y = y0; y <= y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            std::fill(line + x0, line + x1 + 1, rgb);
        }
    };
    qsizetype i = 0;
    const qsizetype n = pixels.size();
    double previous = pixels.first().y();
    while (i < n) {
        const double column = std::floor(pixels[i].x());
        double low = std::min(previous, pixels[i].y());
        double high = std::max(previous, pixels[i].y());
        qsizetype j = i + 1;
        while (j < n && std::floor(pixels[j].x()) == column) {
            low = std::min(low, pixels[j].y());
            high = std::max(high, pixels[j].y());
            ++j;
        }
        if (column >= -w && column < width + w) {
            paint(static_cast<int>(column), low, high);
        }
        previous = pixels[j - 1].y();
        i = j;
    }
    updateImageRect(pixels.boundingRect(), penWidth);
}

void EditorCanvas::updateImageRect(const QRectF& imageRect, double penWidth)
{
    // Only what changed is shown again: a crosshair move repaints two thin strips.
    const double ratio = m_image.width() / std::max(1.0, 1.0 * width());
    const double grow = penWidth + 2.0;
    const QRectF r = imageRect.adjusted(-grow, -grow, grow, grow);
    update(QRectF(r.topLeft() / ratio, r.bottomRight() / ratio).toAlignedRect());
}

void EditorCanvas::drawPolyline(const QPolygonF& userPoints, const QColor& colour, int width)
{
    if (m_image.isNull() || userPoints.size() < 2) {
        return;
    }
    QPolygonF pixels;
    pixels.reserve(userPoints.size());
    const QSizeF size = imageSize();
    for (const QPointF& p : userPoints) {
        pixels << m_scale.toPixels(p, size);
    }
    if (!m_inverting && IsDense(pixels)) {
        fillColumns(pixels, colour, penWidthPixels(width));
        return;
    }
    pixels = ReducedToColumns(pixels);
    QPainter painter(&m_image);
    preparePainter(painter, colour, width);
    if (painter.pen().widthF() <= 1.0) {
        painter.drawPolyline(pixels);
    } else {
        // A wide polyline of thousands of points is stroked with joins at great cost; as
        // single segments it takes a fraction of the time and looks the same.
        QPen pen = painter.pen();
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        QVector<QLineF> segments;
        segments.reserve(pixels.size() - 1);
        for (qsizetype i = 1; i < pixels.size(); ++i) {
            segments << QLineF(pixels[i - 1], pixels[i]);
        }
        painter.drawLines(segments);
    }
    updateImageRect(pixels.boundingRect(), painter.pen().widthF());
}

void EditorCanvas::fillBox(QPointF corner1, QPointF corner2, const QColor& colour)
{
    if (m_image.isNull()) {
        return;
    }
    const QRectF box = QRectF(toImage(corner1), toImage(corner2)).normalized();
    // Whole pixels, so that a box drawn twice in the inverting mode leaves nothing behind.
    const QRect pixels(
        QPoint(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top()))),
        QPoint(static_cast<int>(std::ceil(box.right())) - 1,
               static_cast<int>(std::ceil(box.bottom())) - 1));
    if (m_inverting) {
        invertPixels(pixels);
        return;
    }
    QPainter painter(&m_image);
    painter.fillRect(pixels, colour);
    updateImageRect(QRectF(pixels), 0.0);
}

void EditorCanvas::drawDot(QPointF at, const QColor& colour, int width)
{
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(&m_image);
    preparePainter(painter, colour, width);
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    const QPointF p = toImage(at);
    painter.drawPoint(p);
    updateImageRect(QRectF(p, p), pen.widthF());
}

void EditorCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), m_background);
        return;
    }
    const double ratio = m_image.width() / std::max(1.0, 1.0 * width());
    const QRectF target(event->rect());
    const QRectF source(target.topLeft() * ratio, target.size() * ratio);
    painter.drawImage(target, m_image, source);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event->buttons(), event->modifiers(), userAt(event->position()));
}

void EditorCanvas::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event->button(), event->modifiers(), userAt(event->position()));
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseReleased(event->button(), event->modifiers(), userAt(event->position()));
}

void EditorCanvas::wheelEvent(QWheelEvent* event)
{
    emit wheelTurned(event->angleDelta(), event->modifiers(), userAt(event->position()));
    event->accept();
}
