// One camera model's settings file: a Qt ini file opened for one read or one
// write; the file is written out when the object is destroyed.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

class backupSetting
{
public:
    explicit backupSetting(const QString& fileName);
    backupSetting(QSettings::Format format, QSettings::Scope scope, const QString& organization,
                  const QString& application, QObject* parent);
    ~backupSetting();
    backupSetting(const backupSetting&) = delete;
    backupSetting& operator=(const backupSetting&) = delete;

    void setValue(const QString& group, const QString& key, const QVariant& value);
    QVariant value(const QString& group, const QString& key, const QVariant& defaultValue = QVariant());
    bool isContain(const QString& group, const QString& key);
    void remove(const QString& group, const QString& key);
    void sync();
    QString path() const;

private:
    QSettings* m_settings;
};
