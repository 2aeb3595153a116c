/*
 * Keeps a list of file units with their naming and output settings, and serves adds, pushes,
 * deletes, counts and time snapshots on it. m_fileList stays ordered by descending (fileNo,
 * subFileNo), compared as unsigned, so its front holds the largest number and its back the
 * smallest; PushFile and the range delete rely on that order. Calls that take the lock go through
 * Lock and return MORVFILE_ERR_CLOSING, without calling Closing, when no lock is granted. The Save
 * forms and GetCurrentFileName pass straight to CServer.
 */
#include "cfileserver.h"

#include "fileresultcode.h"
#include "general.h"
#include "servertrace.h"
#include "writerformats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

using namespace servertrace;

namespace {

// File and sub-file numbers compare as unsigned 32-bit values.
uint64_t Key(int fileNo, int subFileNo)
{
    // Example: fileNo -1 becomes 0xFFFFFFFF in the high half and sorts above every positive
    // number; subFileNo breaks ties in the low half.
    return ((uint64_t)(uint32_t)fileNo << 32) | (uint32_t)subFileNo;
}

void TraceUnit(const _tagFile_Unit& unit)
{
    printf("fileName:%s\n", unit.fileName.c_str());
    printf("fileNo:%d\n", unit.fileNo);
    printf("subfileNo:%d\n", unit.subFileNo);
    printf("originfileNo:%d\n", unit.originFileNo);
}

void TraceDeleted(const _tagFile_Unit& unit)
{
    printf("DelFileName:%s\n", unit.fileName.c_str());
    printf("DelFileNo:%d\n", unit.fileNo);
    printf("DelFileSubNo:%d\n", unit.subFileNo);
}

} // namespace

CFileServer::CFileServer() : m_closing(0)
{
    // Every setting starts at its empty value, with the temp folder at the default, before any
    // call.
    InitClassAttribute();
}

CFileServer::~CFileServer()
{
    puts("CFileServer:free():start**************************");
    // The qualified call runs this class's Free, which returns 0 and changes nothing.
    CFileServer::Free();
    puts("CFileServer:free():end");
}

void CFileServer::InitClassAttribute()
{
    // Every naming field goes back to a default-built _tag_file_Name.
    m_nameInfo = _tag_file_Name();
    m_nCompression = 0;
    m_nXResolution = 0;
    m_nYResolution = 0;
    m_fPaperWidth = 0.0f;
    m_fPaperHeight = 0.0f;
    m_bOCR = false;
    m_nOCRThreads = 0;
    m_description.clear();
    m_tempPath = kDefaultTempFolder;
    m_closing.store(0);
    m_lock.unlock(); // starts free, like the closing flag
    m_fileList.clear();
    m_savedUnits.clear();
    m_snapshots.clear();
    m_multiFiles.clear();
}

CFileServer::LockHold CFileServer::Lock()
{
    // When lockUnless reports failure, an empty LockHold is returned and callers test it with
    // !hold. On success the lock already held is adopted, not taken a second time.
    if (!m_lock.lockUnless([this] { return m_closing.load(std::memory_order_acquire) != 0; }))
        return LockHold();
    return LockHold(m_lock, std::adopt_lock);
}

int CFileServer::IsWritable()
{
    // Answers 0 without any check.
    return 0;
}

int CFileServer::IsExist(_tagFile_No fileNo)
{
    // Scans without the lock. Both numbers must match, so a fileNo with another subFileNo does not
    // count.
    for (const _tagFile_Unit& unit : m_fileList) {
        if (unit.fileNo == fileNo.fileNo && unit.subFileNo == fileNo.subFileNo)
            return 1;
    }
    return 0;
}

int CFileServer::IsExist(std::string fileName, int type)
{
    // Any nonzero type asks the file system whether the name exists; type 0 looks only in the
    // list.
    if (type != 0)
        return access(fileName.c_str(), F_OK) == 0 ? 1 : 0;
    for (const _tagFile_Unit& unit : m_fileList) {
        if (unit.fileName == fileName)
            return 1;
    }
    return 0;
}

