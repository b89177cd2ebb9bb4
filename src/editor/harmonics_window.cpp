// SPDX-License-Identifier: MIT
#include "editor/harmonics_window.h"

#include <QFormLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Draws a bar chart of harmonic levels and a window that puts the chart above the same analysis in
// words. showMemory runs the analyser on one period, keeps the result and passes it to the bars,
// which hold their own copy and repaint from it. Painting, bar slots and tooltips all measure from
// plotArea, so the harmonic named under the pointer matches the bar drawn there. Placement is
// separate: placeBeside sizes the window first, then BesidePosition works out the corner from
// plain rectangles.
const QColor kPlotBackground{255, 255, 255};
const QColor kGridColour{192, 192, 192};
const QColor kBarColour{0, 64, 208};
constexpr int kLeftScale = 56; // room for "-140 dB"
constexpr int kBottomScale = 22;
constexpr int kPlotMargin = 8;
constexpr int kGapToEditor = 8;
constexpr int kLabelEvery = 8; // harmonics numbered under the bars
constexpr QSize kBarsMinimum{360, 200};
constexpr QSize kBarsPreferred{560, 300};
constexpr double kBarWidth = 0.7; // of a harmonic's slot, the rest split as gaps

QString AmplitudeText(double amplitude, const std::optional<double>& level)
{
    return QString::number(amplitude, 'f', 1) + QStringLiteral(" (") + LevelText(level) + u')';
}
} // namespace

HarmonicsBars::HarmonicsBars(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("harmonicsBars"));
    setAccessibleName(QStringLiteral("Harmonics 1 to 64"));
    setMinimumSize(kBarsMinimum);
}

void HarmonicsBars::setFigures(const HarmonicsFigures& figures)
{
    // The copy lets later paints and tooltips work without the caller's object; update() only
    // queues the repaint.
    m_figures = figures;
    update();
}

QSize HarmonicsBars::sizeHint() const
{
    return kBarsPreferred;
}

QRectF HarmonicsBars::plotArea() const
{
    return QRectF(kLeftScale, kPlotMargin, width() - kLeftScale - kPlotMargin,
                  height() - kPlotMargin - kBottomScale);
}

// Slots count from 1, and the unused 30 % is split evenly on both sides. At the preferred 560
// pixels the plot is 496 wide, so a slot is 7.75 and its bar about 5.4.
QRectF HarmonicsBars::barSlot(int k) const
{
    const QRectF area = plotArea();
    const double slot = area.width() / kShownHarmonics;
    return QRectF(area.left() + (k - 1) * slot + slot * (1.0 - kBarWidth) / 2.0, area.top(),
                  slot * kBarWidth, area.height());
}

void HarmonicsBars::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area = plotArea();
    p.fillRect(area, kPlotBackground);
    // Both values are negative, so the quotient runs from 0 at the top to 1 at the bottom: -70 dB
    // falls halfway down.
    const auto yOf = [&](double db) { return area.top() + area.height() * (db / kBottomDb); };

    p.setPen(kGridColour);
    for (double db = 0.0; db >= kBottomDb; db -= kGridStepDb) {
        const double y = yOf(db);
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(0, y - 8, kLeftScale - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 dB").arg(db, 0, 'f', 0));
        // The label needed the text colour, so the pen goes back to grey before the next grid
        // line.
        p.setPen(kGridColour);
    }
    for (int k = 1; k <= kShownHarmonics; ++k) {
        const std::optional<double>& level = m_figures.level[static_cast<std::size_t>(k - 1)];
        const QRectF slot = barSlot(k);
        // A missing level and one at or below -140 dB are both skipped; the latter would give a
        // rectangle of zero or negative height.
        if (level && *level > kBottomDb) {
            // A level above 0 dB is cut to the top edge, so the bar stays inside the plot.
            const double top = yOf(std::min(*level, 0.0));
            p.fillRect(QRectF(slot.left(), top, slot.width(), area.bottom() - top), kBarColour);
        }
        if (k == 1 || k % kLabelEvery == 0) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRectF(slot.center().x() - 20, area.bottom() + 2, 40, kBottomScale - 2),
                       Qt::AlignHCenter | Qt::AlignTop, QString::number(k));
        }
    }
    // The frame comes last so that bars and grid lines do not cover it.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(area);
}

