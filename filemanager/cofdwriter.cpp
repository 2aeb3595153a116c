#include "cofdwriter.h"

#include "filepath.h"
#include "cofdsuwellloader.h"
#include "cpdfwriter.h"
#include "fileresultcode.h"
#include "general.h"
#include "reservedfile.h"
#include "utf8cut.h"
#include "writersetup.h"

#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

COfdWriter::COfdWriter() : CDocumentWriter("ofd")
{
    m_tempFileName = "default";
    m_tempFileFormat = "pdf";
}

COfdWriter::~COfdWriter()
{
    puts("***************************************");
    puts("release ofd");
    puts("***************************************");
    COfdWriter::Free();
}

int COfdWriter::SetFilePath(std::string path)
{
    int result = CheckOutputPath(path);
    if (result != 0)
        return result;
    if (!OpensAsFolder(m_tempPath)) {
        general::Morv_Config_Mkdir(m_tempPath.c_str(), 0);
        if (!OpensAsFolder(m_tempPath))
            return MORVFILE_ERR_FOLDER;
    }
    std::string base = CFilePath(path).Stem();
    base.erase(0, base.find_first_not_of('.'));
    if (base.empty())
        base = "default";
    // The hidden name is one byte longer than an output name of the same
    // stem: cut the stem so that any output name has its temporary PDF.
    const size_t room = NAME_MAX - 2 - m_tempFileFormat.size();
    base.resize(solvane::Utf8CutLength(base.data(), base.size(), room));
    m_tempFileName = "." + base;
    // The file server passes the output's folder with its '/': the PDF lies
    // next to the output, hidden.
    m_tempFilePath = m_tempPath + m_tempFileName + "." + m_tempFileFormat;
    m_ofdPath = path;
    return 0;
}

int COfdWriter::Free()
{
    m_pdfWriter.reset();
    m_loader.reset();
    return 0;
}

int COfdWriter::Save()
{
    ForgetRefusedPage();
    if (!m_loader)
        m_loader = std::make_unique<COFD_SuWell_Loader>();
    if (m_fileList.empty())
        return MORVFILE_ERR_LIST;
    if (!m_pdfWriter)
        m_pdfWriter = std::make_unique<CPDFWriter>();
    if (m_ofdPath.empty())
        return MORVFILE_ERR_WRITE;

    // The PDF goes only into a file this writer created itself.
    CReservedFile pdf;
    if (!pdf.Reserve(m_tempFilePath)) {
        printf("[%s][%d] no temporary PDF beside %s\n", __func__, __LINE__, m_ofdPath.c_str());
        return MORVFILE_ERR_WRITE;
    }
    WriterSetUp setUp;
    setUp.tempPath = m_tempPath;
    setUp.compression = m_nCompression;
    setUp.format = m_format; // the PDF writer refuses it and stays "pdf"
    setUp.paperSize = true;
    setUp.paperWidth = (float)m_nPaperWidth;
    setUp.paperHeight = (float)m_nPaperHeight;
    setUp.xDpi = m_nXResolution;
    setUp.yDpi = m_nYResolution;
    setUp.descriptionText = m_description;
    setUp.ApplyTo(m_pdfWriter.get());
    m_pdfWriter->SetFilePath(pdf.Path());
    // Read back and deleted within this call: only the OFD document must
    // reach the disk, and the kit syncs it before it takes its name.
    m_pdfWriter->SetScratchFile(pdf.Descriptor());
    m_pdfWriter->ClearFiles();
    m_pdfWriter->SetFiles(m_fileList);
    m_pdfWriter->SetOCR(m_nOCR != 0, m_nOCRThreads);
    const int pdfResult = m_pdfWriter->Save();
    m_pdfWriter->SetScratchFile(-1); // pdf closes it
    _tagFile_Unit refused;
    int pageNumber = 0;
    if (m_pdfWriter->RefusedPage(&refused, &pageNumber))
        RefusePage(refused, pageNumber);
    if (pdfResult != 0)
        return pdfResult; // the reserved PDF goes with pdf

    const int converted = m_loader->PdftoOfd(pdf.Path().c_str(), m_ofdPath.c_str());
    pdf.Remove();
    // The kit puts the document in place only when it is complete.
    return converted == 1 && IsRegularFile(m_ofdPath) ? 0 : MORVFILE_ERR_WRITE;
}
