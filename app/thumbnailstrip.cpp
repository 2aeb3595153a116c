/*
 * Keeps an ordered list of photograph entries, each a number, name and preview file path, beside a
 * QListWidget whose item texts are those names. Names come from a counter formatted as four
 * digits, and TakePreviewName skips numbers whose preview path already exists. Removal through
 * Delete_thumlist or Empty_thumlist deletes preview files with general::Morv_Config_Remove_File.
 * DeleteSelected, DeleteAll and Remove pair each entry change with the matching item, so list and
 * view stay matched by name.
 */
#include "thumbnailstrip.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QPixmap>
#include <sys/stat.h>

#include "general.h"

QString NumberName(int number)
{
    // 7 gives "0007", 12345 gives "12345".
    return QString::asprintf("%04d", number);
}

bool PathTaken(const QString& path)
{
    struct stat st;
    // Any lstat failure, not only a missing path, counts as not taken.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

ThumbnailStrip::ThumbnailStrip(QListWidget* view) : m_view(view) {}

QString ThumbnailStrip::key_thumlist()
{
    // Post-increment: the first call after construction or Empty_thumlist gives "0001".
    return NumberName(m_next++);
}

QString ThumbnailStrip::PreviewFile(const QString& folder, const QString& name)
{
    // Folder "/x" and name "0003" give "/x/.zideraverudo-preview-0003.jpg"; the leading dot hides
    // it from plain listings.
    return QString("%1/%2-%3.jpg").arg(folder, ".zideraverudo-preview", name);
}

void ThumbnailStrip::TakePreviewName(const QString& folder, QString* name, QString* file)
{
    // Each pass uses up a number, so a number whose file exists is skipped for good. The loop ends
    // only at a free path.
    do {
        *name = NumberName(key_thumlist().toInt());
        *file = PreviewFile(folder, *name);
    } while (PathTaken(*file));
}

void ThumbnailStrip::Append_thumlist(const QString& name, const QString& file)
{
    // The number is name.toInt(), so a name that is not a number gives 0.
    m_entries.push_back(_tag_unit_Thum_file_unit{name.toInt(), name, file});
}

QString ThumbnailStrip::IsExit_thumlist(const QString& name) const
{
    for (const _tag_unit_Thum_file_unit& e : m_entries) {
        if (e.name == name)
            return e.file;
    }
    // An empty result means no entry; callers treat it as "not found".
    return QString();
}

void ThumbnailStrip::Delete_thumlist(const QString& name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name == name) {
            // A file that is gone already still lets its entry go.
            general::Morv_Config_Remove_File(QFile::encodeName(it->file).constData());
            // Only the first entry with that name is removed.
            m_entries.erase(it);
            return;
        }
    }
}

void ThumbnailStrip::Empty_thumlist()
{
    for (const _tag_unit_Thum_file_unit& e : m_entries)
        general::Morv_Config_Remove_File(QFile::encodeName(e.file).constData());
    m_entries.clear();
    m_next = 1;
}

void ThumbnailStrip::Insert_thumlist(const QString& name, const QString& file)
{
    auto it = m_entries.begin();
    // Inserts before the first entry with the same name, or at the end when there is none.
    while (it != m_entries.end() && it->name != name)
        ++it;
    m_entries.insert(it, _tag_unit_Thum_file_unit{name.toInt(), name, file});
}

QString ThumbnailStrip::Eject_thumlist(int position) const
{
    // An out-of-range position gives an empty string, like an unknown name.
    if (position < 0 || position >= static_cast<int>(m_entries.size()))
        return QString();
    auto it = m_entries.begin();
    std::advance(it, position);
    return it->file;
}

QIcon ThumbnailStrip::Thumbnail(const QString& file)
{
    // The decoder scales while it reads (a JPEG is decoded at 1/2 to 1/8 of
    // its size), so a photograph's icon never costs a full decode.
    QImageReader reader(file);
    // The picture is scaled to exactly 100 x 100; the aspect ratio is not kept.
    reader.setScaledSize(QSize(100, 100));
    reader.setQuality(0); // fast scaling for the last step
    const QImage image = reader.read();
    // An unreadable file gives a null icon, and the item is still added without a picture.
    if (image.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

void ThumbnailStrip::addItem_imglistwidget(const QString& name, const QString& file)
{
    auto* item = new QListWidgetItem(Thumbnail(file),
                                     QCoreApplication::translate("MainWindow", name.toUtf8().constData()));
    m_view->addItem(item);
    // Makes the new item current without selecting it.
    m_view->setCurrentItem(item, QItemSelectionModel::Deselect);
}

QListWidgetItem* ThumbnailStrip::ItemAt(const QPoint& global) const
{
    // itemAt takes viewport coordinates, so the global point is mapped first.
    return m_view->itemAt(m_view->viewport()->mapFromGlobal(global));
}

void ThumbnailStrip::RemoveItem(const QString& name)
{
    for (int row = 0; row < m_view->count(); ++row) {
        if (m_view->item(row)->text() == name) {
            // takeItem gives up the view's ownership, so the item must be deleted here.
            delete m_view->takeItem(row);
            return;
        }
    }
}

void ThumbnailStrip::DeleteSelected()
{
    const QList<QListWidgetItem*> selected = m_view->selectedItems();
    // The selection is copied first because takeItem changes it.
    for (QListWidgetItem* item : selected) {
        const QString name = item->text();
        if (IsExit_thumlist(name).isEmpty())
            continue;
        Delete_thumlist(name);
        // The row is looked up again after each removal because the rows shift.
        delete m_view->takeItem(m_view->row(item));
    }
}

void ThumbnailStrip::DeleteAll()
{
    Empty_thumlist();
    m_view->clear();
}

void ThumbnailStrip::Remove(const QStringList& names)
{
    for (const QString& name : names) {
        Delete_thumlist(name);
        RemoveItem(name);
    }
}

std::list<_tag_unit_Thum_file_unit> ThumbnailStrip::SelectedEntries() const
{
    std::list<_tag_unit_Thum_file_unit> work;
    for (QListWidgetItem* item : m_view->selectedItems()) {
        const QString file = IsExit_thumlist(item->text());
        if (!file.isEmpty())
            work.push_back(_tag_unit_Thum_file_unit{item->text().toInt(), item->text(), file});
    }
    return work;
}