int CFileServer::InitTempPath(std::string tempPath)
{
    Banner(__func__);
    printf("TempPath: %s\n", tempPath.c_str());
    // An empty folder keeps the current one and returns 0, while 1 means the folder was stored.
    if (tempPath.empty()) {
        Closing();
        return 0;
    }
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    // Example: "/data" becomes "/data/MorvFile/". The suffix is added even when the path already
    // ends in a slash.
    m_tempPath = tempPath + "/MorvFile/";
    hold.unlock();
    Closing();
    return 1;
}

// The fourteen setters store their values unchecked under the lock.
#define LOCKED_STORE(statement)                                                                              \
    do {                                                                                                     \
        LockHold hold = Lock();                                                                              \
        if (!hold)                                                                                           \
            return MORVFILE_ERR_CLOSING;                                                                     \
        statement;                                                                                           \
        hold.unlock();                                                                                       \
        Closing();                                                                                           \
        return 0;                                                                                            \
    } while (0)

int CFileServer::SetNameStrategy(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    LOCKED_STORE(m_nameInfo.nameStrategy = type);
}

int CFileServer::SetNamePrefix(std::string prefix)
{
    Banner(__func__);
    printf("prefix: %s\n", prefix.c_str());
    LOCKED_STORE(m_nameInfo.prefix = prefix);
}

int CFileServer::SetNameSeparator(std::string separator)
{
    Banner(__func__);
    printf("separator: %s\n", separator.c_str());
    LOCKED_STORE(m_nameInfo.separator = separator);
}

int CFileServer::SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod)
{
    Banner(__func__);
    printf("start: %s\n", start.c_str());
    printf("maxDataWidth: %d\n", maxDataWidth);
    printf("maxDataMethod: %d\n", maxDataMethod);
    // Several statements fit in one macro argument only because none of them has a top-level
    // comma; a comma would split the argument.
    LOCKED_STORE(m_nameInfo.dataHead = start; m_nameInfo.maxDataWidth = maxDataWidth;
                 m_nameInfo.maxDataMethod = maxDataMethod);
}

int CFileServer::SetNameTimeType(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    LOCKED_STORE(m_nameInfo.timeType = type);
}

int CFileServer::SetSubNameType(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    LOCKED_STORE(m_nameInfo.subNameType = type);
}

int CFileServer::SetFilePath(std::string path)
{
    Banner(__func__);
    printf("path: %s\n", path.c_str());
    LOCKED_STORE(m_nameInfo.path = path);
}

int CFileServer::SetCompression(int compression)
{
    Banner(__func__);
    printf("compression: %d\n", compression);
    LOCKED_STORE(m_nCompression = compression);
}

int CFileServer::SetFormat(std::string format)
{
    Banner(__func__);
    printf("format: %s\n", format.c_str());
    LOCKED_STORE(m_nameInfo.format = format);
}

int CFileServer::SetDescription(std::string description)
{
    Banner(__func__);
    printf("description: %s\n", description.c_str());
    LOCKED_STORE(m_description = description);
}

int CFileServer::SetResolution(int nXDpi, int nYDpi)
{
    Banner(__func__);
    printf("nXDpi: %d, nYDpi: %d\n", nXDpi, nYDpi);
    LOCKED_STORE(m_nXResolution = nXDpi; m_nYResolution = nYDpi);
}

int CFileServer::SetPaperSize(float width, float height)
{
    Banner(__func__);
    printf("width: %f, height: %f\n", width, height);
    LOCKED_STORE(m_fPaperWidth = width; m_fPaperHeight = height);
}

int CFileServer::SetFileHide(bool hide)
{
    Banner(__func__);
    printf("file hide Prop: %s\n", BoolText(hide));
    LOCKED_STORE(m_nameInfo.fileHide = hide);
}

int CFileServer::SetOCR(bool ocr, int threads)
{
    Banner(__func__);
    printf("OCR: %s,threads: %d \n", BoolText(ocr), threads);
    // threads is kept as passed, with no lower or upper bound, unlike the checked writer's SetOCR.
    LOCKED_STORE(m_bOCR = ocr; m_nOCRThreads = threads);
}

#undef LOCKED_STORE

// Passes straight to CServer without taking the lock.
int CFileServer::GetCurrentFileName(std::string& fileName)
{
    return CServer::GetCurrentFileName(fileName);
}

