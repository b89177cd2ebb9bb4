// SPDX-License-Identifier: MIT
#include "mainwindow/sketch_view.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {
constexpr double kDesignWidth = 320.0; // the width the caption size is meant for
constexpr double kTextMargin = 2.0;    // px kept free right of and below the caption
// The floor for both ways of shrinking; it also ends the stepping loop.
constexpr double kMinCaptionPointSize = 1.0;
constexpr double kCaptionStep = 0.95;
} // namespace

// Shrinks in one proportional jump, then in steps of 5 percent. A text still too large at the
// smallest size comes back at that size, so the result may not fit.
QFont FitCaptionFont(QFont font, const QString& text, const QSizeF& room)
{
    // Captures by reference, so each call measures the font as last changed.
    const auto fits = [&] {
        const QSizeF needed = QFontMetricsF(font).size(Qt::TextSingleLine, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (room.width() <= 0.0 || room.height() <= 0.0) {
        return font;
    }
    const QSizeF needed = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    if (!fits() && needed.width() > 0.0 && needed.height() > 0.0) {
        // The tighter direction decides: 200 x 20 needed in 100 x 15 gives min(0.5, 0.75), and 12
        // pt becomes 6 pt.
        const double shrink =
            std::min(room.width() / needed.width(), room.height() / needed.height());
        font.setPointSizeF(std::max(kMinCaptionPointSize, font.pointSizeF() * shrink));
    }
    // Sizes do not scale the text exactly in proportion (hinting): step down the rest.
    while (!fits() && font.pointSizeF() > kMinCaptionPointSize) {
        font.setPointSizeF(std::max(kMinCaptionPointSize, font.pointSizeF() * kCaptionStep));
    }
    return font;
}

SketchView::SketchView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    // Without this the white Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setMinimumSize(200, 120);
}

void SketchView::setSketch(SignalSketch sketch)
{
    m_sketch = std::move(sketch);
    // Only schedules the repaint; paintEvent draws later from the stored sketch.
    update();
}

void SketchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    // Each axis has its own scale, so the sketch fills the widget and its proportions follow the
    // window's.
    const double sx = width() / SignalSketch::kWidth;
    const double sy = height() / SignalSketch::kHeight;
    auto map = [&](QPointF p) {
        return QPointF((p.x() - SignalSketch::kLeft) * sx, (p.y() - SignalSketch::kTop) * sy);
    };
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidth(SignalSketch::kLineWidth);
    painter.setPen(pen);
    for (const QLineF& line : m_sketch.lines) {
        painter.drawLine(map(line.p1()), map(line.p2()));
    }
    if (!m_sketch.text.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        // Grows with the width: the nominal size at 320 px, twice that at 640 px.
        font.setPointSizeF(SignalSketch::kTextPointSize * width() / kDesignWidth);
        const QPointF origin = map(m_sketch.textOrigin);
        // Can be zero or negative in a very small widget; FitCaptionFont then returns the font
        // unchanged.
        const QSizeF room(width() - origin.x() - kTextMargin, height() - origin.y() - kTextMargin);
        // The caption is sized for Arial; any other font, or a narrow sketch, shrinks it.
        font = FitCaptionFont(font, m_sketch.text, room);
        painter.setFont(font);
        painter.drawText(QRectF(origin, room), Qt::AlignLeft | Qt::AlignTop, m_sketch.text);
    }
}
