// Live preview: the capture thread hands frames to the window's LatestFrame,
// the GUI thread draws the last one, turned and fitted into the preview area.
#include <QComboBox>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <QTransform>
#include <algorithm>
#include <stdio.h>

#include "imageoptions.h"
#include "mainwindow.h"
#include "previewgeometry.h"
#include "ui_mainwindow.h"

int MainWindow::CameraCpatureReciveCB(void* data, int size, int width, int height)
{
    printf("data:%p size:%d w:%d h:%d\n", data, size, width, height);
    MainWindow* window = gMainWindow;
    if (window == nullptr)
        return 0;
    if (!window->m_frame.Wanted()) {
        window->m_frame.NoteFrameDropped();
        return 0;
    }
    if (data == nullptr || size <= 0 || width <= 0 || height <= 0)
        return 0;
    // One paint is asked per waiting frame: a frame that replaced one still
    // waiting is drawn by the paint already asked for.
    if (window->m_frame.Accept(data, size, width, height) != LatestFrame::Handed::Waiting)
        return 0;
    // The capture thread never touches the widget: the repaint is posted, and
    // covers the preview only, so the other widgets are not redrawn per frame.
    QMetaObject::invokeMethod(
        window, [window] { window->update(window->PreviewRepaintRect()); }, Qt::QueuedConnection);
    return 0;
}

namespace {
// A short text in the preview area: centred on a panel with nothing to show,
// or on a dark band over the picture, so it reads on any frame.
void DrawPreviewText(QPainter& painter, const QRect& area, const QString& text, bool overPicture,
                     bool atBottom = false)
{
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect bounds =
        metrics.boundingRect(area.adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    QRect band(area.left(), 0, area.width(), bounds.height() + 16);
    band.moveTop(atBottom ? area.bottom() - band.height() : area.center().y() - band.height() / 2);
    if (overPicture)
        painter.fillRect(band, QColor(0, 0, 0, 160));
    painter.setPen(overPicture ? Qt::white : QColor(60, 60, 60));
    painter.drawText(band.adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
}
} // namespace

// The stall check runs once, when the picture shown would go stale, and sets
// itself again only while the picture is live and can be seen: a minimised or
// unmapped window, which paints and decodes nothing, is not woken by it. Painting a
// live picture arms it again.
void MainWindow::CheckStall()
{
    const long long sinceFrame = m_frame.MsSinceLastFrame();
    const bool stalled = m_cameraRunning && sinceFrame >= kStallMs;
    if (stalled != m_shownStalled)
        update(ui->frame->geometry());
    else if (m_cameraRunning && !stalled && !isMinimized() && windowHandle() != nullptr &&
             windowHandle()->isExposed())
        ArmStallCheck(sinceFrame);
}

void MainWindow::ArmStallCheck(long long msSinceLastFrame)
{
    m_stallTimer->start(static_cast<int>(std::max(0LL, kStallMs - msSinceLastFrame)) + 1);
}

QRect MainWindow::PreviewRepaintRect() const
{
    // The picture is fitted from the window's corner and the texts are placed
    // by the area's geometry; both lie where the area is when the layout has
    // no margins, and this covers them wherever they fall.
    const QSize area = ui->frame->size();
    return QRect(QPoint(0, 0), area)
        .united(QRect(ui->frame->mapTo(this, QPoint(0, 0)), area))
        .united(ui->frame->geometry());
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // Widgets are read here, on the GUI thread, before the hand-off's lock.
    PreviewView view;
    view.rotation = ui->rotatestylecomb->count() > 0 ? ui->rotatestylecomb->currentData().toInt()
                                                     : static_cast<int>(ImageRotateMode::None);
    view.areaWidth = ui->frame->width();
    view.areaHeight = ui->frame->height();
    const QRect area = ui->frame->geometry();
    LatestFrame::Picture picture = m_frame.TakeForPaint(view);
    const long long sinceFrame = m_frame.MsSinceLastFrame();
    const bool stalled = m_cameraRunning && sinceFrame >= kStallMs;
    m_shownStalled = stalled;
    if (m_cameraRunning && !stalled && !m_stallTimer->isActive())
        ArmStallCheck(sinceFrame);
    QPainter painter(this);
    const QString note = m_status.Note();
    if (picture.image.isNull()) {
        const QString text =
            m_cameraRunning ? (stalled ? PreviewStatus::StalledText() : QString()) : m_status.Text();
        if (!text.isEmpty())
            DrawPreviewText(painter, area, text, false);
        if (!note.isEmpty())
            DrawPreviewText(painter, area, note, true, true);
        return;
    }

    QImage image = picture.image;
    int w = picture.frameSize.width();
    int h = picture.frameSize.height();
    switch (static_cast<ImageRotateMode>(view.rotation)) {
    case ImageRotateMode::Left90:
        image = image.transformed(QTransform().rotate(-90), Qt::FastTransformation);
        std::swap(w, h);
        break;
    case ImageRotateMode::Right90:
        image = image.transformed(QTransform().rotate(90), Qt::FastTransformation);
        std::swap(w, h);
        break;
    case ImageRotateMode::Turn180:
        image = image.mirrored(true, true);
        break;
    default:
        break;
    }
    const QRect target = PreviewFitRect(w, h, view.areaWidth, view.areaHeight);
    painter.drawImage(target, image, image.rect());
    if (stalled)
        DrawPreviewText(painter, area, PreviewStatus::StalledText(), true);
    if (!note.isEmpty())
        DrawPreviewText(painter, area, note, true, true);
    puts("display the image");
}
