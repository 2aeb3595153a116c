// Live preview: the capture thread hands in MJPG frames, the GUI thread draws
// the last one, turned and fitted into the preview area.
#include <QBuffer>
#include <QComboBox>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mainwindow.h"
#include "previewgeometry.h"
#include "spinlock.h"
#include "ui_mainwindow.h"

namespace {
// Decodes a JPEG frame at the scale it will be drawn at. The header gives the
// frame's own size; a frame that does not decode gives a null image.
QImage DecodeForPreview(const void* data, int size, int rotation, int areaW, int areaH, QSize* full)
{
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), size);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "JPG");
    reader.setAutoDetectImageFormat(false);
    *full = reader.size();
    if (!full->isValid())
        return QImage();
    const QSize target = PreviewDecodeSize(full->width(), full->height(), rotation, areaW, areaH);
    if (target != *full)
        reader.setScaledSize(target);
    return reader.read();
}
} // namespace

int MainWindow::CameraCpatureReciveCB(void* data, int size, int width, int height)
{
    printf("data:%p size:%d w:%d h:%d\n", data, size, width, height);
    MainWindow* window = gMainWindow;
    if (window == nullptr)
        return 0;
    if (window->m_pendingFrames.load() > 0)
        return 0;
    if (data == nullptr || size <= 0 || width <= 0 || height <= 0)
        return 0;
    window->AcceptFrame(data, size, width, height);
    // The capture thread never touches the widget: the repaint is posted.
    QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
    return 0;
}

void MainWindow::AcceptFrame(const void* data, int size, int width, int height)
{
    // Decoding is the check that the frame is a picture, and it is done once, at
    // draw scale, before the lock: the painter and a photograph never wait on it.
    QSize full;
    QImage picture = DecodeForPreview(data, size, m_previewRotation.load(), m_previewWidth.load(),
                                      m_previewHeight.load(), &full);

    SpinLockGuard hold(m_frameLock);
    const size_t frameSize = static_cast<size_t>(size);
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t wanted = m_bufSize;
    if (m_frameBuf == nullptr) {
        m_frameWidth = m_bufWidth = width;
        m_frameHeight = m_bufHeight = height;
        wanted = area * 3;
    } else if (width != m_frameWidth || height != m_frameHeight) {
        m_frameWidth = width;
        m_frameHeight = height;
        if (area > static_cast<size_t>(m_bufWidth) * static_cast<size_t>(m_bufHeight)) {
            m_bufWidth = std::max(m_bufWidth, width);
            m_bufHeight = std::max(m_bufHeight, height);
            wanted = std::max(wanted, area * 3);
        }
    }
    // A frame can be longer than its pixel count suggests; the buffer follows it.
    wanted = std::max(wanted, frameSize);
    if (m_frameBuf == nullptr || wanted > m_bufSize) {
        const bool fresh = m_frameBuf == nullptr;
        void* grown = realloc(m_frameBuf, wanted);
        if (grown == nullptr) {
            free(m_frameBuf);
            m_frameBuf = nullptr;
            m_bufSize = 0;
            m_frameBytes = 0;
            m_frameImage = QImage();
            return;
        }
        m_frameBuf = static_cast<unsigned char*>(grown);
        m_bufSize = wanted;
        if (fresh)
            m_frameBytes = 0; // nothing held yet
    }
    if (picture.isNull() || frameSize > m_bufSize)
        return; // not a picture: the previous frame stays
    memcpy(m_frameBuf, data, frameSize);
    m_frameBytes = frameSize;
    m_frameImage = std::move(picture);
    m_imageWidth = full.width();
    m_imageHeight = full.height();
    m_pendingFrames.fetch_add(1);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    QImage image;
    int w = 0;
    int h = 0;
    int rotation = 0;
    int areaW = 0;
    int areaH = 0;
    {
        SpinLockGuard hold(m_frameLock);
        if (m_frameBuf != nullptr && m_frameBytes > 0) {
            image = m_frameImage; // shared, not copied: the receiver replaces, never edits it
            w = m_imageWidth;
            h = m_imageHeight;
        }
        rotation = ui->rotatestylecomb->count() > 0 ? ui->rotatestylecomb->currentData().toInt() : 0;
        areaW = ui->frame->width();
        areaH = ui->frame->height();
        if (m_pendingFrames.load() > 0)
            m_pendingFrames.fetch_sub(1);
    }
    m_previewWidth = areaW;
    m_previewHeight = areaH;
    m_previewRotation = rotation;
    if (image.isNull())
        return;

    switch (rotation) {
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
    const QRect target = PreviewFitRect(w, h, areaW, areaH);
    QPainter painter(this);
    painter.drawImage(target, image, image.rect());
    puts("display the image");
}
