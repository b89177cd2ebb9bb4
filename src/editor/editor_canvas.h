// SPDX-License-Identifier: MIT
#pragma once

#include "editor_model/editor_geometry.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QWidget>

// One of the editor's picture boxes: a retained image at the screen's pixel density, drawn
// in user units. Figures drawn in the inverting mode (XOR) vanish when drawn a second time;
// paintEvent only shows the image, so a covered window shows its drawing again.
class EditorCanvas final : public QWidget
{
    Q_OBJECT
public:
    EditorCanvas(const QColor& background, QWidget* parent);

    void setScale(const UserScale& scale) { m_scale = scale; }
    const UserScale& scale() const { return m_scale; }
    QColor background() const { return m_background; }

    // A fresh image of the widget's size in the background colour.
    void clear();
    void setInverting(bool on) { m_inverting = on; }
    bool inverting() const { return m_inverting; }

    // Widths are in logical pixels, as the screen shows them.
    void drawLine(QPointF from, QPointF to, const QColor& colour, int width);
    void drawPolyline(const QPolygonF& userPoints, const QColor& colour, int width);
    void fillBox(QPointF corner1, QPointF corner2, const QColor& colour);
    void drawDot(QPointF at, const QColor& colour, int width);

    const QImage& image() const { return m_image; }
    // The image pixel where a user point lies (tests look at the drawing through it).
    QPoint imagePixel(QPointF user) const;
    QPointF userAt(QPointF widgetPos) const;

signals:
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF user);
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF user);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF user);
    // The wheel's turn as the event gives it (120 a notch), at a place in user units.
    void wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPointF user);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSizeF imageSize() const { return QSizeF(m_image.size()); }
    QPointF toImage(QPointF user) const;
    void preparePainter(class QPainter& painter, const QColor& colour, int width) const;
    void updateImageRect(const QRectF& imageRect, double penWidth);
    double penWidthPixels(int width) const;
    void invertPixels(const QRect& area);
    void invertLine(const QLineF& line, double penWidth);
    void fillColumns(const QPolygonF& pixels, const QColor& colour, double penWidth);

    QColor m_background;
    QImage m_image;
    UserScale m_scale;
    bool m_inverting = false;
};
