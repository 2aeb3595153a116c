// The picture the program's benchmarks show and photograph: a turned white
// page with lines of text on a darker desk, as a document camera sees it.
#pragma once

#include <QByteArray>
#include <QImage>

// The page drawn at w x h (RGB888).
QImage DrawBenchPage(int w, int h);

// The page as a camera's MJPG frame: 4:2:2, quality 85.
QByteArray BenchPageFrame(int w, int h);
