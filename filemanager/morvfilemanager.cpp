/*
 * Forwards every file-manager request to one CFileServer that the manager creates on first need
 * and owns until it is destroyed. Most MorvFile_ methods reach that server through its CServer
 * interface and return its int answer unchanged. The conversion, multi-file and output-vector save
 * methods call CFileServer members directly. Because the server lives as long as the manager,
 * every call on one manager reaches the same server. MorvFile_GetRefusedPage is the only method
 * that never creates it.
 */
#include "morvfilemanager.h"

#include "cfileserver.h"

#include <utility>

// Starts with no server; none is built until a forwarding call needs one.
MorvFileManager::MorvFileManager() : m_server(nullptr) {}

MorvFileManager::~MorvFileManager()
{
    // A manager that never made a server has nothing to release. Otherwise Free is called first,
    // while the server is still whole, and only then is the object deleted.
    if (!m_server)
        return;
    m_server->Free();
    delete m_server;
}

std::vector<std::string> MorvFileManager::supportedImageFormats()
{
    // A fixed list of five lower-case extensions without a dot, built as a new vector on each
    // call. It does not consult the server and does not create one.
    return {"jpg", "bmp", "tiff", "pdf", "ofd"};
}

// Made on first use; only a fully built server is kept.
CFileServer* MorvFileManager::Server()
{
    // The server is created at most once per manager. Later calls find m_server set and reuse it,
    // so settings calls and the calls that follow them all reach the same server.
    if (!m_server)
        m_server = new CFileServer();
    // The stored pointer is cast back to the CFileServer type that was created above.
    return static_cast<CFileServer*>(m_server);
}

int MorvFileManager::MorvFile_IsWritable()
{
    // From here to the two-argument file Save, each method hands its arguments to the server's
    // CServer interface and returns the int it answers, without checking or translating it.
    return static_cast<CServer*>(Server())->IsWritable();
}

int MorvFileManager::MorvFile_InitTempPath(std::string tempPath)
{
    // tempPath arrives by value and is moved on, so the caller's string is handed over without a
    // second copy. The by-value strings and vectors in the methods below are passed on the same
    // way.
    return static_cast<CServer*>(Server())->InitTempPath(std::move(tempPath));
}

int MorvFileManager::MorvFile_IsExist(_tagFile_No fileNo)
{
    // Two overloads: this one looks a file up by its _tagFile_No, and the next looks it up by name
    // together with a type argument that is passed through as given.
    return static_cast<CServer*>(Server())->IsExist(fileNo);
}

int MorvFileManager::MorvFile_IsExist(std::string fileName, int type)
{
    return static_cast<CServer*>(Server())->IsExist(std::move(fileName), type);
}

int MorvFileManager::MorvFile_SetNameStrategy(int type)
{
    return static_cast<CServer*>(Server())->SetNameStrategy(type);
}

int MorvFileManager::MorvFile_SetNamePrefix(std::string prefix)
{
    return static_cast<CServer*>(Server())->SetNamePrefix(std::move(prefix));
}

int MorvFileManager::MorvFile_SetNameSeparator(std::string separator)
{
    return static_cast<CServer*>(Server())->SetNameSeparator(std::move(separator));
}

int MorvFileManager::MorvFile_SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod)
{
    return static_cast<CServer*>(Server())->SetNameDataHead(std::move(start), maxDataWidth, maxDataMethod);
}

int MorvFileManager::MorvFile_SetNameTimeType(int type)
{
    return static_cast<CServer*>(Server())->SetNameTimeType(type);
}

int MorvFileManager::MorvFile_SetSubNameType(int type)
{
    return static_cast<CServer*>(Server())->SetSubNameType(type);
}

int MorvFileManager::MorvFile_SetFilePath(std::string path)
{
    return static_cast<CServer*>(Server())->SetFilePath(std::move(path));
}

int MorvFileManager::MorvFile_SetCompression(int compression)
{
    return static_cast<CServer*>(Server())->SetCompression(compression);
}

int MorvFileManager::MorvFile_SetFormat(std::string format)
{
    return static_cast<CServer*>(Server())->SetFormat(std::move(format));
}

