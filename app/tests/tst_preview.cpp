// Live preview: the frame receiver on a capture thread, the fit of the
// picture into the preview area, and what the window draws.
#include <QBuffer>
#include <QComboBox>
#include <QPainter>
#include <QtTest>
#include <turbojpeg.h>

#include "mainwindowaccess.h"
#include "previewbuffers.h"
#include "previewgeometry.h"

namespace {
QByteArray ReadFrame(const char* name)
{
    QFile f(QString(CAMERA_FRAMES_DIR) + "/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A JPEG picture: left half one colour, right half another.
QByteArray TwoColourJpeg(int w, int h, QColor left, QColor right)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, left);
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 95);
    return bytes;
}

bool Near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}
} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    FakeCamera m_fake{FAKECAMERA_COMPLETE};
    MainWindow* m_window = nullptr;
    QByteArray m_frame640;  // no Huffman tables, as cameras send them
    QByteArray m_frame1280; // no Huffman tables, stale data after the end

    MainWindow& w() { return *m_window; }
    const LatestFrame& latest() { return MainWindowTestAccess::frame(*m_window); }
    Ui::MainWindow* ui() { return MainWindowTestAccess::ui(*m_window); }
    QRect previewRect() { return ui()->frame->geometry(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        m_frame640 = ReadFrame("uvc-640x480-no-huffman-tables.jpg");
        m_frame1280 = ReadFrame("uvc-1280x720-no-huffman-tables-stale-data-after-end.jpg");
        QVERIFY(!m_frame640.isEmpty() && !m_frame1280.isEmpty());
    }

    void init()
    {
        m_fake.reset();
        MainWindow::UseCameraLibraryForTests(FAKECAMERA_COMPLETE);
        m_window = new MainWindow;
        m_window->show();
        QTRY_VERIFY(m_fake.log().contains("RegCallBackCameraChange"));
        // A camera streaming: the receiver is registered with the library.
        m_fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "add").constData());
        Settle();
        QVERIFY(m_fake.hasCaptureCallback());
        m_window->grab(); // one paint: the receiver learns the preview area
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void fitFollowsTheExamples_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("1280x720 in 640x480") << QSize(1280, 720) << QSize(640, 480) << QRect(0, 60, 640, 360);
        QTest::newRow("turned a quarter") << QSize(720, 1280) << QSize(640, 480) << QRect(185, 0, 270, 480);
        QTest::newRow("enlarged") << QSize(640, 480) << QSize(700, 500) << QRect(17, 0, 666, 500);
        QTest::newRow("same size") << QSize(640, 480) << QSize(640, 480) << QRect(0, 0, 640, 480);
    }
    void fitFollowsTheExamples()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, area);
        QFETCH(QRect, drawn);
        QCOMPARE(PreviewFitRect(frame.width(), frame.height(), area.width(), area.height()), drawn);
    }

    void decodeSizeIsTheDrawnSize_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("2592x1944 into 686x508")
            << QSize(2592, 1944) << 0 << QSize(686, 508) << QSize(677, 508);
        QTest::newRow("1920x1080 turned") << QSize(1920, 1080) << 1 << QSize(640, 480) << QSize(480, 270);
        QTest::newRow("1920x1080 turned right")
            << QSize(1920, 1080) << 2 << QSize(686, 508) << QSize(508, 285);
        QTest::newRow("smaller than the area") << QSize(640, 480) << 0 << QSize(700, 500) << QSize(640, 480);
        QTest::newRow("1920x1080 into 686x508")
            << QSize(1920, 1080) << 0 << QSize(686, 508) << QSize(686, 385);
        QTest::newRow("1280x720 into 320x240") << QSize(1280, 720) << 0 << QSize(320, 240) << QSize(320, 180);
        QTest::newRow("odd size") << QSize(2593, 1945) << 0 << QSize(300, 300) << QSize(300, 225);
        QTest::newRow("no area known yet") << QSize(1920, 1080) << 0 << QSize(0, 0) << QSize(1920, 1080);
    }
    void decodeSizeIsTheDrawnSize()
    {
        QFETCH(QSize, frame);
        QFETCH(int, rotation);
        QFETCH(QSize, area);
        QFETCH(QSize, decoded);
        const QSize size =
            PreviewDecodeSize(frame.width(), frame.height(), rotation, area.width(), area.height());
        QCOMPARE(size, decoded);
        // A reduced picture, once turned, is exactly what is drawn of it.
        if (size == frame)
            return;
        const bool turned = rotation == 1 || rotation == 2;
        const QRect drawn =
            PreviewFitRect(turned ? frame.height() : frame.width(), turned ? frame.width() : frame.height(),
                           area.width(), area.height());
        QCOMPARE(turned ? size.transposed() : size, drawn.size());
    }

    // The picture holds the frame's pixels wherever it is reduced: by the
    // decoder alone, by the decoder and sampling, or not at all. It must be
    // what a whole-picture decode at the same reduction shows at the centre of
    // each of its pixels.
    void pictureHoldsTheFramesPixels_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("reduction");
        QTest::newRow("a quarter and sampled") << QSize(1280, 720) << 0 << QSize(300, 240) << 4;
        QTest::newRow("exactly a half") << QSize(1280, 960) << 0 << QSize(640, 480) << 2;
        QTest::newRow("a half and sampled, turned") << QSize(1280, 720) << 1 << QSize(686, 508) << 2;
        QTest::newRow("whole and sampled") << QSize(640, 480) << 0 << QSize(500, 400) << 1;
        QTest::newRow("whole") << QSize(640, 480) << 0 << QSize(700, 500) << 1;
        QTest::newRow("an eighth, odd size") << QSize(1001, 603) << 0 << QSize(101, 101) << 8;
    }
    void pictureHoldsTheFramesPixels()
    {
        QFETCH(QSize, frame);
        QFETCH(int, rotation);
        QFETCH(QSize, area);
        QFETCH(int, reduction);
        // Colour ramps, and squares that change colour every 8 rows and
        // columns: a row or column taken from the wrong place shows.
        QImage source(frame, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                source.setPixel(x, y,
                                qRgb(255 * x / frame.width(), 255 * y / frame.height(),
                                     ((x / 8) + (y / 8)) % 2 == 0 ? 220 : 40));
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        QVERIFY(source.save(&out, "JPG", 90));

        LatestFrame alone;
        const PreviewView view{area.width(), area.height(), rotation};
        alone.TakeForPaint(view);
        QVERIFY(alone.Accept(jpeg.constData(), jpeg.size(), frame.width(), frame.height()) ==
                LatestFrame::Handed::Waiting);
        const QImage picture = alone.TakeForPaint(view).image;
        QCOMPARE(picture.size(),
                 PreviewDecodeSize(frame.width(), frame.height(), rotation, area.width(), area.height()));

        const int rw = (frame.width() + reduction - 1) / reduction;
        const int rh = (frame.height() + reduction - 1) / reduction;
        QImage reduced(rw, rh, QImage::Format_RGB32);
        tjhandle tj = tjInitDecompress();
        const int done =
            tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                          static_cast<unsigned long>(jpeg.size()), reduced.bits(), rw, reduced.bytesPerLine(),
                          rh, TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
        tjDestroy(tj);
        QCOMPARE(done, 0);
        int wrong = 0;
        QPoint first;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int rx = (2 * x + 1) * rw / (2 * picture.width());
                const int ry = (2 * y + 1) * rh / (2 * picture.height());
                if (picture.pixel(x, y) != reduced.pixel(rx, ry) && wrong++ == 0)
                    first = QPoint(x, y);
            }
        QVERIFY2(
            wrong == 0,
            qPrintable(
                QString("%1 pixels differ, the first at %2,%3").arg(wrong).arg(first.x()).arg(first.y())));
    }

    void oneFrameWaitsAtATime()
    {
        QCOMPARE(m_fake.frame(m_frame640, 640, 480), 0);
        QCOMPARE(latest().pendingFrames(), 1);
        QCOMPARE(latest().frameBytes(), size_t(m_frame640.size()));
        QCOMPARE(latest().bufferSize(), size_t(640 * 480 * 3));
        QCOMPARE(latest().imageFrameSize(), QSize(640, 480));

        // A frame that comes while a fresh one waits replaces it: the paint
        // already asked for draws the newer one.
        m_fake.frame(m_frame1280, 1280, 720);
        QCOMPARE(latest().pendingFrames(), 1);
        QCOMPARE(latest().frameSize(), QSize(1280, 720));
        QCOMPARE(latest().replacedFrames(), 1LL);
        // Once one has waited unpainted for long, frames are dropped undecoded.
        QThread::msleep(LatestFrame::kStaleWaitMs + 20);
        m_fake.frame(m_frame640, 640, 480);
        QCOMPARE(latest().frameSize(), QSize(1280, 720));
        QCOMPARE(latest().replacedFrames(), 1LL);

        w().grab();
        QCOMPARE(latest().imageFrameSize(), QSize(1280, 720));
        QCOMPARE(latest().pendingFrames(), 0);
        // A repaint without a new frame neither decodes nor counts.
        w().grab();
        QCOMPARE(latest().pendingFrames(), 0);
    }

    void framesThatAreNotPicturesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("noise") << QByteArray(5000, '\x5a') << 640 << 480;
        QTest::newRow("no bytes") << QByteArray() << 640 << 480;
        QTest::newRow("zero width") << ReadFrame("uvc-640x480-no-huffman-tables.jpg") << 0 << 480;
        QTest::newRow("negative height") << ReadFrame("uvc-640x480-no-huffman-tables.jpg") << 640 << -1;
        // Cut short: the decoder fills the rest with grey and only warns.
        QTest::newRow("truncated at half") << ReadFrame("uvc-640x480-truncated-at-half.jpg") << 640 << 480;
        QTest::newRow("truncated at 95 %")
            << ReadFrame("uvc-640x480-truncated-at-95-percent.jpg") << 640 << 480;
        QTest::newRow("no end marker") << ReadFrame("uvc-640x480-no-end-marker.jpg") << 640 << 480;
    }
    void framesThatAreNotPicturesAreRefused()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, width);
        QFETCH(int, height);
        m_fake.frame(m_frame640, 640, 480);
        w().grab();
        const QImage before = w().grab().toImage();
        m_fake.frame(frame, width, height);
        QCOMPARE(latest().pendingFrames(), 0);
        QCOMPARE(latest().frameBytes(), size_t(m_frame640.size()));
        QCOMPARE(latest().imageFrameSize(), QSize(640, 480));
        // The previous frame stays on screen.
        QCOMPARE(w().grab().toImage(), before);
    }

    void realCameraFramesAreShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("stray bytes before a marker")
            << "uvc-960x720-no-huffman-tables-extraneous-bytes.jpg" << QSize(960, 720);
        QTest::newRow("fill bytes before a marker")
            << "uvc-160x120-fill-bytes-before-marker.jpg" << QSize(160, 120);
        QTest::newRow("full tables") << "ipcam-640x480-with-tables.jpg" << QSize(640, 480);
        QTest::newRow("stale data after the end")
            << "uvc-1280x720-no-huffman-tables-stale-data-after-end.jpg" << QSize(1280, 720);
    }
    void realCameraFramesAreShown()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QByteArray frame = ReadFrame(file.toUtf8().constData());
        QVERIFY(!frame.isEmpty());
        m_fake.frame(frame, size.width(), size.height());
        QCOMPARE(latest().pendingFrames(), 1);
        QCOMPARE(latest().imageFrameSize(), size);
        // A picture, not a flat grey fill.
        const QImage shot = w().grab().toImage().copy(previewRect());
        QVERIFY(!shot.isNull());
        QImage grey = shot.convertToFormat(QImage::Format_Grayscale8);
        int lo = 255, hi = 0;
        for (int y = 0; y < grey.height(); y += 4)
            for (int x = 0; x < grey.width(); x += 4) {
                lo = qMin(lo, int(grey.constScanLine(y)[x]));
                hi = qMax(hi, int(grey.constScanLine(y)[x]));
            }
        QVERIFY2(hi - lo > 60, qPrintable(QString("%1..%2").arg(lo).arg(hi)));
    }

    void firstFrameThatIsNoPictureLeavesNothingToDraw()
    {
        m_fake.frame(QByteArray(5000, '\x33'), 640, 480);
        QCOMPARE(latest().frameBytes(), size_t(0));
        QCOMPARE(latest().pendingFrames(), 0);
        QVERIFY(latest().imageSize().isEmpty());
    }

    void bufferFollowsSizeChanges()
    {
        m_fake.frame(m_frame1280, 1280, 720);
        w().grab();
        const size_t size = latest().bufferSize();
        QCOMPARE(size, size_t(1280 * 720 * 3));
        // Smaller frames fit: no reallocation, the reported size is kept.
        m_fake.frame(m_frame640, 640, 480);
        QCOMPARE(latest().bufferSize(), size);
        QCOMPARE(latest().frameSize().width(), 640);
        QCOMPARE(latest().frameSize().height(), 480);
        QCOMPARE(latest().frameBytes(), size_t(m_frame640.size()));
    }

    void frameLongerThanItsPixelsStillFits()
    {
        // Reported as 8 x 8: 192 bytes by the pixel rule, but the frame is longer.
        m_fake.frame(m_frame640, 8, 8);
        QCOMPARE(latest().frameBytes(), size_t(m_frame640.size()));
        QVERIFY(latest().bufferSize() >= size_t(m_frame640.size()));
        // The picture is drawn by its own size, not by the size reported with it.
        QCOMPARE(latest().imageFrameSize(), QSize(640, 480));
    }

    void pictureIsDecodedOnceAtDrawScale()
    {
        m_fake.frame(TwoColourJpeg(2560, 1440, Qt::red, Qt::blue), 2560, 1440);
        const QRect drawn = PreviewFitRect(2560, 1440, previewRect().width(), previewRect().height());
        const QSize decoded = latest().imageSize();
        QCOMPARE(decoded, PreviewDecodeSize(2560, 1440, 0, previewRect().width(), previewRect().height()));
        QVERIFY2(decoded.width() < 2560 && decoded.width() >= drawn.width(),
                 qPrintable(QString("%1x%2").arg(decoded.width()).arg(decoded.height())));
        QCOMPARE(latest().imageFrameSize(), QSize(2560, 1440));
    }

    void pictureIsFittedCentredAndTurned_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString::fromUtf8("无");
        QTest::newRow("left") << 1 << QString::fromUtf8("左旋90度");
        QTest::newRow("right") << 2 << QString::fromUtf8("右旋90度");
        QTest::newRow("half turn") << 3 << QString::fromUtf8("旋转180度");
    }
    void pictureIsFittedCentredAndTurned()
    {
        QFETCH(int, rotation);
        QFETCH(QString, text);
        ui()->rotatestylecomb->setCurrentText(text);
        QCOMPARE(ui()->rotatestylecomb->currentData().toInt(), rotation);
        w().grab(); // the receiver learns the rotation at the paint
        m_fake.frame(TwoColourJpeg(1280, 720, Qt::red, Qt::blue), 1280, 720);
        const QImage shot = w().grab().toImage();

        const QRect area = previewRect();
        const bool turned = rotation == 1 || rotation == 2;
        const QRect fit =
            PreviewFitRect(turned ? 720 : 1280, turned ? 1280 : 720, area.width(), area.height());
        const QRect r = fit.translated(area.topLeft());
        // Where the two halves land: a quarter turn to the left puts the left half
        // at the bottom, to the right at the top; a half turn swaps the sides.
        QPoint redAt, blueAt;
        switch (rotation) {
        case 0:
            redAt = QPoint(r.left() + r.width() / 4, r.center().y());
            blueAt = QPoint(r.right() - r.width() / 4, r.center().y());
            break;
        case 1:
            redAt = QPoint(r.center().x(), r.bottom() - r.height() / 4);
            blueAt = QPoint(r.center().x(), r.top() + r.height() / 4);
            break;
        case 2:
            redAt = QPoint(r.center().x(), r.top() + r.height() / 4);
            blueAt = QPoint(r.center().x(), r.bottom() - r.height() / 4);
            break;
        default:
            redAt = QPoint(r.right() - r.width() / 4, r.center().y());
            blueAt = QPoint(r.left() + r.width() / 4, r.center().y());
            break;
        }
        QVERIFY(Near(shot.pixelColor(redAt), Qt::red));
        QVERIFY(Near(shot.pixelColor(blueAt), Qt::blue));
        // Outside the fitted picture nothing is drawn.
        const QPoint outside =
            turned ? QPoint(r.left() - 5, r.center().y()) : QPoint(r.center().x(), r.top() - 5);
        QVERIFY(area.contains(outside));
        QVERIFY(!Near(shot.pixelColor(outside), Qt::red) && !Near(shot.pixelColor(outside), Qt::blue));
    }

    void stalledPictureIsMarkedUntilFramesComeAgain()
    {
        const QByteArray white = TwoColourJpeg(1280, 720, Qt::white, Qt::white);
        const QByteArray cut = ReadFrame("uvc-640x480-truncated-at-half.jpg");
        const QRect area = previewRect();
        // A point on the band the mark draws across the middle, away from its text.
        const QPoint band(area.left() + 8, area.center().y());
        m_fake.frame(white, 1280, 720);
        QVERIFY(Near(w().grab().toImage().pixelColor(band), Qt::white));
        // Only frames cut short come: the last good picture stays, marked.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < MainWindow::kStallMs + 200)
            m_fake.frame(cut, 640, 480);
        QCOMPARE(latest().imageFrameSize(), QSize(1280, 720));
        const QColor marked = w().grab().toImage().pixelColor(band);
        QVERIFY2(marked.lightness() < 160, qPrintable(marked.name()));
        // A good frame takes the mark away.
        m_fake.frame(white, 1280, 720);
        QVERIFY(Near(w().grab().toImage().pixelColor(band), Qt::white));
    }

    // Minimised with a camera streaming, the window paints and decodes nothing:
    // one frame waits, the others are dropped, and the stall check does not
    // keep waking the window. The offscreen platform paints minimised windows
    // too, so disabled updates stand in for the window the screen unmapped.
    void minimisedWindowIsNotWokenWhileFramesCome()
    {
        const QTimer* stall = MainWindowTestAccess::stallTimer(w());
        const QByteArray white = TwoColourJpeg(640, 480, Qt::white, Qt::white);
        const QByteArray other = TwoColourJpeg(1280, 720, Qt::white, Qt::white);
        m_fake.frame(white, 640, 480);
        w().grab();
        QVERIFY2(stall->isActive(), "a live picture painted arms the stall check");
        w().showMinimized();
        w().setUpdatesEnabled(false);
        QSignalSpy checks(stall, &QTimer::timeout);
        m_fake.frame(white, 640, 480);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3 * MainWindow::kStallMs) {
            m_fake.frame(other, 1280, 720);
            QTest::qWait(40);
        }
        QVERIFY2(checks.count() <= 1, qPrintable(QString("%1 stall checks").arg(checks.count())));
        QVERIFY(!stall->isActive());
        // Frames are dropped undecoded: a frame of another size is not taken.
        QCOMPARE(latest().pendingFrames(), 1);
        const QSize held = latest().frameSize();
        m_fake.frame(TwoColourJpeg(320, 240, Qt::black, Qt::black), 320, 240);
        QCOMPARE(latest().frameSize(), held);

        // Shown again: the waiting frame is painted unmarked (the dropped frames
        // showed the camera alive) and the check is armed again.
        w().setUpdatesEnabled(true);
        w().showNormal();
        const QPoint band(previewRect().left() + 8, previewRect().center().y());
        QVERIFY(Near(w().grab().toImage().pixelColor(band), Qt::white));
        QVERIFY(stall->isActive());
    }

    void pictureIsClearedOnCloseAndUnplug()
    {
        m_fake.frame(TwoColourJpeg(1280, 720, Qt::red, Qt::red), 1280, 720);
        const QPoint centre = previewRect().center();
        QVERIFY(Near(w().grab().toImage().pixelColor(centre), Qt::red));
        m_fake.hotplug(HotplugJson(0, 0x1234, 0xab, "DocCam", "remove").constData());
        Settle();
        QCOMPARE(latest().frameBytes(), size_t(0));
        QVERIFY(latest().imageSize().isEmpty());
        QVERIFY(!Near(w().grab().toImage().pixelColor(centre), Qt::red));
        std::vector<unsigned char> bytes;
        int fw = 0, fh = 0;
        QVERIFY(!latest().CopyFrame(&bytes, &fw, &fh));
    }

    void frameRepaintsOnlyThePreview()
    {
        // Paint events as the screen gets them, not as a grab forces them.
        struct PaintLog : QObject
        {
            QMap<QObject*, QRegion> painted;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted[watched] += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } log;
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QWidget* others[] = {ui()->photoBtn, ui()->saveBtn, ui()->setBtn, ui()->devlistcomb, ui()->groupBox};
        QTest::qWait(50); // paints from the window's start are not counted
        w().installEventFilter(&log);
        for (QWidget* widget : others)
            widget->installEventFilter(&log);

        m_fake.frame(m_frame1280, 1280, 720);
        QTRY_VERIFY(log.painted.contains(m_window));
        QCoreApplication::processEvents();
        const QRect repaint = w().PreviewRepaintRect();
        QVERIFY(repaint.contains(ui()->frame->mapTo(m_window, QPoint(0, 0))));
        QVERIFY(repaint.contains(PreviewFitRect(1280, 720, previewRect().width(), previewRect().height())));
        const QRect outside = (log.painted[m_window] - QRegion(repaint)).boundingRect();
        QVERIFY2(outside.isEmpty(), qPrintable(QString("painted outside the preview: %1,%2 %3x%4")
                                                   .arg(outside.x())
                                                   .arg(outside.y())
                                                   .arg(outside.width())
                                                   .arg(outside.height())));
        for (QWidget* widget : others)
            QVERIFY2(!log.painted.contains(widget), qPrintable(widget->objectName()));
    }

    void handOffGivesEachReaderWholeFrames()
    {
        // The writer and both readers on threads of their own, so a race between
        // them shows in ThreadSanitizer with our frames only (Qt's own locking is
        // invisible to it). Every picture and every copy belongs to one frame.
        QtMessageHandler old =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const std::vector<unsigned char> a(m_frame640.begin(), m_frame640.end());
        const std::vector<unsigned char> b(m_frame1280.begin(), m_frame1280.end());
        const PreviewView view{686, 508, 0};
        // Each frame's picture as a painter must see it, decoded on its own.
        QImage pictureOf[2];
        for (int i = 0; i < 2; ++i) {
            LatestFrame alone;
            alone.TakeForPaint(view);
            const std::vector<unsigned char>& f = i ? a : b;
            QVERIFY(alone.Accept(f.data(), int(f.size()), i ? 640 : 1280, i ? 480 : 720) ==
                    LatestFrame::Handed::Waiting);
            pictureOf[i] = alone.TakeForPaint(view).image.copy();
        }
        LatestFrame latest;
        // The window paints before frames come: the receiver knows the view
        // from the first frame on, as the references were decoded for it.
        latest.TakeForPaint(view);
        std::atomic<bool> stop{false};
        std::atomic<int> painted{0}, copied{0}, torn{0};
        std::thread painter([&] {
            while (!stop) {
                const LatestFrame::Picture p = latest.TakeForPaint(view);
                if (p.image.isNull())
                    continue;
                ++painted;
                const QSize f = p.frameSize;
                if ((f != QSize(640, 480) && f != QSize(1280, 720)) ||
                    p.image.size() != PreviewDecodeSize(f.width(), f.height(), 0, 686, 508))
                    ++torn;
                // Its pixels are not written over while it is held, though
                // the writer decodes into memory that pictures give back.
                else if (p.image != pictureOf[f == QSize(640, 480) ? 1 : 0])
                    ++torn;
            }
        });
        std::thread photograph([&] {
            std::vector<unsigned char> bytes;
            int fw = 0, fh = 0;
            while (!stop) {
                if (!latest.CopyFrame(&bytes, &fw, &fh))
                    continue;
                ++copied;
                if (!(bytes == a && fw == 640 && fh == 480) && !(bytes == b && fw == 1280 && fh == 720))
                    ++torn;
            }
        });
        std::thread capture([&] {
            for (int i = 0; i < 40; ++i) {
                const std::vector<unsigned char>& f = i % 2 ? a : b;
                latest.Accept(f.data(), int(f.size()), i % 2 ? 640 : 1280, i % 2 ? 480 : 720);
            }
            stop = true;
        });
        capture.join();
        painter.join();
        photograph.join();
        qInstallMessageHandler(old);
        QCOMPARE(torn.load(), 0);
        QVERIFY(painted > 0 && copied > 0);
        // The last frame written is the one held.
        std::vector<unsigned char> last;
        int fw = 0, fh = 0;
        QVERIFY(latest.CopyFrame(&last, &fw, &fh));
        QVERIFY(last == a && fw == 640 && fh == 480);
    }

    void heldPicturesKeepTheirPixels()
    {
        // The painter may hold a picture across several frames; the memory of
        // pictures it gave back is decoded into again, never one it holds.
        const PreviewView view{686, 508, 0};
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        QByteArray frames[3];
        for (int i = 0; i < 3; ++i)
            frames[i] = TwoColourJpeg(1280, 720, colours[i], colours[i]);
        LatestFrame latest;
        latest.TakeForPaint(view);
        std::vector<LatestFrame::Picture> held;
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 3; ++i) {
                QVERIFY(latest.Accept(frames[i].constData(), frames[i].size(), 1280, 720) ==
                        LatestFrame::Handed::Waiting);
                const LatestFrame::Picture p = latest.TakeForPaint(view);
                if (round == 0)
                    held.push_back(p); // kept to the end
            }
        }
        for (int i = 0; i < 3; ++i) {
            const QImage& image = held[size_t(i)].image;
            for (const QPoint at : {QPoint(0, 0), image.rect().center(), image.rect().bottomRight()})
                QVERIFY2(Near(image.pixelColor(at), colours[i]), qPrintable(QString("picture %1").arg(i)));
        }
    }

    void pictureMemoryIsReusedForFramesOfOneSize()
    {
        std::shared_ptr<PreviewBuffers> buffers = PreviewBuffers::Create();
        QImage a = buffers->Take(QSize(64, 48));
        QImage b = buffers->Take(QSize(64, 48));
        QVERIFY(!a.isNull() && a.format() == QImage::Format_RGB32 && a.size() == QSize(64, 48));
        const uchar* memoryA = a.constBits();
        QVERIFY(b.constBits() != memoryA);
        QImage shared = a; // the painter's copy
        a = QImage();
        QCOMPARE(buffers->FreeCount(), size_t(0));
        shared = QImage();
        QCOMPARE(buffers->FreeCount(), size_t(1));
        QImage c = buffers->Take(QSize(64, 48));
        QCOMPARE(c.constBits(), memoryA);
        QCOMPARE(buffers->FreeCount(), size_t(0));
        // Writing into it does not copy it away.
        c.bits()[0] = 7;
        QCOMPARE(c.constBits(), memoryA);
        // A picture of another size: the old size's buffers are let go.
        QImage d = buffers->Take(QSize(32, 24));
        b = QImage();
        QCOMPARE(buffers->FreeCount(), size_t(1));
        d = QImage();
        QCOMPARE(buffers->FreeCount(), size_t(1)); // not 2: b's went
        // A picture that outlives the buffers' owner still gives its memory
        // back (AddressSanitizer's run sees a use after free or a leak).
        buffers.reset();
        c = QImage();
        QVERIFY(PreviewBuffers::Create()->Take(QSize()).isNull());
    }

    void photographCopyNeedsAFrame()
    {
        LatestFrame latest;
        std::vector<unsigned char> bytes{1, 2, 3};
        int fw = -1, fh = -1;
        QVERIFY(!latest.CopyFrame(&bytes, &fw, &fh));
        // A first frame that is no picture leaves nothing to photograph either.
        const QByteArray noise(5000, '\x33');
        QVERIFY(latest.Accept(noise.constData(), noise.size(), 640, 480) == LatestFrame::Handed::Refused);
        QVERIFY(!latest.CopyFrame(&bytes, &fw, &fh));
        QCOMPARE(bytes, (std::vector<unsigned char>{1, 2, 3}));
        QCOMPARE(fw, -1);
    }

    void receiverRacesThePainter()
    {
        // Frames from the capture thread while the GUI thread paints.
        // Deep copies: the capture thread shares nothing with the test's data.
        const QByteArray frames[] = {QByteArray(m_frame640.constData(), m_frame640.size()),
                                     QByteArray(m_frame1280.constData(), m_frame1280.size()),
                                     QByteArray(3000, '\x11')};
        const QSize sizes[] = {QSize(640, 480), QSize(1280, 720), QSize(640, 480)};
        std::atomic<bool> stop{false};
        std::thread capture([&] {
            for (int i = 0; !stop; ++i)
                m_fake.frame(frames[i % 3], sizes[i % 3].width(), sizes[i % 3].height());
        });
        for (int i = 0; i < 60; ++i) {
            w().grab();
            QCoreApplication::processEvents();
        }
        stop = true;
        capture.join();
        const size_t bytes = latest().frameBytes();
        QVERIFY(bytes == size_t(m_frame640.size()) || bytes == size_t(m_frame1280.size()));
    }
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
