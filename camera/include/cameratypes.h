/* The camera library's shared types: the result codes of every int result and
 * the two callback types through which the library calls its user. Included by
 * the public C header and by the library's inner classes alike, so it stays
 * plain C. */
#ifndef CAMERATYPES_H
#define CAMERATYPES_H

/* Called on the hot-plug thread with a HotplugCBString (JSON object with
 * "index", "vid", "pid", "name", "action"), or NULL when the text could not be
 * allocated. The receiver frees the text. It must return promptly and must not
 * call into the library's interface. */
typedef void (*CameraChangeCallBack)(char* json);

/* Called on a camera's capture thread with one MJPG frame lying in the
 * driver's buffer, valid only during the call. The result is ignored. It must
 * not call into the library's interface. */
typedef int (*CaptureCallBack)(void* data, int size, int width, int height);

/* 0 or one of these negative values; the save and conversion calls also pass
 * the image file manager's codes (-200 and below) on unchanged. */
enum CameraResultCode
{
    MORV_CAM_OK = 0,
    MORV_CAM_BAD_ARGUMENT = -1,
    MORV_CAM_TASK_EXISTS = -12,
    MORV_CAM_NO_CAMERA = -14,       /* UnInit: not initialised; image calls: no camera open */
    MORV_CAM_NOT_INITIALISED = -15, /* Init: initialised already */
    MORV_CAM_UNKNOWN = -16,
    MORV_CAM_LOST = -18, /* removed while it was open */
    MORV_CAM_NO_ACCESS = -19,
    MORV_CAM_NO_TASK = -20,
    MORV_CAM_OPEN_FAILED = -31,
    MORV_CAM_NOT_OPEN = -32,
    MORV_CAM_ALREADY_OPEN = -33,
    MORV_CAM_CAPABILITY = -34,
    MORV_CAM_SET_FAILED = -35,
    MORV_CAM_QUERY_FAILED = -36,
    MORV_CAM_RESOLUTION = -37,
    MORV_CAM_FRAME_WAIT = -38,
    MORV_CAM_HOTPLUG_SETUP = -40,  /* Init: udev context, monitor or wake-up could not be made */
    MORV_CAM_HOTPLUG_THREAD = -41, /* Init: the hot-plug thread could not be started */
    MORV_CAM_NO_IMAGE = -75,
    MORV_CAM_IMAGE_HELD = -76
};

#endif /* CAMERATYPES_H */