int MorvFileManager::MorvFile_SetDescription(std::string description)
{
    return static_cast<CServer*>(Server())->SetDescription(std::move(description));
}

int MorvFileManager::MorvFile_SetResolution(int nXDpi, int nYDpi)
{
    return static_cast<CServer*>(Server())->SetResolution(nXDpi, nYDpi);
}

int MorvFileManager::MorvFile_SetPaperSize(float width, float height)
{
    return static_cast<CServer*>(Server())->SetPaperSize(width, height);
}

int MorvFileManager::MorvFile_SetFileHide(bool hide)
{
    return static_cast<CServer*>(Server())->SetFileHide(hide);
}

int MorvFileManager::MorvFile_SetOCR(bool ocr, int threads)
{
    return static_cast<CServer*>(Server())->SetOCR(ocr, threads);
}

int MorvFileManager::MorvFile_GetCurrentFileName(std::string& fileName)
{
    return static_cast<CServer*>(Server())->GetCurrentFileName(fileName);
}

int MorvFileManager::MorvFile_Count()
{
    return static_cast<CServer*>(Server())->Count();
}

int MorvFileManager::MorvFile_SnapshotCurrentTime(int timeNo)
{
    return static_cast<CServer*>(Server())->SnapshotCurrentTime(timeNo);
}

int MorvFileManager::MorvFile_ClearSnapshot()
{
    return static_cast<CServer*>(Server())->ClearSnapshot();
}

int MorvFileManager::MorvFile_ClearFiles(bool bDelFile)
{
    return static_cast<CServer*>(Server())->ClearFiles(bDelFile);
}

int MorvFileManager::MorvFile_EmptyFile()
{
    return static_cast<CServer*>(Server())->EmptyFile();
}

int MorvFileManager::MorvFile_AddFile(void* data, int width, int height, int bpp, int channels, int fileNo,
                                      int subFileNo, int originFileNo)
{
    // The raw-pixel overload passes the data pointer on as given. width, height, bpp and channels
    // describe its layout, and the three numbers place it among the files.
    return static_cast<CServer*>(Server())->AddFile(data, width, height, bpp, channels, fileNo, subFileNo,
                                                    originFileNo);
}

int MorvFileManager::MorvFile_AddFile(std::string fileName, int fileNo, int subFileNo, int originFileNo)
{
    return static_cast<CServer*>(Server())->AddFile(std::move(fileName), fileNo, subFileNo, originFileNo);
}

int MorvFileManager::MorvFile_AddFile(std::vector<_tagFile_Unit> units)
{
    return static_cast<CServer*>(Server())->AddFile(std::move(units));
}

int MorvFileManager::MorvFile_MergeImages(int rows, int cols, int type)
{
    return static_cast<CServer*>(Server())->MergeImages(rows, cols, type);
}

int MorvFileManager::MorvFile_DeleteFile(int fileBeginNo, int count)
{
    // Five DeleteFile overloads select files by a numbered range, by sub-files of one file, by a
    // list of numbers, by one name or by a list of names. Each one maps to the server overload
    // with the same parameter shape.
    return static_cast<CServer*>(Server())->DeleteFile(fileBeginNo, count);
}

int MorvFileManager::MorvFile_DeleteFile(int fileNo, std::vector<int> subFileNos)
{
    return static_cast<CServer*>(Server())->DeleteFile(fileNo, std::move(subFileNos));
}

int MorvFileManager::MorvFile_DeleteFile(std::vector<int> fileNos)
{
    return static_cast<CServer*>(Server())->DeleteFile(std::move(fileNos));
}

int MorvFileManager::MorvFile_DeleteFile(std::string fileName)
{
    return static_cast<CServer*>(Server())->DeleteFile(std::move(fileName));
}

int MorvFileManager::MorvFile_DeleteFile(std::vector<std::string> fileNames)
{
    return static_cast<CServer*>(Server())->DeleteFile(std::move(fileNames));
}

int MorvFileManager::MorvFile_PushFile(std::string fileName)
{
    return static_cast<CServer*>(Server())->PushFile(std::move(fileName));
}

int MorvFileManager::MorvFile_PushFile(std::vector<std::string> fileNames)
{
    return static_cast<CServer*>(Server())->PushFile(std::move(fileNames));
}

