/*
 * Wraps a QSettings object that it owns. Each call reads, writes, tests or removes one key inside
 * a named group.
 */
#include "backupsetting.h"

backupSetting::backupSetting(const QString& fileName)
    : m_settings(new QSettings(fileName, QSettings::IniFormat))
{
}

backupSetting::backupSetting(QSettings::Format format, QSettings::Scope scope, const QString& organization,
                             const QString& application, QObject* parent)
    : m_settings(new QSettings(format, scope, organization, application, parent))
{
}

// QSettings writes pending changes to its file when it is deleted, so destruction saves what
// setValue and remove left behind.
backupSetting::~backupSetting()
{
    delete m_settings;
}

// Each accessor opens the group and closes it again before returning, so no group prefix stays
// active for the next call; group "a" with key "b" addresses "a/b".
void backupSetting::setValue(const QString& group, const QString& key, const QVariant& value)
{
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
}

QVariant backupSetting::value(const QString& group, const QString& key, const QVariant& defaultValue)
{
    m_settings->beginGroup(group);
    QVariant v = m_settings->value(key, defaultValue);
    m_settings->endGroup();
    return v;
}

bool backupSetting::isContain(const QString& group, const QString& key)
{
    m_settings->beginGroup(group);
    const bool has = m_settings->contains(key);
    m_settings->endGroup();
    return has;
}

void backupSetting::remove(const QString& group, const QString& key)
{
    m_settings->beginGroup(group);
    m_settings->remove(key);
    m_settings->endGroup();
}

void backupSetting::sync()
{
    m_settings->sync();
}

QString backupSetting::path() const
{
    return m_settings->fileName();
}
