// SPDX-License-Identifier: MIT
// Draws the program's icon (the same picture as packaging/tg5740.svg) as PNG files of the
// sizes the desktop asks for: tg5740-icon OUTDIR writes OUTDIR/NxN/tg5740.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

// Paints one picture at six sizes and saves each as a PNG in a folder named after its size, below
// the directory given as the only argument. The shapes are drawn from back to front, so their
// order matters. The first folder or file that cannot be written ends the run with status 1, and
// the sizes already saved stay.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tg5740-icon OUTDIR\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The coordinates below are in units of a 256 by 256 picture. At size 32 the factor is
        // 0.125, so the background's 240 units become 30 pixels.
        p.scale(size / 256.0, size / 256.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x3b, 0x57));
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 36, 36);
        p.setBrush(QColor(0xff, 0xff, 0x80));
        p.drawRoundedRect(QRectF(28, 48, 200, 160), 12, 12);
        p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 4));
        p.drawLine(QPointF(28, 128), QPointF(228, 128));
        QPainterPath wave(QPointF(40, 128));
        wave.cubicTo(70, 40, 100, 40, 128, 128);
        wave.cubicTo(156, 216, 186, 216, 216, 128);
        p.setPen(QPen(Qt::black, 12, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0, 0));
        // The centre is the crest of the curve's first half. Halfway along it, x = (40 + 3*70 +
        // 3*100 + 128) / 8 = 84.75 and y = (128 + 3*40 + 3*40 + 128) / 8 = 62.
        p.drawEllipse(QPointF(84.75, 62), 14, 14);
        // The painter has to let go of the image before it is saved.
        p.end();
        const QString folder = QStringLiteral("%1x%1").arg(size);
        if (!out.mkpath(folder) ||
            !image.save(out.filePath(folder + QStringLiteral("/tg5740.png")))) {
            std::fprintf(stderr, "tg5740-icon: cannot write %s\n",
                         qPrintable(out.filePath(folder)));
            return 1;
        }
    }
    return 0;
}
