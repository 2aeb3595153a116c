#include "cpdfwriter.h"

#include "fileresultcode.h"
#include "morvhpdf.h"
#include "pagesource.h"

#include <cstdio>
#include <unistd.h>

CPDFWriter::CPDFWriter() : CDocumentWriter("pdf"), m_pdf(nullptr) {}

CPDFWriter::~CPDFWriter()
{
    CPDFWriter::Free();
}

int CPDFWriter::Free()
{
    delete m_pdf;
    m_pdf = nullptr;
    return 0;
}

int CPDFWriter::Save()
{
    ForgetRefusedPage();
    if (m_fileList.empty())
        return MORVFILE_ERR_LIST;
    if (m_filePath.empty()) {
        // Without an output path the document could not be kept anywhere.
        printf("error: no output path\n");
        return MORVFILE_ERR_SETTINGS;
    }
    if (!m_pdf)
        m_pdf = new MorvHPdf();
    bool begun = false;
    int pageNumber = 0;
    for (auto it = m_fileList.rbegin(); it != m_fileList.rend(); ++it) {
        ++pageNumber;
        const char* name = it->fileName.c_str();
        if (access(name, F_OK) != 0) {
            printf("file had been deleted : path:%s\n", name);
            continue;
        }
        // A page that is there but cannot go in whole fails the document:
        // leaving it out would give a document short of a page.
        PageSource page;
        int result = ReadPageFile(it->fileName, &page);
        if (result != 0) {
            printf("file cannot be read : path:%s\n", name);
        } else {
            int drawn =
                begun ? m_pdf->SaveAdd(page, page.xDpi, page.yDpi) : m_pdf->Save(page, page.xDpi, page.yDpi);
            if (drawn != 0)
                result = MORVFILE_ERR_WRITE;
            // Another document of this thread is open: not this page's fault.
            if (drawn == kHPdfNoDocument)
                return MORVFILE_ERR_WRITE;
        }
        if (result != 0) {
            RefusePage(*it, pageNumber);
            m_pdf->Clean();
            return result;
        }
        begun = true;
    }
    int written = m_scratchFd >= 0 ? m_pdf->EndSaveInto(m_scratchFd) : m_pdf->EndSave(m_filePath.c_str());
    if (!begun)
        return MORVFILE_ERR_READ;
    if (written != 0 || access(m_filePath.c_str(), F_OK) != 0)
        return MORVFILE_ERR_WRITE;
    return 0;
}
