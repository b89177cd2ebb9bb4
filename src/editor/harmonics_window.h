// SPDX-License-Identifier: MIT
#pragma once

#include "harmonics/harmonics.h"

#include <QWidget>

#include <cstdint>
#include <span>

class QLabel;

// The bars of harmonics 1..64, 0 dB at the top; a harmonic below the bottom of the scale,
// or of no amplitude at all, has no bar.
class HarmonicsBars final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kBottomDb = -140.0;
    static constexpr double kGridStepDb = 20.0;

    explicit HarmonicsBars(QWidget* parent = nullptr);
    void setFigures(const HarmonicsFigures& figures);
    QSize sizeHint() const override;
    // The bar of harmonic `k` (1..64) at full height, in the widget's pixels.
    QRectF barSlot(int k) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF plotArea() const;
    HarmonicsFigures m_figures;
};

// Where a window of outer size `frame` goes beside the outer rectangle `editor` on `screen`.
QPoint BesidePosition(const QRect& editor, const QSize& frame, const QRect& screen);

// A window beside the editor with the harmonics of the memory: the bars, the mean value, the
// fundamental, the distortion and the strongest other harmonic.
class HarmonicsWindow final : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Spectrum");

    explicit HarmonicsWindow(QWidget* parent = nullptr);

    // Shows the figures of `period`, one period of the output; `what` names the memory.
    void showMemory(std::span<const std::int16_t> period, const QString& what);
    // Puts the window to the right of `beside`, else to its left, on the same screen.
    void placeBeside(const QWidget& beside);
    const HarmonicsFigures& figures() const { return m_figures; }

private:
    HarmonicsAnalyser m_analyser;
    HarmonicsFigures m_figures;
    HarmonicsBars* m_bars = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_dc = nullptr;
    QLabel* m_fundamental = nullptr;
    QLabel* m_distortion = nullptr;
    QLabel* m_strongestOther = nullptr;
    QLabel* m_note = nullptr;
};
