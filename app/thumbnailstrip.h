// The photographs kept since start-up: their list (number, name, preview file)
// and the strip of thumbnails that shows them. An entry and its strip item are
// added and removed together; the item's text is the entry's name.
#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <list>

#include "mainwindowtypes.h"

class QListWidget;
class QListWidgetItem;

class ThumbnailStrip
{
public:
    // Numbering starts at 1 with no entries; the view's items are the strip's.
    explicit ThumbnailStrip(QListWidget* view);

    // "%04d" of the next number, which is used up.
    QString key_thumlist();
    void Append_thumlist(const QString& name, const QString& file);
    QString IsExit_thumlist(const QString& name) const;
    void Delete_thumlist(const QString& name);
    // Deletes every preview file and starts numbering at 1 again; the items
    // are the caller's to clear.
    void Empty_thumlist();
    void Insert_thumlist(const QString& name, const QString& file);
    QString Eject_thumlist(int position) const;
    void addItem_imglistwidget(const QString& name, const QString& file);

    // Takes numbers until one whose preview file name no directory entry has
    // (a dangling symlink counts as taken), so a leftover file is never shown
    // as a new photograph.
    void TakePreviewName(const QString& folder, QString* name, QString* file);
    static QString PreviewFile(const QString& folder, const QString& name);

    // The item under a global position, or null.
    QListWidgetItem* ItemAt(const QPoint& global) const;
    // Removes the entries (files deleted) and items of the selected items
    // that name an entry; the others stay.
    void DeleteSelected();
    // Removes every entry and item; numbering starts at 1 again.
    void DeleteAll();
    // Removes the entries and items of these names.
    void Remove(const QStringList& names);
    // The entries of the selected items that name one, in the strip's order
    // of selection.
    std::list<_tag_unit_Thum_file_unit> SelectedEntries() const;
    const std::list<_tag_unit_Thum_file_unit>& Entries() const { return m_entries; }

    // The 100 x 100 icon of a picture, read at reduced scale.
    static QIcon Thumbnail(const QString& file);

private:
    friend class MainWindowTestAccess;

    void RemoveItem(const QString& name);

    QListWidget* m_view;
    int m_next = 1;
    std::list<_tag_unit_Thum_file_unit> m_entries;
};

// A number's name: four digits with leading zeros, more above 9999.
QString NumberName(int number);
// True when a directory entry of that name exists (lstat: a symlink counts
// as itself, never as its target).
bool PathTaken(const QString& path);
