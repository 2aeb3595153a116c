// Device list and hot-plug handling: hot-plug events become device records,
// the window decides which camera runs and keeps the device box in step.
#include <QComboBox>
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "devicemessage.h"
#include "mainwindow.h"
#include "spinlock.h"
#include "ui_mainwindow.h"

namespace {
void CopyField(char (&field)[64], const QByteArray& text)
{
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), sizeof(field) - 1);
    memcpy(field, text.constData(), n);
    field[n] = '\0';
}

// Whether a record passes every test that bits selects against a message.
bool Passes(const _tag_unit_camera& rec, const DeviceMessage& m, const QByteArray& cutName, int bits)
{
    if ((bits & 0x01) && rec.connect != 1)
        return false;
    if ((bits & 0x02) && rec.index != m.index)
        return false;
    if ((bits & 0x04) && cutName != QByteArray(rec.model))
        return false;
    if ((bits & 0x08) && cutName != QByteArray(rec.devname))
        return false;
    if ((bits & 0x10) && (rec.vid != m.vid || rec.pid != m.pid))
        return false;
    return true;
}
} // namespace

void MainWindow::hotplugCallBack(char* json)
{
    printf("MainWindow::hotplugCallBack:%s\n", json ? json : "(null)");
    fflush(stdout);
    cJSON* root = json ? cJSON_Parse(json) : nullptr;
    free(json);
    if (root == nullptr)
        return;
    const cJSON* index = cJSON_GetObjectItemCaseSensitive(root, "index");
    const cJSON* vid = cJSON_GetObjectItemCaseSensitive(root, "vid");
    const cJSON* pid = cJSON_GetObjectItemCaseSensitive(root, "pid");
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(root, "name");
    const cJSON* action = cJSON_GetObjectItemCaseSensitive(root, "action");
    if (cJSON_IsNumber(index) && cJSON_IsNumber(vid) && cJSON_IsNumber(pid) && cJSON_IsString(name) &&
        cJSON_IsString(action)) {
        const QString message =
            DeviceMessage::Build(QString::fromUtf8(action->valuestring), index->valueint,
                                 QString::fromUtf8(name->valuestring), vid->valueint, pid->valueint);
        cJSON_Delete(root);
        if (gMainWindow != nullptr)
            emit gMainWindow->deviceChange(message);
        return;
    }
    cJSON_Delete(root);
}

void MainWindow::ondeviceChange(QString message)
{
    printf("[%s] enter %s\n", "ondeviceChange", message.toUtf8().constData());
    if (m_closing) {
        // The window is closing: a late event must not open a camera again.
        printf("[%s] window closing, event dropped \n", "ondeviceChange");
        return;
    }
    const QString action = DeviceMessage::Parse(message).action;
    if (action == "add")
        AddDevice(message);
    else if (action == "remove")
        MaskDevice(message);
    emit deviceRunningSwitch(0);
    printf("[%s] exit \n", "ondeviceChange");
    fflush(stdout);
}

int MainWindow::AddDevice(QString message)
{
    printf("[func]-%s:%s\n", "AddDevice", message.toUtf8().constData());
    SpinLockGuard hold(m_devLock);
    if (Contain_of(message, 0x17))
        return 0;
    const DeviceMessage m = DeviceMessage::Parse(message);
    _tag_unit_camera rec;
    rec.id = 0;
    rec.status = 0;
    rec.connect = 1;
    rec.pid = m.pid;
    rec.vid = m.vid;
    rec.index = m.index;
    const QByteArray cut = CutModelName(m.name);
    CopyField(rec.model, cut);
    CopyField(rec.devname, cut);
    m_devList.push_back(rec);
    return 0;
}

int MainWindow::MaskDevice(QString message)
{
    printf("[func]-%s:%s\n", "MaskDevice", message.toUtf8().constData());
    SpinLockGuard hold(m_devLock);
    const DeviceMessage m = DeviceMessage::Parse(message);
    const QByteArray cut = CutModelName(m.name);
    for (_tag_unit_camera& rec : m_devList) {
        if (Passes(rec, m, cut, 0x02 | 0x04 | 0x10))
            rec.connect = 0;
    }
    return 0;
}

