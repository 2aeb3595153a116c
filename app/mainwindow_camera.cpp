// Opening and closing a camera, its resolution, and the choices that belong to
// its model, kept in one settings file per model.
#include <QComboBox>
#include <algorithm>
#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>

#include "ccamerasdk.h"
#include "imageoptions.h"
#include "mainwindow.h"
#include "multipagerule.h"
#include "ui_mainwindow.h"

namespace {
// Maps an ImageColorStyle value to the label the colour box shows. A number that matches none of
// the three styles still gets a label, the fallback one, instead of an empty item.
QString ColorLabel(int value)
{
    switch (static_cast<ImageColorStyle>(value)) {
    case ImageColorStyle::Colour:
        return QString::fromUtf8("彩色");
    case ImageColorStyle::Grey:
        return QString::fromUtf8("灰度");
    case ImageColorStyle::BlackAndWhite:
        return QString::fromUtf8("黑白");
    default:
        return QString::fromUtf8("未知");
    }
}
} // namespace

// Reads the stored choices for this camera, opens it, loads its MJPG sizes, picks the size to
// start at, starts streaming into CameraCpatureReciveCB, then restores the choices and refills
// every settings box. Each failure closes the device again, records a PreviewStatus problem and
// returns a negative value without touching camera.status. Only a full start marks the record
// running and records m_runResNo as the size to fall back to.
int MainWindow::OpenCamera(_tag_unit_camera& camera)
{
    printf("[%s] ENTER\n", __func__);
    // Filled by Read when the settings file is there; otherwise its resolution stays unset and the
    // size is chosen from the device below.
    StoredChoices stored;
    // Without a settings folder the camera still opens; its choices are kept
    // in memory, and the preview says so.
    m_status.SetSettingsInMemory(!m_settings.Read(camera, __func__, &stored));

    const int index = camera.index;
    int r = m_MorvCamera->Open(index);
    if (r < 0) {
        printf("[%s][%d]MorvCamera_Open %d\n", __func__, __LINE__, r);
        m_status.SetProblem(PreviewStatus::Problem::OpenFailed, r);
        return r;
    }
    // ParseCameraResJSONStr takes ownership of this text and frees it, so it is not used after
    // that call.
    char* resText = m_MorvCamera->GetResolutionList(index);
    if (resText == nullptr) {
        printf("[%s][%d]MorvCamera_GetResolutionList\n", __func__, __LINE__);
        m_MorvCamera->Close(index);
        m_status.SetProblem(PreviewStatus::Problem::NoMjpg);
        return -1;
    }
    // The list is this camera's: an earlier camera's sizes must not stand in
    // for a camera that offers none.
    m_resList.clear();
    ParseCameraResJSONStr(resText);
    if (m_resList.empty()) {
        // Only MJPG is streamed: without an MJPG size the camera shows nothing.
        printf("[%s][%d]no MJPG resolution\n", __func__, __LINE__);
        m_MorvCamera->Close(index);
        m_status.SetProblem(PreviewStatus::Problem::NoMjpg);
        return -1;
    }

    // Stored sizes are matched by name, the "W*H" text the parser builds. Example: stored
    // "1920*1080" with an entry of that name starts at that entry's resNo.
    const QString& savedRes = stored.resolution;
    const _tag_unit_cam_res_unit* saved = nullptr;
    for (const _tag_unit_cam_res_unit& e : m_resList) {
        if (e.name == savedRes) {
            saved = &e;
            break;
        }
    }
    // The device's current number is the default; it is kept when no stored size matched but the
    // device's number is one of the MJPG entries.
    m_curResNo = m_MorvCamera->GetCurResolutionNo(index);
    if (!savedRes.isEmpty() && saved != nullptr) {
        m_curResNo = saved->resNo;
    } else {
        printf("[%s][%d]resName %s\n", __func__, __LINE__, savedRes.toUtf8().constData());
        printf("[%s][%d]MorvCamera_GetResolutionNo %d\n", __func__, __LINE__, m_curResNo);
        // A camera that starts in a format or size with no MJPG equivalent
        // would stream frames that are no JPEG: it opens at the entry the
        // resolution box shows then, the first (widest) MJPG size.
        const bool offered =
            std::any_of(m_resList.begin(), m_resList.end(),
                        [&](const _tag_unit_cam_res_unit& e) { return e.resNo == m_curResNo; });
        if (!offered) {
            m_curResNo = m_resList.front().resNo;
            printf("[%s][%d]current size is no MJPG size, opening at %s\n", __func__, __LINE__,
                   m_resList.front().name.toUtf8().constData());
        }
    }
    // The result is kept so a failed start can tell a refused size (device held elsewhere) from
    // any other start failure.
    const int setResult = m_MorvCamera->SetCurResolutionNo(index, m_curResNo);
    printf("[%s][%d]MorvCamera_SetResolutionNo %d %d\n", __func__, __LINE__, m_curResNo, setResult);

    r = m_MorvCamera->StartCapture(index, MainWindow::CameraCpatureReciveCB);
    if (r < 0) {
        printf("[%s][%d]MorvCamera_StartCapture %d\n", __func__, __LINE__, r);
        m_MorvCamera->Close(index);
        // The size was refused as well: the device is held by another program
        // (a V4L2 device refuses a new format while another stream has buffers).
        if (setResult == MORV_CAM_SET_FAILED)
            m_status.SetProblem(PreviewStatus::Problem::Busy);
        else
            m_status.SetProblem(PreviewStatus::Problem::StartFailed, r);
        return r;
    }

    ParseCamFileTypeStr();
    m_settings.Restore(stored);
    // A rotation picked while no camera ran overrides the stored one once; clearing it makes later
    // cameras use their own stored rotation.
    if (!m_rotationWithoutCamera.isEmpty()) {
        m_settings.setRotateText(m_rotationWithoutCamera);
        m_rotationWithoutCamera.clear();
    }

    // The boxes below are filled from m_settings.choices(), so the file-type and colour lists are
    // set before them.
    ParseCamFileTypeStr();
    ParseCamFileColorJSONStr(nullptr);
    FreshCameraResWidget();
    FreshCamFileTypeWidget();
    FreshCamFileColorWidget();
    FreshCamCropTypeWidget();
    FreshCamRotateTypeWidget();

    EnableWidgets(true, true);
    camera.status = kCameraRunning;
    m_runResNo = m_curResNo;
    m_status.SetProblem(PreviewStatus::Problem::None);
    SetCameraRunning(true);
    return r;
}

