/* libMorvPlimoManager: the camera device manager's C interface.
 *
 * The program loads the library at run time and looks the MorvCamera_
 * functions up by name. Every int result is 0 for success or a negative
 * CameraResultCode (cameratypes.h); the save and conversion calls also pass on
 * the image file manager's codes (-200 and below) unchanged. Texts returned as char* are
 * allocated with malloc and freed by the caller with free().
 *
 * Threads: every call may be made from any thread. The calls are serialised
 * (one runs at a time, the others wait), so a call that opens, streams or takes
 * a photograph delays the others; MorvCamera_GetVersion never waits. The
 * callbacks run on the library's own threads and must not call into this
 * interface: Close, StopCapture and UnInit wait for those threads.
 */
#ifndef MORVPLIMOMANAGER_H
#define MORVPLIMOMANAGER_H

#include "cameratypes.h"

#define MORV_CAMERA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

MORV_CAMERA_API void MorvCamera_GetVersion(char* buf, int len);
MORV_CAMERA_API int MorvCamera_Init(void);
MORV_CAMERA_API int MorvCamera_UnInit(void);
MORV_CAMERA_API int MorvCamera_GetDevCount(void);
MORV_CAMERA_API char* MorvCamera_GetOnLineDevList(void);
MORV_CAMERA_API char* MorvCamera_GetWorkDevList(void);
MORV_CAMERA_API int MorvCamera_Open(int camId);
MORV_CAMERA_API int MorvCamera_Close(int camId);
MORV_CAMERA_API char* MorvCamera_GetResolutionList(int camId);
MORV_CAMERA_API int MorvCamera_GetCurResolutionNo(int camId);
MORV_CAMERA_API int MorvCamera_SetCurResolutionNo(int camId, int resNo);
MORV_CAMERA_API int MorvCamera_SetImageColorStyle(int style);
MORV_CAMERA_API int MorvCamera_SetImageJPGQuality(int quality);
MORV_CAMERA_API int MorvCamera_SetAutoCrop(int mode);
MORV_CAMERA_API int MorvCamera_SetImageRotateMode(int mode);
MORV_CAMERA_API int MorvCamera_YuYv422toRGB24(unsigned char* src, unsigned char* dst, unsigned int dstLen,
                                              unsigned int width, unsigned int height);
MORV_CAMERA_API int MorvCamera_SaveVideoData(void* data, int width, int height, int format, const char* path);
MORV_CAMERA_API int MorvCamera_SaveRGB888Image(char* data, int width, int height, int format,
                                               const char* path);
MORV_CAMERA_API int MorvCamera_ConvertImagetoImage(const char* src, const char* dst);
MORV_CAMERA_API int MorvCamera_CombineMultiFile(const char* path);
MORV_CAMERA_API int MorvCamera_AddImageFiletoMultiFile(const char* path);
/* The document page that the last MorvCamera_CombineMultiFile or
 * MorvCamera_ConvertImagetoImage refused (that call answered -217 and wrote
 * nothing): its number, 1 for the first file queued, with its path copied
 * into path (len bytes, always NUL-terminated, cut at a whole character); 0
 * when that call refused no page, path then "". path may be null. */
MORV_CAMERA_API int MorvCamera_GetRefusedPage(char* path, int len);
MORV_CAMERA_API int MorvCamera_StartCapture(int camId, CaptureCallBack cb);
MORV_CAMERA_API int MorvCamera_StopCapture(int camId);
MORV_CAMERA_API int MorvCamera_RegCallBackCameraChange(CameraChangeCallBack cb);

#ifdef __cplusplus
} /* extern "C" */

class CCameraDevManager;
class CImageProcessServer;

/* The library's two service objects; cameraManager is non-null exactly while
 * the library is initialised. */
extern "C" MORV_CAMERA_API CCameraDevManager* cameraManager;
extern "C" MORV_CAMERA_API CImageProcessServer* imageServer;
#endif

#endif /* MORVPLIMOMANAGER_H */