bool MainWindow::Contain_of(QString message, int bits)
{
    if ((bits & 0x1F) == 0)
        return false;
    const DeviceMessage m = DeviceMessage::Parse(message);
    const QByteArray cut = CutModelName(m.name);
    for (const _tag_unit_camera& rec : m_devList) {
        if (Passes(rec, m, cut, bits))
            return true;
    }
    return false;
}

int MainWindow::Remove_of(QString message, int bits)
{
    const DeviceMessage m = DeviceMessage::Parse(message);
    const QByteArray cut = CutModelName(m.name);
    int erased = 0;
    for (auto it = m_devList.begin(); it != m_devList.end();) {
        if (Passes(*it, m, cut, bits & 0x1F)) {
            it = m_devList.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

void MainWindow::ondeviceRunningSwitch(int type)
{
    printf("[%s] Enter type:%d \n", "ondeviceRunningSwitch", type);
    if (m_closing && type != 3) {
        printf("[%s] window closing, nothing switched \n", "ondeviceRunningSwitch");
        return;
    }
    SpinLockGuard hold(m_devLock);

    int running = -1;
    for (size_t i = 0; i < m_devList.size();) {
        _tag_unit_camera& rec = m_devList[i];
        if (rec.connect != 1) {
            if (rec.status == 1)
                CloseCamera(rec);
            m_devList.erase(m_devList.begin() + static_cast<long>(i));
            continue;
        }
        if (rec.status == 1)
            running = static_cast<int>(i);
        ++i;
    }

    if (type == 3) {
        if (running >= 0)
            CloseCamera(m_devList[static_cast<size_t>(running)]);
        return;
    }

    const int cur = ui->devlistcomb->currentIndex();
    const bool curInList = cur >= 0 && cur < static_cast<int>(m_devList.size());
    if (running >= 0) {
        _tag_unit_camera& run = m_devList[static_cast<size_t>(running)];
        const QString curText = ui->devlistcomb->currentText();
        const int curNode = ui->devlistcomb->currentData().toInt();
        printf("cur index:%d \n", cur);
        printf("cur name:%s\n", curText.toUtf8().constData());
        printf("cur node:%d\n", curNode);
        printf("run index:%d \n", running);
        printf("run name:%s\n", run.name.toUtf8().constData());
        printf("run node:%d\n", run.index);
        if (cur >= 0 && curInList && (curText != run.name || curNode != run.index)) {
            printf("closecamera index %d\n", cur);
            CloseCamera(run);
            OpenCamera(m_devList[static_cast<size_t>(cur)]);
        }
    } else if (!m_devList.empty()) {
        OpenCamera(m_devList[static_cast<size_t>(curInList ? cur : 0)]);
    }

    printf("[%s] EXIT \n", "ondeviceRunningSwitch");
    fflush(stdout);
    if (type == 0)
        emit deviceListFresh();
}

void MainWindow::ondeviceListFresh()
{
    printf("IN [func-%s] \n", "ondeviceListFresh");
    {
        SpinLockGuard hold(m_devLock);
        QComboBox* box = ui->devlistcomb;
        box->clear();
        for (_tag_unit_camera& rec : m_devList) {
            if (rec.connect == 1) {
                const QString model = QString::fromUtf8(rec.model);
                QString candidate = model;
                for (int n = 1; box->findText(candidate, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0; ++n)
                    candidate = model + QString::number(n);
                rec.name = candidate;
                box->addItem(candidate, QVariant(static_cast<uint>(rec.index)));
            }
            if (rec.status == 1)
                box->setCurrentIndex(box->findText(rec.name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    }
    printf("[func-%s] out\n", "ondeviceListFresh");
    fflush(stdout);
}

void MainWindow::onslot_devlistcomb_changecurrentindex(int)
{
    emit deviceRunningSwitch(1);
}
