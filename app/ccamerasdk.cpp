/*
 * Binds the camera library at run time. The constructor nulls every entry point; LoadLib opens the
 * library and looks up each C entry point into a function-pointer member, which the class's inline
 * wrappers call through. A load succeeds only when every required name is found. Otherwise the
 * library is closed again and all pointers are nulled, so none is left pointing into an unloaded
 * library. FreeLib undoes a load and may be called whether or not loading succeeded.
 * GetRefusedPage is the one optional entry point; its wrapper checks for null.
 */
#include "ccamerasdk.h"

#include <stdio.h>

#include "solvane_paths.h"

// Delegates to the path constructor with the installed library path.
CCameraSDK::CCameraSDK() : CCameraSDK(std::string(SOLVANE_CAMERA_LIBRARY_PATH)) {}

CCameraSDK::CCameraSDK(const std::string& libraryPath) : m_loaded(false), m_libraryPath(libraryPath)
{
    // The pointers start null, so they never hold garbage before LoadLib runs.
    ClearEntryPoints();
}

// Shared by the constructor, the failure path of LoadLib and FreeLib, so after any of these no
// entry point refers to the library.
void CCameraSDK::ClearEntryPoints()
{
    m_GetVersion = nullptr;
    m_Init = nullptr;
    m_UnInit = nullptr;
    m_GetDevCount = nullptr;
    m_GetOnLineDevList = nullptr;
    m_GetWorkDevList = nullptr;
    m_Open = nullptr;
    m_Close = nullptr;
    m_GetResolutionList = nullptr;
    m_GetCurResolutionNo = nullptr;
    m_SetCurResolutionNo = nullptr;
    m_SetImageColorStyle = nullptr;
    m_SetImageJPGQuality = nullptr;
    m_SetAutoCrop = nullptr;
    m_SetImageRotateMode = nullptr;
    m_YuYv422toRGB24 = nullptr;
    m_SaveVideoData = nullptr;
    m_SaveRGB888Image = nullptr;
    m_ConvertImagetoImage = nullptr;
    m_CombineMultiFile = nullptr;
    m_AddImageFiletoMultiFile = nullptr;
    m_GetRefusedPage = nullptr;
    m_StartCapture = nullptr;
    m_StopCapture = nullptr;
    m_RegCallBackCameraChange = nullptr;
}

int CCameraSDK::LoadLib()
{
    // A second call after a successful load does nothing and answers 0.
    if (m_loaded)
        return 0;

    // RTLD_NOW resolves all of the library's undefined symbols at open, so a library whose
    // dependencies cannot be resolved fails here rather than at its first call.
    if (!m_library.Open(m_libraryPath.c_str(), RTLD_NOW)) {
        printf("load suwell :%s\n", m_library.Error().c_str());
        return -1;
    }

    // A missing name leaves its entry point null and the lookup of the others
    // goes on, so every missing name is known at once.
    auto Resolve = [this](const char* name, auto& entry) { return m_library.Resolve(name, entry); };
    // &= is used instead of &&, so there is no short-circuit: every Resolve still runs after a
    // failure, and all ends false if any one of them failed.
    bool all = true;
    all &= Resolve("MorvCamera_Init", m_Init);
    all &= Resolve("MorvCamera_UnInit", m_UnInit);
    all &= Resolve("MorvCamera_GetVersion", m_GetVersion);
    all &= Resolve("MorvCamera_GetDevCount", m_GetDevCount);
    all &= Resolve("MorvCamera_GetOnLineDevList", m_GetOnLineDevList);
    all &= Resolve("MorvCamera_GetWorkDevList", m_GetWorkDevList);
    all &= Resolve("MorvCamera_Open", m_Open);
    all &= Resolve("MorvCamera_Close", m_Close);
    all &= Resolve("MorvCamera_GetResolutionList", m_GetResolutionList);
    all &= Resolve("MorvCamera_GetCurResolutionNo", m_GetCurResolutionNo);
    all &= Resolve("MorvCamera_SetCurResolutionNo", m_SetCurResolutionNo);
    all &= Resolve("MorvCamera_SetImageColorStyle", m_SetImageColorStyle);
    all &= Resolve("MorvCamera_SetImageJPGQuality", m_SetImageJPGQuality);
    all &= Resolve("MorvCamera_SetAutoCrop", m_SetAutoCrop);
    all &= Resolve("MorvCamera_SetImageRotateMode", m_SetImageRotateMode);
    all &= Resolve("MorvCamera_YuYv422toRGB24", m_YuYv422toRGB24);
    all &= Resolve("MorvCamera_SaveVideoData", m_SaveVideoData);
    all &= Resolve("MorvCamera_SaveRGB888Image", m_SaveRGB888Image);
    all &= Resolve("MorvCamera_ConvertImagetoImage", m_ConvertImagetoImage);
    all &= Resolve("MorvCamera_CombineMultiFile", m_CombineMultiFile);
    all &= Resolve("MorvCamera_AddImageFiletoMultiFile", m_AddImageFiletoMultiFile);
    all &= Resolve("MorvCamera_StartCapture", m_StartCapture);
    all &= Resolve("MorvCamera_StopCapture", m_StopCapture);
    all &= Resolve("MorvCamera_RegCallBackCameraChange", m_RegCallBackCameraChange);
    // Not one of the names that must be there: without it a failed document
    // is only not traced to its page.
    Resolve("MorvCamera_GetRefusedPage", m_GetRefusedPage);

    // The optional GetRefusedPage lookup has no effect on this result.
    if (all) {
        printf("[%s]load camera sdk success\n", "LoadLib");
        m_loaded = true;
        return 0;
    }

    printf("[%s]load camera sdk failed\n", "LoadLib");
    // The library is closed before the pointers are nulled; m_loaded stays false, so a later
    // LoadLib tries again from the start.
    m_library.Close();
    ClearEntryPoints();
    return -1;
}

void CCameraSDK::FreeLib()
{
    // Prints and closes only when a library is actually open.
    if (m_library.IsOpen()) {
        puts("free suwell success");
        m_library.Close();
    }
    // Cleared unconditionally, so the next LoadLib reopens the file.
    m_loaded = false;
    ClearEntryPoints();
}
