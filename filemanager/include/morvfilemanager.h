// libMorvFileManager: image files by format (JPG, BMP, PDF, OFD), conversion,
// raw pixel buffers, multi-page documents and a numbered list of image files.
// Each object owns one server, made on its first call; settings made on an
// object reach later calls on that object only.
#pragma once

#include "fileresultcode.h"
#include "morvfilerecords.h"

#include <string>
#include <vector>

#define MORVFILE_EXPORT __attribute__((visibility("default")))

class CServer;

class MORVFILE_EXPORT MorvFileManager
{
public:
    MorvFileManager();
    ~MorvFileManager();
    MorvFileManager(const MorvFileManager&) = delete;
    MorvFileManager& operator=(const MorvFileManager&) = delete;

    // "jpg", "bmp", "tiff", "pdf", "ofd"; makes no server.
    static std::vector<std::string> supportedImageFormats();

    int MorvFile_IsWritable();
    int MorvFile_InitTempPath(std::string tempPath);
    int MorvFile_IsExist(_tagFile_No fileNo);
    int MorvFile_IsExist(std::string fileName, int type);
    int MorvFile_SetNameStrategy(int type);
    int MorvFile_SetNamePrefix(std::string prefix);
    int MorvFile_SetNameSeparator(std::string separator);
    int MorvFile_SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod);
    int MorvFile_SetNameTimeType(int type);
    int MorvFile_SetSubNameType(int type);
    int MorvFile_SetFilePath(std::string path);
    int MorvFile_SetCompression(int compression);
    int MorvFile_SetFormat(std::string format);
    int MorvFile_SetDescription(std::string description);
    int MorvFile_SetResolution(int nXDpi, int nYDpi);
    int MorvFile_SetPaperSize(float width, float height);
    int MorvFile_SetFileHide(bool hide);
    int MorvFile_SetOCR(bool ocr, int threads);
    int MorvFile_GetCurrentFileName(std::string& fileName);
    int MorvFile_Count();
    int MorvFile_SnapshotCurrentTime(int timeNo);
    int MorvFile_ClearSnapshot();
    int MorvFile_ClearFiles(bool bDelFile);
    int MorvFile_EmptyFile();
    int MorvFile_AddFile(void* data, int width, int height, int bpp, int channels, int fileNo, int subFileNo,
                         int originFileNo);
    int MorvFile_AddFile(std::string fileName, int fileNo, int subFileNo, int originFileNo);
    int MorvFile_AddFile(std::vector<_tagFile_Unit> units);
    int MorvFile_MergeImages(int rows, int cols, int type);
    int MorvFile_DeleteFile(int fileBeginNo, int count);
    int MorvFile_DeleteFile(int fileNo, std::vector<int> subFileNos);
    int MorvFile_DeleteFile(std::vector<int> fileNos);
    int MorvFile_DeleteFile(std::string fileName);
    int MorvFile_DeleteFile(std::vector<std::string> fileNames);
    int MorvFile_PushFile(std::string fileName);
    int MorvFile_PushFile(std::vector<std::string> fileNames);
    int MorvFile_Save(std::vector<_tagFile_No> fileNos);
    int MorvFile_Save(std::vector<_tagFile_No> fileNos, std::string dstFile, std::string fileType);
    int MorvFile_Save(std::vector<std::vector<_tagFile_No>> groups);
    int MorvFile_Save(std::vector<std::vector<_tagFile_No>> groups, std::vector<std::string> dstFiles,
                      std::string fileType);
    int MorvFile_Save(std::vector<std::vector<std::string>> groups);
    int MorvFile_Save(std::vector<std::vector<std::string>> groups, std::vector<std::string> dstFiles,
                      std::string fileType);
    int MorvFile_Save(std::string srcFile, std::string fileType);
    int MorvFile_Save(std::string srcFile, std::string dstFile, std::string fileType);

    // Re-encodes src into dst; the format follows dst's extension.
    int ConvertImagetoImage(const char* src, const char* dst);
    // Writes a raw pixel buffer (imageType: 0x11 grey, 0x31 BGR, 0x41 BGRA).
    int SaveRGB888Image(char* data, int width, int height, int imageType, const char* path);
    // Queues a JPEG file for the next multi-page document of this object.
    int AddImageFiletoMultiFile(const char* path);
    // Writes the queued files as one PDF or OFD document and empties the queue.
    // A queued file that is there but cannot go into the document fails it
    // (-217, nothing written); MorvFile_GetRefusedPage then names it.
    int CombineMultiFile(const char* path);
    // The page that made this object's last CombineMultiFile, or
    // ConvertImagetoImage to a PDF or OFD file, fail: its number (1 for the
    // first queued file) with its path in path; 0 (path emptied) when that
    // call refused no page. Makes no server.
    int MorvFile_GetRefusedPage(std::string& path);

    int MorvFile_Save(std::vector<_tagFile_Unit>& out);
    int MorvFile_SaveForce(std::vector<_tagFile_Unit>& out);
    std::string MorvFile_Save(void* data, int width, int height, int step, int type);
    int MorvFile_Save(int step, std::vector<_tagFile_Unit>& out, bool bAll);
    int MorvFile_RmFile_Safe(std::string fileName);

private:
    class CFileServer* Server();

    CServer* m_server;
};