int CFileServer::Count()
{
    Banner(__func__);
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    // The size is read under the lock. The clamp keeps a list longer than INT32_MAX from turning
    // negative.
    size_t count = m_fileList.size();
    hold.unlock();
    Closing();
    return count > (size_t)INT32_MAX ? INT32_MAX : (int)count;
}

int CFileServer::SnapshotCurrentTime(int timeNo)
{
    Banner(__func__);
    struct timeval tv;
    // The time is read before the lock, so waiting for the lock does not shift the snapshot.
    gettimeofday(&tv, nullptr);
    _tagSnapshot snapshot;
    // Stored as decimal text, which ClearSnapshot parses back into numbers.
    snapshot.second = std::to_string((long long)tv.tv_sec);
    snapshot.usec = std::to_string((long long)tv.tv_usec);
    snapshot.snapshotNo = timeNo;
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    m_snapshots.push_back(snapshot);
    hold.unlock();
    printf("time second:%s,min:%s\n", snapshot.second.c_str(), snapshot.usec.c_str());
    printf("timeNo:%d\n", timeNo);
    Closing();
    return 0;
}

int CFileServer::ClearSnapshot()
{
    Banner(__func__);
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    // Prints each snapshot in local time while the lock is held, then empties the list.
    for (const _tagSnapshot& snapshot : m_snapshots) {
        time_t seconds = (time_t)strtoll(snapshot.second.c_str(), nullptr, 10);
        long usec = strtol(snapshot.usec.c_str(), nullptr, 10);
        struct tm t = {};
        localtime_r(&seconds, &t);
        // Milliseconds are the microseconds divided by 1000: usec 123456 prints 123.
        printf("snapshotNo:%d,current native time:%04d:%02d:%02d:%02d:%02d:%02d:%03ld\n", snapshot.snapshotNo,
               t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, usec / 1000);
    }
    m_snapshots.clear();
    hold.unlock();
    Closing();
    return 0;
}

int CFileServer::ClearFiles(bool bDelFile)
{
    Banner(__func__);
    printf("bDelFile:%s\n", BoolText(bDelFile));
    if (bDelFile) {
        // Walks in reverse, and m_fileList's back holds the smallest numbers, so files are removed
        // smallest number first. The result of each removal is ignored.
        for (auto it = m_fileList.rbegin(); it != m_fileList.rend(); ++it) {
            general::Morv_Config_Rmfile_Safe(it->fileName.c_str());
            TraceDeleted(*it);
        }
        for (auto it = m_savedUnits.rbegin(); it != m_savedUnits.rend(); ++it) {
            general::Morv_Config_Rmfile_Safe(it->fileName.c_str());
            TraceDeleted(*it);
        }
    }
    // Both lists are emptied even when bDelFile is false, which leaves the files on disk.
    m_fileList.clear();
    m_savedUnits.clear();
    Closing();
    return 0;
}

int CFileServer::InsertUnit(const _tagFile_Unit& unit)
{
    uint64_t key = Key(unit.fileNo, unit.subFileNo);
    auto it = m_fileList.begin();
    // Skips units with a larger key and stops at the first equal or smaller one, which keeps the
    // list descending. Example: with keys 9, 7, 3, a new 7 stops at the existing 7 and goes in
    // front of it.
    while (it != m_fileList.end() && Key(it->fileNo, it->subFileNo) > key)
        ++it;
    // A duplicate is still inserted; the code only reports it through the result.
    bool duplicate = it != m_fileList.end() && Key(it->fileNo, it->subFileNo) == key;
    m_fileList.insert(it, unit);
    return duplicate ? MORVFILE_ERR_DUPLICATE : 0;
}

int CFileServer::AddFile(std::string fileName, int fileNo, int subfileNo, int originfileNo)
{
    Banner(__func__);
    _tagFile_Unit unit{fileName, fileNo, subfileNo, originfileNo};
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    // The unit is inserted under the lock, and the trace below runs after the lock is released.
    int result = InsertUnit(unit);
    hold.unlock();
    DashLine();
    TraceUnit(unit);
    DashLine();
    Closing();
    return result;
}