// Marks the record stopped even when Close fails or no library is bound (then -1 is returned). The
// boxes are saved while they still show this camera's choices, before the controls and running
// state change.
int MainWindow::CloseCamera(_tag_unit_camera& camera)
{
    const int r = m_MorvCamera ? m_MorvCamera->Close(camera.index) : -1;
    printf("[%s] MorvCamera_Close-%d\n", __func__, r);
    camera.status = kCameraStopped;
    SaveCameraWorkArg(camera);
    EnableWidgets(false, true);
    SetCameraRunning(false);
    return r;
}

// Colour is saved by its item data; every other choice by the text its box shows, which is what
// the Fresh functions match on when refilling.
void MainWindow::SaveCameraWorkArg(_tag_unit_camera& camera)
{
    ShownChoices shown;
    shown.resolution = ui->dpilistcomb->currentText();
    shown.fileType = ui->filemodecomb->currentText();
    shown.multiPage = ui->multPageCB->isChecked();
    shown.colorValue = ui->colormodecomb->currentData().toInt();
    shown.cropText = ui->cropstylecomb->currentText();
    shown.rotateText = ui->rotatestylecomb->currentText();
    m_settings.Write(camera, shown, __func__);
}

// Restarts the device chosen in the device box at resNo: close, open, set size, start. On success
// it returns the device's current number. Otherwise it retries once at m_runResNo, puts m_curResNo
// back and refills the box; if that also fails, the running record of this device is closed and
// StartFailed shown, returning -1.
int MainWindow::SetCameraResolution(int resNo)
{
    // The device box's item data is the record's index, set in ondeviceListFresh; the library
    // calls take it as the camera.
    const int id = ui->devlistcomb->currentData().toInt();
    m_MorvCamera->Close(id);
    const int opened = m_MorvCamera->Open(id);
    m_MorvCamera->SetCurResolutionNo(id, resNo);
    int started = m_MorvCamera->StartCapture(id, MainWindow::CameraCpatureReciveCB);
    int r = m_MorvCamera->GetCurResolutionNo(id);
    printf("[%s] SetCameraResolution-%d\n", __func__, r);
    if (opened >= 0 && started >= 0) {
        m_runResNo = resNo;
        return r;
    }

    // The camera did not come back at the new size: try once more at the size it
    // ran at, so the window never shows a camera as running that streams nothing.
    printf("[%s][%d] restart at %d failed (open %d, capture %d), back to %d\n", __func__, __LINE__, resNo,
           opened, started, m_runResNo);
    const int previous = m_runResNo;
    m_MorvCamera->Close(id);
    if (m_MorvCamera->Open(id) >= 0) {
        m_MorvCamera->SetCurResolutionNo(id, previous);
        started = m_MorvCamera->StartCapture(id, MainWindow::CameraCpatureReciveCB);
    } else {
        started = -1;
    }
    // Restored before the refill so the box selects the size in use; the caller sees the failure
    // by m_curResNo no longer equalling the number it asked for.
    m_curResNo = previous;
    FreshCameraResWidget();
    if (started >= 0)
        return m_MorvCamera->GetCurResolutionNo(id);

    // CloseCamera on the record saves its choices, marks it stopped and drops the running state,
    // so the window no longer shows a streaming camera.
    for (_tag_unit_camera& rec : m_devList.records()) {
        if (rec.status == kCameraRunning && rec.index == id) {
            CloseCamera(rec);
            break;
        }
    }
    m_status.SetProblem(PreviewStatus::Problem::StartFailed, started < 0 ? started : -1);
    update();
    return -1;
}

