// List saves, the named raw save, raw buffers into the list, merging, and the
// server's temporary files.
#include "cfileserver.h"

#include "cjpgwriter.h"
#include "cnamehelper.h"
#include "cqthelper.h"
#include "fileresultcode.h"
#include "general.h"
#include "privatefolder.h"
#include "servertrace.h"
#include "writerformats.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace servertrace;

namespace {

// The file number the next stepwise save expects at the oldest end of the
// list; one counter for the whole process.
std::atomic<int> g_stepIndex{1};

bool NonEmptyFileAt(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Names of the server's own temporary files, and of the hidden ones written
// next to documents: the sweep removes nothing else.
bool SweptName(const char* name)
{
    size_t length = strlen(name);
    if (length < 14)
        return false;
    bool prefixOk = name[0] == '.'
                        ? (strncmp(name, ".qestrafil", 10) == 0 || strncmp(name, ".zuzuzuvora", 11) == 0)
                        : strncmp(name, "zuzuzuvora", 10) == 0;
    if (!prefixOk)
        return false;
    const char* ext = name + length - 4;
    return strcasecmp(ext, ".pdf") == 0 || strcasecmp(ext, ".bmp") == 0 || strcasecmp(ext, ".jpg") == 0;
}

} // namespace

WriterSetUp CFileServer::SetUpFor(const std::string& format, const std::string& tempPath) const
{
    WriterSetUp setUp;
    setUp.tempPath = tempPath;
    setUp.compression = m_nCompression;
    setUp.format = format;
    setUp.paperWidth = m_fPaperWidth;
    setUp.paperHeight = m_fPaperHeight;
    setUp.xDpi = m_nXResolution;
    setUp.yDpi = m_nYResolution;
    setUp.descriptionText = m_description;
    return setUp;
}

void CFileServer::SetUpListWriter(CWriter* writer)
{
    WriterSetUp setUp = SetUpFor(m_nameInfo.format, m_tempPath);
    setUp.paperSize = true;
    setUp.ApplyTo(writer);
}

int CFileServer::Save(std::vector<_tagFile_Unit>& out)
{
    Banner(__func__);
    std::unique_ptr<CWriter> writer = CreateWriter(m_nameInfo.format);
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    SetUpListWriter(writer.get());
    writer->SetOCR(m_bOCR, m_nOCRThreads);
    std::list<_tagFile_Unit> copy(m_fileList.begin(), m_fileList.end());
    if (writer->SetFiles(copy) == MORVFILE_ERR_SINGLE_FILES) {
        int n = 0;
        for (auto it = m_fileList.rbegin(); it != m_fileList.rend(); ++it) {
            std::string path = CNameHelper::OrganizeFileFromInfo(&m_nameInfo, true);
            printf("OrganizeFilePath:%s\n", path.c_str());
            writer->SetFilePath(path);
            writer->SetFile(*it);
            if (n < INT_MAX)
                ++n;
            out.push_back(_tagFile_Unit{path, n, 0, 0});
        }
    } else {
        std::string path = CNameHelper::OrganizeFileFromInfo(&m_nameInfo, true);
        printf("OrganizeFilePath:%s\n", path.c_str());
        writer->SetFilePath(path);
        writer->Save();
        out.push_back(_tagFile_Unit{path, 1, 0, 0});
    }
    Closing();
    return 0;
}

int CFileServer::SaveForce(std::vector<_tagFile_Unit>& out)
{
    Banner(__func__);
    if (m_fileList.empty())
        return MORVFILE_ERR_LIST;
    uint32_t previous = (uint32_t)m_fileList.back().fileNo;
    for (auto it = m_fileList.rbegin(); it != m_fileList.rend(); ++it) {
        uint32_t no = (uint32_t)it->fileNo;
        // Equal or one more, compared without wrapping past the largest number.
        if (no != previous && (previous == UINT32_MAX || no != previous + 1))
            return MORVFILE_ERR_NOT_CONTIGUOUS;
        previous = no;
    }
    return Save(out);
}

int CFileServer::Save(int step, std::vector<_tagFile_Unit>& out, bool bAll)
{
    Banner(__func__);
    int index = g_stepIndex.load();
    if (!bAll && (m_fileList.empty() || m_fileList.back().fileNo != index))
        return MORVFILE_ERR_LIST;
    if (step == 0)
        return 0;
    std::unique_ptr<CWriter> writer = CreateWriter(m_nameInfo.format);
    if (!writer)
        return MORVFILE_ERR_NO_WRITER;
    SetUpListWriter(writer.get());
    writer->SetOCR(m_bOCR, m_nOCRThreads);
    size_t first = out.size();
    while (!m_fileList.empty()) {
        _tagFile_Unit tail = m_fileList.back();
        std::string path = CNameHelper::OrganizeFileFromInfo(&m_nameInfo, true);
        writer->SetFilePath(path);
        writer->SetFile(tail);
        out.push_back(_tagFile_Unit{path, index, 0, 0});
        m_savedUnits.push_back(tail);
        m_fileList.pop_back();
        if (!bAll) {
            if (index == INT_MAX)
                break;
            ++index;
            if (m_fileList.empty() || m_fileList.back().fileNo != index)
                break;
        }
    }
    writer.reset();
    g_stepIndex.store(bAll ? 1 : index);
    for (size_t i = first; i < out.size(); ++i)
        printf("file path:%s\n", out[i].fileName.c_str());
    Closing();
    return 0;
}

std::string CFileServer::Save(void* data, int width, int height, int step, int type)
{
    Banner(__func__);
    std::string path = CNameHelper::OrganizeFileFromInfo(&m_nameInfo, true);
    std::unique_ptr<CWriter> writer = CreateWriter(m_nameInfo.format);
    if (!writer)
        return std::string();
    SetUpListWriter(writer.get());
    writer->SetFilePath(path);
    writer->SetOCR(m_bOCR, m_nOCRThreads);
    writer->SaveImage(data, width, height, step, type);
    writer.reset();
    if (!data)
        printf("image data:NULL\n");
    printf("image width:%d\n", width);
    printf("image height:%d\n", height);
    printf("image step:%d\n", step);
    printf("image type:%d\n", type);
    Closing();
    if (path.empty() || access(path.c_str(), F_OK) != 0)
        return std::string();
    return path;
}

std::string CFileServer::OrganizeTempFilePath(std::string format)
{
    // Our own folder only: a planted link or another user's folder is refused.
    if (!EnsurePrivateFolder(m_tempPath))
        return std::string();
    if (general::Morv_Config_Writable(m_tempPath.c_str()) != 0)
        return std::string();
    // The name is reserved by creating the file; a name taken between the
    // look-up and the creation makes us try the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = CNameHelper::TemporaryFileName(m_tempPath, format);
        if (path.empty())
            return std::string();
        int fd = CreateExclusiveFile(path);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

int CFileServer::AddFile(void* data, int width, int height, int bpp, int channels, int fileNo, int subFileNo,
                         int originFileNo)
{
    Banner(__func__);
    std::string path = OrganizeTempFilePath("jpg");
    if (path.empty())
        return MORVFILE_ERR_FOLDER;
    int result;
    {
        CJPGWriter writer;
        WriterSetUp setUp = SetUpFor("jpg", m_tempPath);
        setUp.compression = 95; // a fixed quality for the list's pages
        setUp.description = false;
        setUp.ApplyTo(&writer);
        writer.SetFilePath(path);
        result = writer.SaveImage(data, width, height, bpp, channels);
    }
    if (result < 0) {
        unlink(path.c_str()); // the reserved name holds nothing
        return result;
    }
    if (!NonEmptyFileAt(path)) {
        unlink(path.c_str());
        return MORVFILE_ERR_TEMP_MISSING;
    }
    // The file keeps its private mode 0600: it lies in a shared place.
    AddFile(path, fileNo, subFileNo, originFileNo);
    Closing();
    return 0;
}

int CFileServer::MergeImages(int rows, int cols, int type)
{
    Banner(__func__);
    if (rows < 1 || cols < 1 || m_bOCR)
        return MORVFILE_ERR_ARGUMENT;
    int64_t groupSize = (int64_t)rows * cols;
    if (groupSize == 1)
        return 0;
    std::list<_tagFile_Unit> merged;
    int group = 0;
    auto next = m_fileList.rbegin();
    while (next != m_fileList.rend()) {
        std::vector<std::string> names;
        for (int64_t i = 0; i < groupSize && next != m_fileList.rend(); ++i, ++next)
            names.push_back(next->fileName);
        std::string path = OrganizeTempFilePath("jpg");
        if (path.empty())
            return MORVFILE_ERR_FOLDER;
        CQtHelper helper;
        int answer = helper.MergeImage(names, rows, cols, type, path);
        // Without its merged image a group's sources must survive.
        if (answer != 0 || !NonEmptyFileAt(path)) {
            unlink(path.c_str());
            return MORVFILE_ERR_WRITE;
        }
        if (group < INT_MAX)
            ++group;
        merged.push_front(_tagFile_Unit{path, group, 0, 0});
    }
    ClearFiles(true);
    m_fileList = merged;
    Closing();
    return 0;
}

int CFileServer::EmptyFile()
{
    // The checks of AddFile: a planted link or another user's folder is never
    // swept, and every entry is taken relative to the folder checked here.
    int folder = OpenPrivateFolder(m_tempPath);
    if (folder < 0)
        return 0;
    DIR* dir = fdopendir(folder);
    if (!dir) {
        close(folder);
        return 0;
    }
    while (struct dirent* entry = readdir(dir)) {
        if (!SweptName(entry->d_name))
            continue;
        struct stat st;
        if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_uid != geteuid())
            continue; // never another user's file
        // An empty file (a reserved name never written) has nothing to overwrite.
        if (st.st_size == 0)
            unlinkat(folder, entry->d_name, 0);
        else
            general::Morv_Config_Rmfile_Safe_At(folder, entry->d_name);
    }
    closedir(dir);
    return 0;
}
