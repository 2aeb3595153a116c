#include "ofdbridge.h"

#include <cstdio>

OfdBridge* m_SuwellOF = nullptr;

int OfdBridge::morv_suwell_load_ofd()
{
    if (!m_kit.IsOpen() &&
        !m_kit.Open(OfdBridgeKitPath(), RTLD_NOW, solvane::DynamicLibrary::Closing::Never)) {
        printf("suwell so open Error: [%s]\n", m_kit.Error().c_str());
        return BRIDGE_LOAD_NO_KIT;
    }
    if (!m_ImagetoOfd && !m_kit.Resolve("ImagetoOfd", m_ImagetoOfd))
        return BRIDGE_LOAD_NO_IMAGETOOFD;
    if (!m_PdftoOfd && !m_kit.Resolve("PdftoOfd", m_PdftoOfd))
        return BRIDGE_LOAD_NO_PDFTOOFD;
    if (!m_OfdtoImage && !m_kit.Resolve("OfdtoImage", m_OfdtoImage))
        return BRIDGE_LOAD_NO_OFDTOIMAGE;
    return BRIDGE_LOAD_OK;
}

bool OfdBridge::Ready() const
{
    return m_kit.IsOpen() && m_ImagetoOfd && m_PdftoOfd && m_OfdtoImage;
}

int morv_init_suwell_ofd()
{
    // The earlier object goes; its kit stays open (the loader counts the opens).
    delete m_SuwellOF;
    m_SuwellOF = new OfdBridge;
    return m_SuwellOF->morv_suwell_load_ofd();
}

int morv_uninit_suwell_ofd()
{
    printf("\n\n==============[start func:%s]===========\n\n", "morv_uninit_suwell_ofd");
    printf("\n\n=======[morv do not dlclose libSuwellConvert!]\n\n===========");
    // The host unloads this library next: the object must not outlive it.
    delete m_SuwellOF;
    m_SuwellOF = nullptr;
    printf("\n\n==============[over func:%s]===========\n\n", "morv_uninit_suwell_ofd");
    return 0;
}

int morv_suwell_PdftoOfd(char* srcpdf, char* destofd)
{
    printf("OfdBridge:----srcpdf = %s, destofd = %s\n", srcpdf ? srcpdf : "(null)",
           destofd ? destofd : "(null)");
    // A failed load may have resolved PdftoOfd already; convert only after a
    // load that succeeded.
    if (!m_SuwellOF || !m_SuwellOF->Ready())
        return 0;
    return m_SuwellOF->m_PdftoOfd(srcpdf, destofd);
}

int morv_fofd_Setting()
{
    return -1;
}

int morv_fofd_AddPage()
{
    return -1;
}

int morv_fofd_EndSave()
{
    return -1;
}
