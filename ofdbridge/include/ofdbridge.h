// libOfdBridge: loads the OFD conversion kit from its install path and
// forwards its PDF to OFD conversion. The image file manager's OFD writer
// loads this library for each document and calls the morv_ functions, one
// call at a time.
#pragma once

#include "dynamiclibrary.h"

#define OFDBRIDGE_API __attribute__((visibility("default")))

// The kit's entry points. Only PdftoOfd is called.
typedef int (*SuwellImagetoOfd)(const char* srcimage, const char* destofd);
typedef int (*SuwellPdftoOfd)(const char* srcpdf, const char* destofd);
typedef int (*SuwellOfdtoImage)(const char* srcofd, const char* destimage);

// Results of loading the kit (BridgeLoadResult).
enum
{
    BRIDGE_LOAD_OK = 0,
    BRIDGE_LOAD_NO_KIT = -1,
    BRIDGE_LOAD_NO_IMAGETOOFD = -2,
    BRIDGE_LOAD_NO_PDFTOOFD = -3,
    BRIDGE_LOAD_NO_OFDTOIMAGE = -4,
};

class OfdBridge
{
public:
    OfdBridge() = default;
    // Forgets the kit without closing it: the kit stays in the process.
    ~OfdBridge() = default;
    OfdBridge(const OfdBridge&) = delete;
    OfdBridge& operator=(const OfdBridge&) = delete;

    // Opens the kit and resolves its entry points; a BridgeLoadResult.
    int morv_suwell_load_ofd();
    // True when every entry point is resolved, that is the load succeeded.
    bool Ready() const;

    solvane::DynamicLibrary m_kit; // opened never to be closed
    SuwellImagetoOfd m_ImagetoOfd = nullptr;
    SuwellPdftoOfd m_PdftoOfd = nullptr;
    SuwellOfdtoImage m_OfdtoImage = nullptr;
};

extern "C" {

// The current bridge object; null until morv_init_suwell_ofd has run and
// again after morv_uninit_suwell_ofd.
OFDBRIDGE_API extern OfdBridge* m_SuwellOF;

// Replaces the bridge object by a new one and loads the kit into it.
OFDBRIDGE_API int morv_init_suwell_ofd();
// Ends the use: releases the bridge object; the kit stays loaded. Answers 0.
OFDBRIDGE_API int morv_uninit_suwell_ofd();
// The kit's PdftoOfd: 1 when the OFD document was written, 0 when not, and 0
// without calling the kit when no init has succeeded.
OFDBRIDGE_API int morv_suwell_PdftoOfd(char* srcpdf, char* destofd);
// Not provided: answer -1.
OFDBRIDGE_API int morv_fofd_Setting();
OFDBRIDGE_API int morv_fofd_AddPage();
OFDBRIDGE_API int morv_fofd_EndSave();
}

// Where the kit is loaded from: its install path in the product.
const char* OfdBridgeKitPath();
