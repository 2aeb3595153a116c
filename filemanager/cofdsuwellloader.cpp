/*
 * Opens the bridge library on first use under a turn shared by the whole process, resolves its
 * three entry points and runs its initialiser. FreeLib undoes this in reverse order: it
 * uninitialises, closes, then releases the turn last, and the destructor calls it.
 */
#include "cofdsuwellloader.h"

#include <cstdio>

namespace {

// One turn for every loader in the process, because the bridge keeps its state for the whole
// process.
CProcessTurn g_bridgeTurn;

} // namespace

COFD_SuWell_Loader::COFD_SuWell_Loader()
    : m_pInit(nullptr), m_pUninit(nullptr), m_pPdftoOfd(nullptr), m_turn(&g_bridgeTurn), m_bLoaded(false)
{
}

COFD_SuWell_Loader::~COFD_SuWell_Loader()
{
    FreeLib();
}

bool COFD_SuWell_Loader::LoadLib()
{
    // When already loaded the turn is still held, so it is not taken again.
    if (m_bLoaded)
        return true;
    if (!m_turn.Take()) {
        puts("load suwell : the bridge is open on this thread already");
        return false;
    }
    m_library.Open(OfdBridgeLibraryPath(), RTLD_NOW, solvane::DynamicLibrary::Closing::OnRelease);
    printf("load suwell :%s\n", m_library.Error().c_str());
    if (!m_library.IsOpen()) {
        m_turn.Release();
        return false;
    }
    if (!m_library.Resolve("morv_init_suwell_ofd", m_pInit) ||
        !m_library.Resolve("morv_uninit_suwell_ofd", m_pUninit) ||
        !m_library.Resolve("morv_suwell_PdftoOfd", m_pPdftoOfd))
        return false;
    // A negative initialiser result closes the library and releases the turn through FreeLib.
    if (m_pInit() < 0) {
        FreeLib();
        return false;
    }
    puts("load suwell success");
    m_bLoaded = true;
    return true;
}

int COFD_SuWell_Loader::PdftoOfd(const char* pdf, const char* ofd)
{
    puts("1");
    if (!LoadLib())
        return 0;
    // The bridge takes the paths as char* but does not change them.
    return m_pPdftoOfd(const_cast<char*>(pdf), const_cast<char*>(ofd));
}

void COFD_SuWell_Loader::FreeLib()
{
    if (m_pUninit && m_library.IsOpen())
        m_pUninit();
    if (m_library.IsOpen()) {
        puts("free suwell success");
        m_library.Close();
    }
    m_bLoaded = false;
    m_pInit = nullptr;
    m_pUninit = nullptr;
    m_pPdftoOfd = nullptr;
    m_turn.Release();
}
