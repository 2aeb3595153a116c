// Run-time binding of the camera library. The program never links
// libMorvPlimoManager: it opens it by its fixed install path and resolves the
// whole C interface, so a missing or older library only costs the camera.
#pragma once

#include <string>

// The library's callback types and result codes, from its public types header.
#include "cameratypes.h"
#include "dynamiclibrary.h"

class CCameraSDK
{
public:
    // Entry point types, one per function of the library's C interface.
    typedef void (*PFN_GetVersion)(char* buf, int len);
    typedef int (*PFN_Init)();
    typedef int (*PFN_UnInit)();
    typedef int (*PFN_GetDevCount)();
    typedef char* (*PFN_GetOnLineDevList)();
    typedef char* (*PFN_GetWorkDevList)();
    typedef int (*PFN_Open)(int camId);
    typedef int (*PFN_Close)(int camId);
    typedef char* (*PFN_GetResolutionList)(int camId);
    typedef int (*PFN_GetCurResolutionNo)(int camId);
    typedef int (*PFN_SetCurResolutionNo)(int camId, int resNo);
    typedef int (*PFN_SetImageColorStyle)(int style);
    typedef int (*PFN_SetImageJPGQuality)(int quality);
    typedef int (*PFN_SetAutoCrop)(int mode);
    typedef int (*PFN_SetImageRotateMode)(int mode);
    typedef int (*PFN_YuYv422toRGB24)(unsigned char* src, unsigned char* dst, unsigned int dstLen,
                                      unsigned int width, unsigned int height);
    typedef int (*PFN_SaveVideoData)(void* data, int width, int height, int format, const char* path);
    typedef int (*PFN_SaveRGB888Image)(char* data, int width, int height, int format, const char* path);
    typedef int (*PFN_ConvertImagetoImage)(const char* src, const char* dst);
    typedef int (*PFN_CombineMultiFile)(const char* path);
    typedef int (*PFN_AddImageFiletoMultiFile)(const char* path);
    typedef int (*PFN_GetRefusedPage)(char* path, int len);
    typedef int (*PFN_StartCapture)(int camId, CaptureCallBack cb);
    typedef int (*PFN_StopCapture)(int camId);
    typedef int (*PFN_RegCallBackCameraChange)(CameraChangeCallBack cb);

    // The program always binds the installed library.
    CCameraSDK();
    // Binds another file instead; only tests use this, with their own small libraries.
    explicit CCameraSDK(const std::string& libraryPath);

    int LoadLib();
    void FreeLib();
    bool isLoaded() const { return m_loaded; }

    void GetVersion(char* buf, int len) { m_GetVersion(buf, len); }
    int Init() { return m_Init(); }
    int UnInit() { return m_UnInit(); }
    int GetDevCount() { return m_GetDevCount(); }
    char* GetOnLineDevList() { return m_GetOnLineDevList(); }
    char* GetWorkDevList() { return m_GetWorkDevList(); }
    int Open(int camId) { return m_Open(camId); }
    int Close(int camId) { return m_Close(camId); }
    char* GetResolutionList(int camId) { return m_GetResolutionList(camId); }
    int GetCurResolutionNo(int camId) { return m_GetCurResolutionNo(camId); }
    int SetCurResolutionNo(int camId, int resNo) { return m_SetCurResolutionNo(camId, resNo); }
    int SetImageColorStyle(int style) { return m_SetImageColorStyle(style); }
    int SetImageJPGQuality(int quality) { return m_SetImageJPGQuality(quality); }
    int SetAutoCrop(int mode) { return m_SetAutoCrop(mode); }
    int SetImageRotateMode(int mode) { return m_SetImageRotateMode(mode); }
    int YuYv422toRGB24(unsigned char* src, unsigned char* dst, unsigned int dstLen, unsigned int w,
                       unsigned int h)
    {
        return m_YuYv422toRGB24(src, dst, dstLen, w, h);
    }
    int SaveVideoData(void* data, int w, int h, int fmt, const char* path)
    {
        return m_SaveVideoData(data, w, h, fmt, path);
    }
    int SaveRGB888Image(char* data, int w, int h, int fmt, const char* path)
    {
        return m_SaveRGB888Image(data, w, h, fmt, path);
    }
    int ConvertImagetoImage(const char* src, const char* dst) { return m_ConvertImagetoImage(src, dst); }
    int CombineMultiFile(const char* path) { return m_CombineMultiFile(path); }
    int AddImageFiletoMultiFile(const char* path) { return m_AddImageFiletoMultiFile(path); }
    // The page (1 for the first queued) the last combination or conversion
    // refused, its path copied; 0 when none, or when the library cannot tell
    // (an older one without the call still binds).
    int GetRefusedPage(char* path, int len) { return m_GetRefusedPage ? m_GetRefusedPage(path, len) : 0; }
    int StartCapture(int camId, CaptureCallBack cb) { return m_StartCapture(camId, cb); }
    int StopCapture(int camId) { return m_StopCapture(camId); }
    int RegCallBackCameraChange(CameraChangeCallBack cb) { return m_RegCallBackCameraChange(cb); }

private:
    void ClearEntryPoints();

    bool m_loaded;
    solvane::DynamicLibrary m_library; // closed by FreeLib, or at the latest with the object
    PFN_GetVersion m_GetVersion;
    PFN_Init m_Init;
    PFN_UnInit m_UnInit;
    PFN_GetDevCount m_GetDevCount;
    PFN_GetOnLineDevList m_GetOnLineDevList;
    PFN_GetWorkDevList m_GetWorkDevList;
    PFN_Open m_Open;
    PFN_Close m_Close;
    PFN_GetResolutionList m_GetResolutionList;
    PFN_GetCurResolutionNo m_GetCurResolutionNo;
    PFN_SetCurResolutionNo m_SetCurResolutionNo;
    PFN_SetImageColorStyle m_SetImageColorStyle;
    PFN_SetImageJPGQuality m_SetImageJPGQuality;
    PFN_SetAutoCrop m_SetAutoCrop;
    PFN_SetImageRotateMode m_SetImageRotateMode;
    PFN_YuYv422toRGB24 m_YuYv422toRGB24;
    PFN_SaveVideoData m_SaveVideoData;
    PFN_SaveRGB888Image m_SaveRGB888Image;
    PFN_ConvertImagetoImage m_ConvertImagetoImage;
    PFN_CombineMultiFile m_CombineMultiFile;
    PFN_AddImageFiletoMultiFile m_AddImageFiletoMultiFile;
    PFN_GetRefusedPage m_GetRefusedPage;
    PFN_StartCapture m_StartCapture;
    PFN_StopCapture m_StopCapture;
    PFN_RegCallBackCameraChange m_RegCallBackCameraChange;

    std::string m_libraryPath;
};