int CFileServer::AddFile(std::vector<_tagFile_Unit> units)
{
    Banner(__func__);
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    int result = 0;
    for (const _tagFile_Unit& unit : units) {
        // Every unit is inserted even after a duplicate; the result only records that at least one
        // was found.
        if (InsertUnit(unit) != 0)
            result = MORVFILE_ERR_DUPLICATE;
    }
    hold.unlock();
    OpenMark(44);
    for (const _tagFile_Unit& unit : units) {
        DashLine();
        TraceUnit(unit);
        DashLine();
    }
    CloseMark();
    Closing();
    return result;
}

int CFileServer::PushFile(std::string fileName)
{
    // Numbering and result are the same as in the list form.
    return PushFile(std::vector<std::string>{fileName});
}

int CFileServer::PushFile(std::vector<std::string> fileNames)
{
    Banner(__func__);
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    int result = 0;
    for (const std::string& name : fileNames) {
        // The front holds the largest number, so one more keeps the new unit at the front.
        // Example: front 7 gives 8, and an empty list starts at 1.
        uint32_t next = m_fileList.empty() ? 1u : (uint32_t)m_fileList.front().fileNo + 1u;
        // Past the largest number the new unit would no longer be the newest.
        if (next == 0) {
            // Names pushed before this one stay in the list; this name and the ones after it are
            // dropped.
            result = MORVFILE_ERR_ARGUMENT;
            break;
        }
        // Every pushed name gets subFileNo 0 and originFileNo -1.
        _tagFile_Unit unit{name, (int)next, 0, -1};
        m_fileList.push_front(unit);
        TraceUnit(unit);
    }
    hold.unlock();
    Closing();
    return result;
}

// match is a plain function pointer, so callers pass captureless lambdas and hand their data
// through context.
void CFileServer::RemoveUnits(bool (*match)(const _tagFile_Unit&, const void*), const void* context)
{
    for (auto it = m_fileList.begin(); it != m_fileList.end();) {
        if (match(*it, context)) {
            TraceUnit(*it);
            // erase returns the next element, so the loop advances by itself only when nothing was
            // removed.
            it = m_fileList.erase(it);
        } else {
            ++it;
        }
    }
}

int CFileServer::DeleteFile(int fileBeginNo, int count)
{
    Banner(__func__);
    // Numbers below 1 and empty counts are refused before the lock is taken.
    if (fileBeginNo < 1 || count < 1)
        return MORVFILE_ERR_ARGUMENT;
    // In 64 bits: the end of a range near INT_MAX must not wrap.
    int64_t begin = fileBeginNo;
    // Example: begin INT_MAX with count 2 gives end INT_MAX + 1 and does not wrap.
    int64_t end = begin + count - 1;
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    if (!m_fileList.empty()) {
        // front is the largest number and back the smallest, both read as unsigned, as in Key.
        int64_t head = (uint32_t)m_fileList.front().fileNo;
        int64_t tail = (uint32_t)m_fileList.back().fileNo;
        if (head < begin || tail > end) {
            // Nothing of the range is listed.
        } else if (begin <= tail && end >= head) {
            // Every listed number lies inside the range. Example: a list from 9 down to 3 with
            // begin 1 and count 20 (end 20) is cleared whole.
            m_fileList.clear();
            printf("delete:all\n");
        } else {
            // The range overlaps only part of the list, so it is cut to the listed span. Example:
            // a list from 9 down to 3 with begin 5 and count 3 gives end 7 and removes 5, 6 and 7.
            int64_t range[2] = {std::max(begin, tail), std::min(end, head)};
            RemoveUnits(
                [](const _tagFile_Unit& unit, const void* ctx) {
                    const int64_t* r = static_cast<const int64_t*>(ctx);
                    int64_t no = (uint32_t)unit.fileNo;
                    return no >= r[0] && no <= r[1];
                },
                range);
        }
    }
    hold.unlock();
    Closing();
    return 0;
}

