/*
 * Draws a synthetic document page and encodes it with libjpeg-turbo to serve as camera input for
 * the benchmarks.
 */
#include "benchpage.h"

#include <QFont>
#include <QPainter>
#include <turbojpeg.h>

#include <algorithm>

QImage DrawBenchPage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(92, 70, 52));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(3.5);
    // The page is 60% of the width and 85% of the height, centred and turned 3.5 degrees. Text is
    // h/60 pixels but at least 8, with a line every h/40: at h = 1944 that is 32 px text every 48
    // px.
    const int pw = w * 6 / 10, ph = h * 85 / 100;
    p.fillRect(-pw / 2, -ph / 2, pw, ph, Qt::white);
    QFont font;
    font.setPixelSize(std::max(8, h / 60));
    p.setFont(font);
    p.setPen(Qt::black);
    for (int y = -ph / 2 + h / 20, line = 0; y < ph / 2 - h / 30; ++line, y += h / 40)
        p.drawText(-pw / 2 + w / 40, y,
                   QString("Line %1: the quick brown fox jumps over the lazy dog 0123456789").arg(line));
    p.end();
    return img;
}

QByteArray BenchPageFrame(int w, int h)
{
    const QImage img = DrawBenchPage(w, h);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The row pitch is bytesPerLine because QImage pads rows to four bytes. TJPF_RGB matches the
    // byte order of Format_RGB888.
    tjCompress2(tj, img.constBits(), w, img.bytesPerLine(), h, TJPF_RGB, &jpeg, &size, TJSAMP_422, 85, 0);
    QByteArray out(reinterpret_cast<const char*>(jpeg), static_cast<int>(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}
