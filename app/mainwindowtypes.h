// Records kept by the main window and the classes behind it: offered
// resolutions, colour choices, photographs of the thumbnail strip, the
// per-camera file settings and the device records of attached cameras.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One resolution offered by the open camera.
struct _tag_unit_cam_res_unit
{
    QString name; // "%1*%2" of width and height: the resolution box's text
    int resNo = -1;
    int width = 0;
    int height = 0;
};

// One colour style choice of the colour box.
struct _tag_unit_cam_file_color_unit
{
    QString label;
    int value = 0; // ImageColorStyle, also the box item's data
    QString key;
};

// One photograph of the thumbnail strip.
struct _tag_unit_Thum_file_unit
{
    int number = 0;
    QString name; // "%04d" of number; also the strip item's text
    QString file;
};

// The choices that belong to the open camera's model, kept by CameraSettings.
// The strip's number and entries are ThumbnailStrip's, the export number
// PhotoExport's.
struct _tag_file_argv
{
    std::vector<_tag_unit_cam_file_color_unit> colorList;
    QStringList fileTypeList;
    int multiPage = 0;
    int jpgQuality = 95;
    int colorValue = 0;
    QString fileType;
    QString savePath;
    QString cropText;
    QString rotateText;
};

// A camera record's status: 1 while it is the running camera.
constexpr int kCameraStopped = 0;
constexpr int kCameraRunning = 1;
// A camera record's connect: 1 while the camera is attached.
constexpr int kCameraDetached = 0;
constexpr int kCameraAttached = 1;

// One camera reported by the camera library's hot-plug events.
struct _tag_unit_camera
{
    QString name; // unique text in the device box; empty until the box is rebuilt
    int id = 0;
    int status = kCameraStopped;
    char devname[64] = {};
    char node[64] = {};
    char model[64] = {};
    int vid = 0;
    int pid = 0;
    int connect = kCameraDetached;
    int index = 0; // the library's camId
};
