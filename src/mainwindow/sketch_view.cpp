// SPDX-License-Identifier: MIT
#include "sketch_view.h"

#include <QPainter>

namespace {
constexpr double kDesignWidth = 320.0; // the width the caption size is meant for
}

SketchView::SketchView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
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
    update();
}

void SketchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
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
        font.setPointSizeF(SignalSketch::kTextPointSize * width() / kDesignWidth);
        painter.setFont(font);
        const QPointF origin = map(m_sketch.textOrigin);
        painter.drawText(QRectF(origin, QSizeF(width() - origin.x(), height() - origin.y())),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, m_sketch.text);
    }
}
