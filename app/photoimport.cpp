#include "photoimport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes the descriptor when QFile did not take it over.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The size from the header, checked before any decode.
PhotoImport::Result CheckSize(QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return PhotoImport::NotPicture;
    if (qint64(size.width()) * size.height() > PhotoImport::kMaxPixels ||
        qMax(size.width(), size.height()) > PhotoImport::kMaxSide)
        return PhotoImport::TooLarge;
    return PhotoImport::Copied;
}

// A JPEG is decoded once at icon size (a fraction of its size, fast) to prove
// it reads to its end; it is then copied byte for byte.
PhotoImport::Result CheckJpeg(QImageReader& reader, QFile& file)
{
    reader.setScaledSize(reader.size().scaled(100, 100, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    if (reader.read().isNull())
        return PhotoImport::NotPicture;
    return file.seek(0) ? PhotoImport::Copied : PhotoImport::Unreadable;
}

// Another format is decoded whole (bounded by the size check) and kept as a
// JPG, since photographs become PDF and OFD pages as JPEG data.
PhotoImport::Result WriteAsJpeg(QImageReader& reader, const QString& target)
{
    const QImage picture = reader.read();
    if (picture.isNull())
        return PhotoImport::NotPicture;
    QFile writer(target);
    if (!writer.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return PhotoImport::NotWritten;
    QImageWriter jpeg(&writer, "jpeg");
    jpeg.setQuality(95);
    if (!jpeg.write(picture) || !writer.flush()) {
        writer.remove();
        return PhotoImport::NotWritten;
    }
    return PhotoImport::Copied;
}
} // namespace

PhotoImport::Result PhotoImport::Copy(const QString& source, const QString& target)
{
    // Non-blocking, so opening a FIFO without a writer returns at once; the
    // type is checked on the opened file, not on a name that could change.
    Descriptor in{open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        return Unreadable;
    struct stat st;
    if (fstat(in.fd, &st) != 0)
        return Unreadable;
    if (!S_ISREG(st.st_mode))
        return NotRegular;
    if (st.st_size == 0)
        return NotPicture;
    const int flags = fcntl(in.fd, F_GETFL);
    if (flags < 0 || fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Unreadable;

    QFile reader;
    if (!reader.open(in.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Unreadable;
    in.fd = -1;
    QImageReader picture(&reader);
    picture.setDecideFormatFromContent(true);
    const Result size = CheckSize(picture);
    if (size != Copied)
        return size;
    if (picture.format() != "jpeg")
        return WriteAsJpeg(picture, target);
    const Result jpeg = CheckJpeg(picture, reader);
    if (jpeg != Copied)
        return jpeg;
    QFile writer(target);
    if (!writer.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return NotWritten;
    char block[64 * 1024];
    for (;;) {
        const qint64 n = reader.read(block, sizeof block);
        if (n == 0)
            break;
        if (n < 0 || writer.write(block, n) != n) {
            writer.remove();
            return n < 0 ? Unreadable : NotWritten;
        }
    }
    if (!writer.flush()) {
        writer.remove();
        return NotWritten;
    }
    writer.close();
    if (writer.error() != QFileDevice::NoError) {
        writer.remove();
        return NotWritten;
    }
    return Copied;
}

QString PhotoImport::Reason(Result result)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    switch (result) {
    case Copied:
        return QString();
    case NotRegular:
        return tr(QT_TRANSLATE_NOOP("MainWindow", "不是普通文件"));
    case Unreadable:
        return tr(QT_TRANSLATE_NOOP("MainWindow", "无法读取"));
    case NotWritten:
        return tr(QT_TRANSLATE_NOOP("MainWindow", "无法写入保存路径"));
    case NotPicture:
        return tr(QT_TRANSLATE_NOOP("MainWindow", "不是可以读取的图片"));
    case TooLarge:
        return tr(QT_TRANSLATE_NOOP("MainWindow", "图片太大：超过 %1 万像素，或一边超过 %2 像素"))
            .arg(PhotoImport::kMaxPixels / 10000)
            .arg(PhotoImport::kMaxSide);
    }
    return QString();
}