int CFileServer::DeleteFile(int fileNo, std::vector<int> subfileNos)
{
    Banner(__func__);
    // A fileNo below 1 or an empty list of sub-file numbers is refused before the lock is taken.
    if (fileNo < 1 || subfileNos.empty())
        return MORVFILE_ERR_ARGUMENT;
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    if (!m_fileList.empty()) {
        uint32_t no = (uint32_t)fileNo;
        // Only a number between back and front can be listed. Outside that span nothing is
        // removed, and 0 is still returned.
        if (no <= (uint32_t)m_fileList.front().fileNo && no >= (uint32_t)m_fileList.back().fileNo) {
            struct Context
            {
                int fileNo;
                const std::vector<int>* subs;
            } ctx{fileNo, &subfileNos};
            RemoveUnits(
                [](const _tagFile_Unit& unit, const void* c) {
                    const Context* context = static_cast<const Context*>(c);
                    // Both numbers must match. A subFileNo given twice in subs does no harm.
                    return unit.fileNo == context->fileNo &&
                           std::find(context->subs->begin(), context->subs->end(), unit.subFileNo) !=
                               context->subs->end();
                },
                &ctx);
        }
    }
    hold.unlock();
    Closing();
    return 0;
}

int CFileServer::DeleteFile(std::vector<int> fileNos)
{
    Banner(__func__);
    if (fileNos.empty())
        return MORVFILE_ERR_ARGUMENT;
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    RemoveUnits(
        [](const _tagFile_Unit& unit, const void* c) {
            const std::vector<int>* nos = static_cast<const std::vector<int>*>(c);
            // Every unit of each given fileNo is removed, whatever its subFileNo. Numbers that are
            // not listed are ignored and 0 is returned.
            return std::find(nos->begin(), nos->end(), unit.fileNo) != nos->end();
        },
        &fileNos);
    hold.unlock();
    Closing();
    return 0;
}

int CFileServer::DeleteFile(std::string fileName)
{
    // The banner is printed here only on refusal; otherwise the list form prints its own.
    if (fileName.empty()) {
        Banner(__func__);
        return MORVFILE_ERR_ARGUMENT;
    }
    return DeleteFile(std::vector<std::string>{fileName});
}

int CFileServer::DeleteFile(std::vector<std::string> fileNames)
{
    Banner(__func__);
    if (fileNames.empty())
        return MORVFILE_ERR_ARGUMENT;
    LockHold hold = Lock();
    if (!hold)
        return MORVFILE_ERR_CLOSING;
    RemoveUnits(
        [](const _tagFile_Unit& unit, const void* c) {
            const std::vector<std::string>* names = static_cast<const std::vector<std::string>*>(c);
            // Names compare as exact text, so two spellings of one path count as different units.
            return std::find(names->begin(), names->end(), unit.fileName) != names->end();
        },
        &fileNames);
    hold.unlock();
    Closing();
    return 0;
}

int CFileServer::Free()
{
    return 0;
}

int CFileServer::RmFile_Safe(std::string fileName)
{
    // Any nonzero result of the removal becomes MORVFILE_ERR_SAFE_DELETE.
    return general::Morv_Config_Rmfile_Safe(fileName.c_str()) == 0 ? 0 : MORVFILE_ERR_SAFE_DELETE;
}

// The trace-only save forms print what they were given and write nothing.
int CFileServer::Save(std::vector<_tagFile_No> fileNos)
{
    return CServer::Save(fileNos);
}

int CFileServer::Save(std::vector<_tagFile_No> fileNos, std::string dstFile, std::string fileType)
{
    return CServer::Save(fileNos, dstFile, fileType);
}

int CFileServer::Save(std::vector<std::vector<_tagFile_No>> groups)
{
    return CServer::Save(groups);
}

int CFileServer::Save(std::vector<std::vector<std::string>> groups)
{
    return CServer::Save(groups);
}

int CFileServer::Save(std::vector<std::vector<_tagFile_No>> groups, std::vector<std::string> dstFiles,
                      std::string fileType)
{
    return CServer::Save(groups, dstFiles, fileType);
}

int CFileServer::Save(std::vector<std::vector<std::string>> groups, std::vector<std::string> dstFiles,
                      std::string fileType)
{
    return CServer::Save(groups, dstFiles, fileType);
}

int CFileServer::Save(std::string srcFile, std::string fileType)
{
    // Passes its arguments on unchanged and returns CServer's result as it is.
    return CServer::Save(srcFile, fileType);
}

int CFileServer::Save(std::string srcFile, std::string dstFile, std::string fileType)
{
    return CServer::Save(srcFile, dstFile, fileType);
}
