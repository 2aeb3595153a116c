// Device list and hot-plug handling: hot-plug events become device records,
// the window decides which camera runs and keeps the device box in step.
#include <QComboBox>
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>

#include "devicemessage.h"
#include "mainwindow.h"
#include "spinlock.h"
#include "ui_mainwindow.h"

// Runs on the library's thread and owns json, freeing it right after parsing. The message needs
// numeric index, vid and pid and string name and action; anything else is dropped. The built text
// reaches the window through deviceChange on gMainWindow, and ondeviceChange parses it.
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
        // The strings are already copied into message, so the tree is freed before the signal.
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
    // Actions other than "add" and "remove" change no record but still trigger the running switch.
    const DeviceMessage m = DeviceMessage::Parse(message);
    if (m.action == "add")
        AddDevice(m);
    else if (m.action == "remove")
        MaskDevice(m);
    // With this type the switch ends by emitting deviceListFresh, which rebuilds the device box.
    emit deviceRunningSwitch(kSwitchAfterMessage);
    printf("[%s] exit \n", "ondeviceChange");
    fflush(stdout);
}

int MainWindow::AddDevice(QString message)
{
    return AddDevice(DeviceMessage::Parse(message));
}

int MainWindow::AddDevice(const DeviceMessage& message)
{
    printf("[func]-%s:%s\n", "AddDevice", message.text.toUtf8().constData());
    // m_devLock also guards ondeviceRunningSwitch and ondeviceListFresh, which walk the same
    // records.
    solvane::SpinLockGuard hold(m_devLock);
    m_devList.Add(message); // an attached record of the same camera is not added twice
    return 0;
}

int MainWindow::MaskDevice(QString message)
{
    return MaskDevice(DeviceMessage::Parse(message));
}

int MainWindow::MaskDevice(const DeviceMessage& message)
{
    printf("[func]-%s:%s\n", "MaskDevice", message.text.toUtf8().constData());
    solvane::SpinLockGuard hold(m_devLock);
    m_devList.Mask(message);
    return 0;
}

bool MainWindow::Contain_of(QString message, int bits)
{
    return m_devList.Contains(DeviceMessage::Parse(message), bits);
}

int MainWindow::Remove_of(QString message, int bits)
{
    return m_devList.Remove(DeviceMessage::Parse(message), bits);
}

// Every record no longer attached is closed if running and erased; i is not advanced after an
// erase, because the next record has moved to i. At close only the running camera is closed.
// Otherwise a running camera whose name or index differs from the device box's current item is
// closed and the box's record opened; with none running, the box's record or the first is opened.
void MainWindow::ondeviceRunningSwitch(int type)
{
    printf("[%s] Enter type:%d \n", "ondeviceRunningSwitch", type);
    if (m_closing && type != kSwitchAtClose) {
        printf("[%s] window closing, nothing switched \n", "ondeviceRunningSwitch");
        return;
    }
    solvane::SpinLockGuard hold(m_devLock);
    std::vector<_tag_unit_camera>& devices = m_devList.records();

    int running = -1;
    for (size_t i = 0; i < devices.size();) {
        _tag_unit_camera& rec = devices[i];
        if (rec.connect != kCameraAttached) {
            if (rec.status == kCameraRunning)
                CloseCamera(rec);
            devices.erase(devices.begin() + static_cast<long>(i));
            continue;
        }
        if (rec.status == kCameraRunning)
            running = static_cast<int>(i);
        ++i;
    }

    if (type == kSwitchAtClose) {
        if (running >= 0)
            CloseCamera(devices[static_cast<size_t>(running)]);
        return;
    }

    const int cur = ui->devlistcomb->currentIndex();
    const bool curInList = cur >= 0 && cur < static_cast<int>(devices.size());
    if (running >= 0) {
        _tag_unit_camera& run = devices[static_cast<size_t>(running)];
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
            OpenCamera(devices[static_cast<size_t>(cur)]);
        }
    } else if (!devices.empty()) {
        // Example: with no camera running and the box empty (index -1), record 0 is opened.
        OpenCamera(devices[static_cast<size_t>(curInList ? cur : 0)]);
    }

    RefreshPreviewStatus();
    printf("[%s] EXIT \n", "ondeviceRunningSwitch");
    fflush(stdout);
    if (type == kSwitchAfterMessage)
        emit deviceListFresh();
}

// Rebuilds the box from attached records. Repeated models get numbered names: three of model "X"
// become "X", "X1" and "X2". The name is written back to the record, so ondeviceRunningSwitch
// compares it with the box text; the item data is the record's index, and the running record's
// item becomes current.
void MainWindow::ondeviceListFresh()
{
    printf("IN [func-%s] \n", "ondeviceListFresh");
    {
        solvane::SpinLockGuard hold(m_devLock);
        QComboBox* box = ui->devlistcomb;
        box->clear();
        for (_tag_unit_camera& rec : m_devList.records()) {
            if (rec.connect == kCameraAttached) {
                const QString model = QString::fromUtf8(rec.model);
                QString candidate = model;
                for (int n = 1; box->findText(candidate, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0; ++n)
                    candidate = model + QString::number(n);
                rec.name = candidate;
                box->addItem(candidate, QVariant(static_cast<uint>(rec.index)));
            }
            if (rec.status == kCameraRunning)
                box->setCurrentIndex(box->findText(rec.name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    }
    printf("[func-%s] out\n", "ondeviceListFresh");
    fflush(stdout);
}

void MainWindow::onslot_devlistcomb_changecurrentindex(int)
{
    // A change of the box switches cameras without rebuilding the list.
    emit deviceRunningSwitch(kSwitchAfterBoxChange);
}