bool HarmonicsBars::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRectF area = plotArea();
        const double x = help->pos().x() - area.left();
        // With slots of 7.75 pixels, x = 20 gives 2.58, cut to 2, so harmonic 3. The height of the
        // pointer is not looked at, so the numbers under the bars answer too.
        const int k = 1 + static_cast<int>(x / (area.width() / kShownHarmonics));
        // The cast rounds towards zero, so a point just left of the plot would also give harmonic
        // 1; the test of x excludes it. The right edge itself gives 65 and fails the upper limit.
        if (x >= 0.0 && k >= 1 && k <= kShownHarmonics && m_figures.points > 0) {
            QToolTip::showText(
                help->globalPos(),
                QStringLiteral("Harmonic %1: %2")
                    .arg(k)
                    .arg(LevelText(m_figures.level[static_cast<std::size_t>(k - 1)])),
                this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

// Qt::Window keeps this a separate window even when it has a parent, which still owns it.
HarmonicsWindow::HarmonicsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Harmonics"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("harmonicsSource"));
    layout->addWidget(m_source);
    m_bars = new HarmonicsBars(this);
    // The stretch of 1 gives the extra height to the bars, not to the text rows.
    layout->addWidget(m_bars, 1);

    auto* figures = new QFormLayout;
    const auto figure = [&](const char* name, const QString& caption) {
        auto* value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figures->addRow(caption, value);
        return value;
    };
    m_dc = figure("harmonicsDc", QStringLiteral("DC:"));
    m_fundamental = figure("harmonicsFundamental", QStringLiteral("Fundamental:"));
    m_distortion = figure("harmonicsDistortion", QStringLiteral("THD:"));
    m_strongestOther = figure("harmonicsStrongestOther", QStringLiteral("Strongest other:"));
    layout->addLayout(figures);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("harmonicsNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
}

void HarmonicsWindow::showMemory(std::span<const std::int16_t> period, const QString& what)
{
    // The member is filled first, because f refers to it and all the texts below read from it.
    m_figures = m_analyser.analyse(period);
    const HarmonicsFigures& f = m_figures;
    m_bars->setFigures(f);
    m_source->setText(QStringLiteral("%1, %2 points as one period").arg(what).arg(f.points));
    m_dc->setText(AmplitudeText(f.dc, f.dcLevel));
    m_fundamental->setText(AmplitudeText(f.fundamental, f.fundamentalLevel));
    m_distortion->setText(DistortionText(f.distortion));
    // Harmonics count from 1, so 0 is free to mean that there is no other harmonic.
    m_strongestOther->setText(f.strongestOther == 0 ? QStringLiteral("none")
                                                    : QStringLiteral("harmonic %1, %2")
                                                          .arg(f.strongestOther)
                                                          .arg(LevelText(f.strongestOtherLevel)));
    m_note->setText(QStringLiteral("Peak amplitudes in points; dB against the strongest harmonic. "
                                   "THD: all harmonics 2 to %1 against the fundamental.")
                        .arg(f.points / 2));
}

QPoint BesidePosition(const QRect& editor, const QSize& frame, const QRect& screen)
{
    // The window is placed top-aligned to the right of the editor; without room there, to its
    // left; without room on either side, at the screen's right edge, over the editor.
    QPoint at(editor.right() + 1 + kGapToEditor, editor.top());
    // QRect::right() is the last pixel inside, hence the ones added and taken away. On a screen
    // 0..1919 with a frame 500 wide, an editor at 800..1599 gives 1608, which would end at 2107;
    // the left side gives 292, ending 8 pixels before the editor.
    if (at.x() + frame.width() - 1 > screen.right()) {
        at.setX(editor.left() - kGapToEditor - frame.width());
        if (at.x() < screen.left()) {
            at.setX(std::max(screen.left(), screen.right() + 1 - frame.width()));
        }
    }
    // The inner max keeps the upper limit from dropping below the lower one, which std::clamp does
    // not allow; a frame taller than the screen starts at its top.
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    return at;
}

void HarmonicsWindow::placeBeside(const QWidget& beside)
{
    const QRect editor = beside.frameGeometry();
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    size.setHeight(std::max(size.height(), editor.height() / 2));
    resize(size);
    const QScreen* screen = beside.screen();
    if (screen == nullptr) {
        move(editor.right() + 1 + kGapToEditor, editor.top());
        return;
    }
    // Before the first showing the frame is not known: the window's own size stands for it.
    const QSize frame = size + (frameGeometry().size() - geometry().size());
    // For a window, move() places the corner of the frame, so the fit is worked out with the
    // frame's size, within the area the desktop leaves free.
    move(BesidePosition(editor, frame, screen->availableGeometry()));
}
