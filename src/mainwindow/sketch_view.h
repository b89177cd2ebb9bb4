// SPDX-License-Identifier: MIT
#pragma once

#include "rules/sketch.h"

#include <QFont>
#include <QWidget>

// The font, made smaller where needed, in which `text` fits `room` (pixels) on one line.
QFont FitCaptionFont(QFont font, const QString& text, const QSizeF& room);

// Picture1: keeps the sketch and draws it again whenever the window needs it.
class SketchView final : public QWidget
{
    Q_OBJECT
public:
    explicit SketchView(QWidget* parent = nullptr);
    void setSketch(SignalSketch sketch);
    const SignalSketch& sketch() const { return m_sketch; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SignalSketch m_sketch;
};