// Takes ownership of text and frees it. Expects a JSON array of objects with numeric res-no, res-w
// and res-h; an object missing any is skipped. Each name is "W*H": res-w 1280 and res-h 720 give
// "1280*720", which the resolution slot splits at the '*'. Text that does not parse or is an empty
// array leaves m_resList as it was.
void MainWindow::ParseCameraResJSONStr(char* text)
{
    printf("[func-%s]resjsonstr:%s\n", __func__, text ? text : "(null)");
    if (text == nullptr)
        return;
    cJSON* root = cJSON_Parse(text);
    if (cJSON_IsArray(root) && cJSON_GetArraySize(root) > 0) {
        m_resList.clear();
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, root)
        {
            const cJSON* no = cJSON_GetObjectItemCaseSensitive(item, "res-no");
            const cJSON* w = cJSON_GetObjectItemCaseSensitive(item, "res-w");
            const cJSON* h = cJSON_GetObjectItemCaseSensitive(item, "res-h");
            if (!cJSON_IsNumber(no) || !cJSON_IsNumber(w) || !cJSON_IsNumber(h))
                continue;
            _tag_unit_cam_res_unit e;
            e.resNo = no->valueint;
            e.width = w->valueint;
            e.height = h->valueint;
            e.name = QString("%1*%2").arg(e.width).arg(e.height);
            m_resList.push_back(e);
        }
    }
    cJSON_Delete(root);
    free(text);
}

// The argument is only logged: the list is always the three entries of kColors, each carrying its
// style as an int value, its label and its key.
void MainWindow::ParseCamFileColorJSONStr(const char* json)
{
    printf("[%s]color-json:%s\n", __func__, json ? json : "(null)");
    static const struct
    {
        ImageColorStyle style;
        const char* key;
    } kColors[] = {{ImageColorStyle::Colour, "color"},
                   {ImageColorStyle::Grey, "gray"},
                   {ImageColorStyle::BlackAndWhite, "lineart"}};
    std::vector<_tag_unit_cam_file_color_unit> colors;
    for (const auto& c : kColors) {
        _tag_unit_cam_file_color_unit e;
        e.value = static_cast<int>(c.style);
        e.label = ColorLabel(e.value);
        e.key = c.key;
        colors.push_back(e);
    }
    m_settings.setColorList(colors);
}

void MainWindow::ParseCamFileTypeStr()
{
    m_settings.setFileTypeList(QStringList{"jpg", "bmp", "pdf", "ofd"});
}

// m_resBoxReady is false while clear and addItem change the current index, so
// onslot_dpilistcomb_changecurrentindex does not restart the camera for the refill. The item whose
// resNo equals m_curResNo becomes current; with no match the first item added stays current.
void MainWindow::FreshCameraResWidget()
{
    printf("[%s] ENTER \n", __func__);
    QComboBox* box = ui->dpilistcomb;
    m_resBoxReady = false;
    box->clear();
    for (const _tag_unit_cam_res_unit& e : m_resList) {
        box->addItem(e.name, e.resNo);
        if (e.resNo == m_curResNo)
            box->setCurrentText(e.name);
    }
    m_resBoxReady = true;
    printf("[%s][%d] set current index %d\n", __func__, __LINE__, m_curResNo);
}