int MorvFileManager::MorvFile_Save(std::vector<_tagFile_No> fileNos)
{
    // Save takes files by number, by groups of numbers, by groups of names, or as a single source
    // file. For each shape there is a variant that also names the destination files and a file
    // type.
    return static_cast<CServer*>(Server())->Save(std::move(fileNos));
}

int MorvFileManager::MorvFile_Save(std::vector<_tagFile_No> fileNos, std::string dstFile,
                                   std::string fileType)
{
    return static_cast<CServer*>(Server())->Save(std::move(fileNos), std::move(dstFile), std::move(fileType));
}

int MorvFileManager::MorvFile_Save(std::vector<std::vector<_tagFile_No>> groups)
{
    return static_cast<CServer*>(Server())->Save(std::move(groups));
}

int MorvFileManager::MorvFile_Save(std::vector<std::vector<_tagFile_No>> groups,
                                   std::vector<std::string> dstFiles, std::string fileType)
{
    return static_cast<CServer*>(Server())->Save(std::move(groups), std::move(dstFiles), std::move(fileType));
}

int MorvFileManager::MorvFile_Save(std::vector<std::vector<std::string>> groups)
{
    return static_cast<CServer*>(Server())->Save(std::move(groups));
}

int MorvFileManager::MorvFile_Save(std::vector<std::vector<std::string>> groups,
                                   std::vector<std::string> dstFiles, std::string fileType)
{
    return static_cast<CServer*>(Server())->Save(std::move(groups), std::move(dstFiles), std::move(fileType));
}

int MorvFileManager::MorvFile_Save(std::string srcFile, std::string fileType)
{
    return static_cast<CServer*>(Server())->Save(std::move(srcFile), std::move(fileType));
}

int MorvFileManager::MorvFile_Save(std::string srcFile, std::string dstFile, std::string fileType)
{
    return static_cast<CServer*>(Server())->Save(std::move(srcFile), std::move(dstFile), std::move(fileType));
}

int MorvFileManager::ConvertImagetoImage(const char* src, const char* dst)
{
    // This method and the three after it call CFileServer members directly rather than the CServer
    // interface, passing their C strings through unchanged.
    return Server()->ConvertImagetoImage(src, dst);
}

int MorvFileManager::SaveRGB888Image(char* data, int width, int height, int imageType, const char* path)
{
    return Server()->SaveRGB888Image(data, width, height, imageType, path);
}

int MorvFileManager::AddImageFiletoMultiFile(const char* path)
{
    return Server()->AddImageFiletoMultiFile(path);
}

int MorvFileManager::CombineMultiFile(const char* path)
{
    return Server()->CombineMultiFile(path);
}

int MorvFileManager::MorvFile_GetRefusedPage(std::string& path)
{
    // path is cleared first, so the caller sees an empty string when there is no server or when
    // RefusedPage writes nothing. With no server yet, the answer is 0 and no server is created.
    path.clear();
    return m_server ? static_cast<CFileServer*>(m_server)->RefusedPage(&path) : 0;
}

int MorvFileManager::MorvFile_Save(std::vector<_tagFile_Unit>& out)
{
    // Save and SaveForce fill the caller's out vector through the reference. The two methods
    // differ only in which server member they call.
    return Server()->Save(out);
}

int MorvFileManager::MorvFile_SaveForce(std::vector<_tagFile_Unit>& out)
{
    return Server()->SaveForce(out);
}

std::string MorvFileManager::MorvFile_Save(void* data, int width, int height, int step, int type)
{
    // The one overload that answers a string rather than an int; the server's string is returned
    // as it is.
    return Server()->Save(data, width, height, step, type);
}

int MorvFileManager::MorvFile_Save(int step, std::vector<_tagFile_Unit>& out, bool bAll)
{
    // step, out and bAll are passed through unchanged, and the server decides what they select.
    return Server()->Save(step, out, bAll);
}

int MorvFileManager::MorvFile_RmFile_Safe(std::string fileName)
{
    // The name is moved into the server's RmFile_Safe, and its int answer is returned unchanged.
    return Server()->RmFile_Safe(std::move(fileName));
}
