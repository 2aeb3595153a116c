// Live preview: the capture thread hands frames to the window's LatestFrame,
// the GUI thread draws the last one, turned and fitted into the preview area.
#include <QComboBox>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <stdio.h>

#include "mainwindow.h"
#include "previewgeometry.h"
#include "ui_mainwindow.h"

int MainWindow::CameraCpatureReciveCB(void* data, int size, int width, int height)
{
    printf("data:%p size:%d w:%d h:%d\n", data, size, width, height);
    MainWindow* window = gMainWindow;
    if (window == nullptr)
        return 0;
    if (window->m_frame.Waiting())
        return 0;
    if (data == nullptr || size <= 0 || width <= 0 || height <= 0)
        return 0;
    window->m_frame.Accept(data, size, width, height);
    // The capture thread never touches the widget: the repaint is posted.
    QMetaObject::invokeMethod(
        window, [window] { window->update(); }, Qt::QueuedConnection);
    return 0;
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // Widgets are read here, on the GUI thread, before the hand-off's lock.
    PreviewView view;
    view.rotation = ui->rotatestylecomb->count() > 0 ? ui->rotatestylecomb->currentData().toInt() : 0;
    view.areaWidth = ui->frame->width();
    view.areaHeight = ui->frame->height();
    LatestFrame::Picture picture = m_frame.TakeForPaint(view);
    if (picture.image.isNull())
        return;

    QImage image = picture.image;
    int w = picture.frameSize.width();
    int h = picture.frameSize.height();
    switch (view.rotation) {
    case 1:
        image = image.transformed(QTransform().rotate(-90), Qt::FastTransformation);
        std::swap(w, h);
        break;
    case 2:
        image = image.transformed(QTransform().rotate(90), Qt::FastTransformation);
        std::swap(w, h);
        break;
    case 3:
        image = image.mirrored(true, true);
        break;
    default:
        break;
    }
    const QRect target = PreviewFitRect(w, h, view.areaWidth, view.areaHeight);
    QPainter painter(this);
    painter.drawImage(target, image, image.rect());
    puts("display the image");
}
