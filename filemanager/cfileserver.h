// The working object behind MorvFileManager: output settings, the numbered
// file list, snapshots, the multi-page queue and the writing pipelines.
#pragma once

#include "cserver.h"
#include "spinlock.h"
#include "writersetup.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

class CWriter;

class CFileServer : public CServer
{
public:
    CFileServer();
    ~CFileServer() override;

    int IsWritable() override;
    int IsExist(_tagFile_No fileNo) override;
    int IsExist(std::string fileName, int type) override;
    int InitTempPath(std::string tempPath) override;
    int SetNameStrategy(int type) override;
    int SetNamePrefix(std::string prefix) override;
    int SetNameSeparator(std::string separator) override;
    int SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod) override;
    int SetNameTimeType(int type) override;
    int SetSubNameType(int type) override;
    int SetFilePath(std::string path) override;
    int SetCompression(int compression) override;
    int SetFormat(std::string format) override;
    int SetDescription(std::string description) override;
    int SetResolution(int nXDpi, int nYDpi) override;
    int SetPaperSize(float width, float height) override;
    int SetFileHide(bool hide) override;
    int SetOCR(bool ocr, int threads) override;
    int GetCurrentFileName(std::string& fileName) override;
    int Count() override;
    int SnapshotCurrentTime(int timeNo) override;
    int ClearSnapshot() override;
    int ClearFiles(bool bDelFile) override;
    int EmptyFile() override;
    int AddFile(void* data, int width, int height, int bpp, int channels, int fileNo, int subFileNo,
                int originFileNo) override;
    int AddFile(std::string fileName, int fileNo, int subfileNo, int originfileNo) override;
    int AddFile(std::vector<_tagFile_Unit> units) override;
    int MergeImages(int rows, int cols, int type) override;
    int DeleteFile(int fileBeginNo, int count) override;
    int DeleteFile(int fileNo, std::vector<int> subfileNos) override;
    int DeleteFile(std::vector<int> fileNos) override;
    int DeleteFile(std::string fileName) override;
    int DeleteFile(std::vector<std::string> fileNames) override;
    int PushFile(std::string fileName) override;
    int PushFile(std::vector<std::string> fileNames) override;
    int Free() override;
    using CServer::Save;
    using CServer::SaveForce;
    int Save(std::vector<_tagFile_No> fileNos) override;
    int Save(std::vector<_tagFile_No> fileNos, std::string dstFile, std::string fileType) override;
    int Save(std::vector<std::vector<_tagFile_No>> groups) override;
    int Save(std::vector<std::vector<std::string>> groups) override;
    int Save(std::vector<std::vector<_tagFile_No>> groups, std::vector<std::string> dstFiles,
             std::string fileType) override;
    int Save(std::vector<std::vector<std::string>> groups, std::vector<std::string> dstFiles,
             std::string fileType) override;
    int Save(std::string srcFile, std::string fileType) override;
    int Save(std::string srcFile, std::string dstFile, std::string fileType) override;

    // The pipelines the camera library uses.
    int ConvertImagetoImage(const char* src, const char* dst);
    int SaveRGB888Image(char* data, int width, int height, int imageType, const char* path);
    int AddImageFiletoMultiFile(const char* path);
    int CombineMultiFile(const char* path);
    // The page the last document of the pipelines refused: its number, 1 for
    // the first page, and its path; 0 when none.
    int RefusedPage(std::string* path) const;

    // List saves, the named raw save and secure deletion.
    int Save(std::vector<_tagFile_Unit>& out);
    int SaveForce(std::vector<_tagFile_Unit>& out);
    int Save(int step, std::vector<_tagFile_Unit>& out, bool bAll);
    std::string Save(void* data, int width, int height, int step, int type);
    int RmFile_Safe(std::string fileName);
    // A new private temporary file of the given extension, or an empty text.
    std::string OrganizeTempFilePath(std::string format);

    // Read-only views of the file list (newest first) and of the saved units.
    const std::list<_tagFile_Unit>& Files() const { return m_fileList; }
    const std::vector<_tagFile_Unit>& SavedFiles() const { return m_savedUnits; }
    const std::string& TempPath() const { return m_tempPath; }

private:
    void InitClassAttribute();
    using LockHold = std::unique_lock<solvane::SpinLock>;
    // Takes m_lock for the caller's scope; a hold that owns nothing (the
    // callers answer -204) when the closing flag is seen set while waiting.
    LockHold Lock();
    // Ordered insert under the lock; -237 when an equal key was met.
    int InsertUnit(const _tagFile_Unit& unit);
    // The server's settings for a writer of format (compression, resolution,
    // description; no paper size), with tempPath as its temp folder.
    WriterSetUp SetUpFor(const std::string& format, const std::string& tempPath) const;
    // Configures a writer for the list saves and the named raw save.
    void SetUpListWriter(CWriter* writer);
    // Keeps the page the writer's last document refused; answers result.
    int KeepRefusedPage(CWriter* writer, int result);
    void RemoveUnits(bool (*match)(const _tagFile_Unit&, const void*), const void* context);

    _tag_file_Name m_nameInfo;
    int m_nCompression;
    int m_nXResolution;
    int m_nYResolution;
    float m_fPaperWidth;
    float m_fPaperHeight;
    bool m_bOCR;
    int m_nOCRThreads;
    std::string m_description;
    std::string m_tempPath;
    std::atomic<int> m_closing;
    solvane::SpinLock m_lock;
    std::list<_tagFile_Unit> m_fileList;
    std::vector<_tagFile_Unit> m_savedUnits;
    std::vector<_tagSnapshot> m_snapshots;
    std::vector<std::string> m_multiFiles;
    std::string m_refusedPage;
    int m_refusedPageNumber = 0;
};