// The stored file type is selected when listed, else the first item stays current. The slot is
// called directly after the multi-page box is set so MultiPageRule can undo a multi-page choice
// the selected type does not allow.
void MainWindow::FreshCamFileTypeWidget()
{
    const _tag_file_argv& choices = m_settings.choices();
    QComboBox* box = ui->filemodecomb;
    box->clear();
    for (const QString& type : choices.fileTypeList) {
        box->addItem(type);
        if (type == choices.fileType)
            box->setCurrentIndex(box->count() - 1);
    }
    ui->multPageCB->setChecked(choices.multiPage != 0);
    onslot_filemodecomb_changecurrentindex(box->currentIndex());
}

// The colour is selected by value, not by label.
void MainWindow::FreshCamFileColorWidget()
{
    QComboBox* box = ui->colormodecomb;
    box->clear();
    const _tag_file_argv& choices = m_settings.choices();
    for (const _tag_unit_cam_file_color_unit& e : choices.colorList) {
        box->addItem(e.label, e.value);
        if (e.value == choices.colorValue)
            box->setCurrentIndex(box->count() - 1);
    }
}

namespace {
// The items carry their value as int data.
template <typename Value>
void FillFixedBox(QComboBox* box, const std::vector<std::pair<const char*, Value>>& entries,
                  const QString& current)
{
    // The entry whose text equals current is selected; with no match the first entry added stays
    // current.
    box->clear();
    for (const auto& entry : entries) {
        const QString text = QString::fromUtf8(entry.first);
        box->addItem(text, static_cast<int>(entry.second));
        if (text == current)
            box->setCurrentIndex(box->count() - 1);
    }
}
} // namespace

void MainWindow::FreshCamCropTypeWidget()
{
    // Each item's data is the AutoCropMode as int, which onslot_setbtn_takephoto reads through
    // currentData.
    FillFixedBox<AutoCropMode>(ui->cropstylecomb,
                               {{"无", AutoCropMode::Off}, {"自动裁切", AutoCropMode::Auto}},
                               m_settings.choices().cropText);
}

void MainWindow::FreshCamRotateTypeWidget()
{
    // True only for the refill, while clear and addItem change the rotation box's current index.
    m_fillingRotationBox = true;
    FillFixedBox<ImageRotateMode>(ui->rotatestylecomb,
                                  {{"无", ImageRotateMode::None},
                                   {"左旋90度", ImageRotateMode::Left90},
                                   {"右旋90度", ImageRotateMode::Right90},
                                   {"旋转180度", ImageRotateMode::Turn180}},
                                  m_settings.choices().rotateText);
    m_fillingRotationBox = false;
}

void MainWindow::ShowCameraUnitArgv(_tag_unit_camera& camera)
{
    puts("**************************camera unit**************************");
    // vid and pid print as four hex digits.
    printf("id:%d name:%s status:%d index:%d vid:%04X pid:%04X node:%s model:%s connect:%d\n", camera.id,
           camera.name.toUtf8().constData(), camera.status, camera.index, camera.vid, camera.pid, camera.node,
           camera.model, camera.connect);
    puts("***************************************************************");
}

// Ignored during a refill of the box. The text is split at the '*': "1280*720" gives 1280 and 720,
// and the entry matching width, height and name is the target. Text without '*' or with no
// matching entry changes nothing, and the stream restarts only when the entry's number differs
// from m_curResNo.
void MainWindow::onslot_dpilistcomb_changecurrentindex(int)
{
    if (!m_resBoxReady)
        return;
    const QString text = ui->dpilistcomb->currentText();
    const int star = text.indexOf('*');
    if (star < 0)
        return;
    const int width = text.left(star).toInt();
    const int height = text.mid(star + 1).toInt();
    for (const _tag_unit_cam_res_unit& e : m_resList) {
        if (e.width == width && e.height == height && e.name == text) {
            if (e.resNo != m_curResNo) {
                const QString name = e.name;
                const int resNo = e.resNo;
                // Set before the restart, which puts back the running size if it fails; the
                // comparison below relies on that.
                m_curResNo = resNo;
                SetCameraResolution(resNo);
                // After a failed restart the box already shows the size in use again.
                if (m_curResNo == resNo)
                    ui->dpilistcomb->setCurrentText(name);
            }
            return;
        }
    }
}

void MainWindow::onslot_filemodecomb_changecurrentindex(int)
{
    // Runs on every change of the file type and from FreshCamFileTypeWidget.
    MultiPageRule::Apply(ui->multPageCB, ui->filemodecomb->currentText());
}

void MainWindow::onslot_multipagecb_change()
{
    // Toggled while the mode has no multi-page documents: undone.
    const QString mode = ui->filemodecomb->currentText();
    if (!MultiPageRule::Allows(mode))
        MultiPageRule::Apply(ui->multPageCB, mode);
}
