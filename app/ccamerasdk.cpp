#include "ccamerasdk.h"

#include <dlfcn.h>
#include <stdio.h>

#include "solvane_paths.h"

CCameraSDK::CCameraSDK() : CCameraSDK(std::string(SOLVANE_CAMERA_LIBRARY_PATH)) {}

CCameraSDK::CCameraSDK(const std::string& libraryPath)
    : m_loaded(false), m_handle(nullptr), m_libraryPath(libraryPath)
{
    ClearEntryPoints();
}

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
    m_StartCapture = nullptr;
    m_StopCapture = nullptr;
    m_RegCallBackCameraChange = nullptr;
}

namespace {
// Looks one name up; a missing name leaves the entry point null and the
// lookup of the others goes on, so every missing name is known at once.
template <typename Fn> bool Resolve(void* handle, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(dlsym(handle, name));
    return entry != nullptr;
}
} // namespace

int CCameraSDK::LoadLib()
{
    if (m_loaded)
        return 0;

    m_handle = dlopen(m_libraryPath.c_str(), RTLD_NOW);
    if (m_handle == nullptr) {
        const char* why = dlerror();
        printf("load suwell :%s\n", why ? why : "");
        return -1;
    }

    bool all = true;
    all &= Resolve(m_handle, "MorvCamera_Init", m_Init);
    all &= Resolve(m_handle, "MorvCamera_UnInit", m_UnInit);
    all &= Resolve(m_handle, "MorvCamera_GetVersion", m_GetVersion);
    all &= Resolve(m_handle, "MorvCamera_GetDevCount", m_GetDevCount);
    all &= Resolve(m_handle, "MorvCamera_GetOnLineDevList", m_GetOnLineDevList);
    all &= Resolve(m_handle, "MorvCamera_GetWorkDevList", m_GetWorkDevList);
    all &= Resolve(m_handle, "MorvCamera_Open", m_Open);
    all &= Resolve(m_handle, "MorvCamera_Close", m_Close);
    all &= Resolve(m_handle, "MorvCamera_GetResolutionList", m_GetResolutionList);
    all &= Resolve(m_handle, "MorvCamera_GetCurResolutionNo", m_GetCurResolutionNo);
    all &= Resolve(m_handle, "MorvCamera_SetCurResolutionNo", m_SetCurResolutionNo);
    all &= Resolve(m_handle, "MorvCamera_SetImageColorStyle", m_SetImageColorStyle);
    all &= Resolve(m_handle, "MorvCamera_SetImageJPGQuality", m_SetImageJPGQuality);
    all &= Resolve(m_handle, "MorvCamera_SetAutoCrop", m_SetAutoCrop);
    all &= Resolve(m_handle, "MorvCamera_SetImageRotateMode", m_SetImageRotateMode);
    all &= Resolve(m_handle, "MorvCamera_YuYv422toRGB24", m_YuYv422toRGB24);
    all &= Resolve(m_handle, "MorvCamera_SaveVideoData", m_SaveVideoData);
    all &= Resolve(m_handle, "MorvCamera_SaveRGB888Image", m_SaveRGB888Image);
    all &= Resolve(m_handle, "MorvCamera_ConvertImagetoImage", m_ConvertImagetoImage);
    all &= Resolve(m_handle, "MorvCamera_CombineMultiFile", m_CombineMultiFile);
    all &= Resolve(m_handle, "MorvCamera_AddImageFiletoMultiFile", m_AddImageFiletoMultiFile);
    all &= Resolve(m_handle, "MorvCamera_StartCapture", m_StartCapture);
    all &= Resolve(m_handle, "MorvCamera_StopCapture", m_StopCapture);
    all &= Resolve(m_handle, "MorvCamera_RegCallBackCameraChange", m_RegCallBackCameraChange);

    if (all) {
        printf("[%s]load camera sdk success\n", "LoadLib");
        m_loaded = true;
        return 0;
    }

    printf("[%s]load camera sdk failed\n", "LoadLib");
    dlclose(m_handle);
    m_handle = nullptr;
    ClearEntryPoints();
    return -1;
}

void CCameraSDK::FreeLib()
{
    if (m_handle != nullptr) {
        puts("free suwell success");
        dlclose(m_handle);
    }
    m_loaded = false;
    m_handle = nullptr;
    ClearEntryPoints();
}
