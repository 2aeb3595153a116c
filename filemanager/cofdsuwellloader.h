// Binds the OFD bridge library at run time for one OFD writer: opens it,
// initialises it, forwards the conversion and closes it again. The bridge
// keeps one object for the whole process, which each initialisation replaces
// and the uninitialisation deletes: one loader at a time has the bridge open,
// from LoadLib until FreeLib; others wait, and a second loader on the thread
// of the first is refused (its conversion answers 0).
#pragma once

#include "dynamiclibrary.h"
#include "processturn.h"

class COFD_SuWell_Loader
{
public:
    COFD_SuWell_Loader();
    ~COFD_SuWell_Loader();
    COFD_SuWell_Loader(const COFD_SuWell_Loader&) = delete;
    COFD_SuWell_Loader& operator=(const COFD_SuWell_Loader&) = delete;

    // Opens and initialises the bridge; true when loaded, also when it was.
    bool LoadLib();
    // 1 when the OFD file was written, 0 when not (also when the bridge
    // cannot be loaded).
    int PdftoOfd(const char* pdf, const char* ofd);
    // Uninitialises and closes the bridge when it is open.
    void FreeLib();

private:
    int (*m_pInit)();
    int (*m_pUninit)();
    int (*m_pPdftoOfd)(char* srcpdf, char* destofd);
    solvane::DynamicLibrary m_library; // closed by FreeLib
    CTurnHold m_turn;                  // the bridge, this loader's while open
    bool m_bLoaded;
};

// Where the bridge library is loaded from: its install path.
const char* OfdBridgeLibraryPath();
