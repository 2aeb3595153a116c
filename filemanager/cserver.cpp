/*
 * Supplies CServer's default bodies, which touch no file and keep no state between calls. Most
 * overloads write their name and arguments to standard output, framed by the servertrace helpers
 * (Banner, Closing, DashLine and the OpenMark/CloseMark pair), and return 0. IsWritable,
 * EmptyFile, Free, Save() and SaveForce return 0 and print nothing. The anonymous-namespace
 * helpers print the repeated shapes, lists of number pairs and lists of texts, so the overloads
 * that take vectors share one layout. Because the members are virtual, any of these bodies can be
 * overridden, and nothing here depends on the order of calls.
 */
#include "cserver.h"

#include "servertrace.h"

#include <cstdio>
#include <string>

using namespace servertrace;

namespace {

// Prints each pair as two lines, fileNo then subFileNo, with no separator between entries. An
// empty vector prints nothing, so the caller's marks enclose an empty block.
void TraceUnitNos(const std::vector<_tagFile_No>& fileNos)
{
    for (const _tagFile_No& no : fileNos) {
        printf("fileNo:%d\n", no.fileNo);
        printf("subFileNo:%d\n", no.subFileNo);
    }
}

// Prints the same pairs as TraceUnitNos, but boxes each entry between two 38-hyphen lines. A group
// of two entries therefore prints four hyphen lines.
void TraceGroupNos(const std::vector<_tagFile_No>& group)
{
    std::string hyphens(38, '-');
    for (const _tagFile_No& no : group) {
        printf("%s\n", hyphens.c_str());
        printf("fileNo:%d\n", no.fileNo);
        printf("subFileNo:%d\n", no.subFileNo);
        printf("%s\n", hyphens.c_str());
    }
}

// One "key:text" line for each text.
void TraceTexts(const char* key, const std::vector<std::string>& texts)
{
    // An empty vector prints no line at all, and each text is printed as it is, with no quoting.
    for (const std::string& text : texts)
        printf("%s:%s\n", key, text.c_str());
}

} // namespace

// Returns 0 without any trace output, as EmptyFile, Free, Save() and SaveForce also do.
int CServer::IsWritable()
{
    return 0;
}

// Only traces the two numbers; the answer is 0 whether or not such a file is known.
int CServer::IsExist(_tagFile_No fileNo)
{
    Banner(__func__);
    printf("fileNo: %d\n", fileNo.fileNo);
    printf("subFileNo: %d\n", fileNo.subFileNo);
    Closing();
    return 0;
}

// The type is printed as a number and has no effect on the answer.
int CServer::IsExist(std::string fileName, int type)
{
    Banner(__func__);
    printf("fileName: %s\n", fileName.c_str());
    printf("type: %d\n", type);
    Closing();
    return 0;
}

int CServer::InitTempPath(std::string tempPath)
{
    Banner(__func__);
    printf("TempPath: %s\n", tempPath.c_str());
    Closing();
    return 0;
}

int CServer::SetNameStrategy(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    return 0;
}

int CServer::SetNamePrefix(std::string prefix)
{
    Banner(__func__);
    printf("prefix: %s\n", prefix.c_str());
    Closing();
    return 0;
}

int CServer::SetNameSeparator(std::string separator)
{
    Banner(__func__);
    printf("separator: %s\n", separator.c_str());
    Closing();
    return 0;
}

int CServer::SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod)
{
    Banner(__func__);
    printf("start: %s\n", start.c_str());
    printf("maxDataWidth: %d\n", maxDataWidth);
    printf("maxDataMethod: %d\n", maxDataMethod);
    Closing();
    return 0;
}

int CServer::SetNameTimeType(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    Closing();
    return 0;
}

int CServer::SetSubNameType(int type)
{
    Banner(__func__);
    printf("type: %d\n", type);
    Closing();
    return 0;
}

int CServer::SetFilePath(std::string path)
{
    Banner(__func__);
    printf("path: %s\n", path.c_str());
    Closing();
    return 0;
}

int CServer::SetCompression(int compression)
{
    Banner(__func__);
    printf("compression: %d\n", compression);
    Closing();
    return 0;
}

int CServer::SetFormat(std::string format)
{
    Banner(__func__);
    printf("format: %s\n", format.c_str());
    Closing();
    return 0;
}

int CServer::SetDescription(std::string description)
{
    Banner(__func__);
    printf("description: %s\n", description.c_str());
    Closing();
    return 0;
}

int CServer::SetResolution(int nXDpi, int nYDpi)
{
    Banner(__func__);
    printf("nXDpi: %d, nYDpi: %d\n", nXDpi, nYDpi);
    Closing();
    return 0;
}

int CServer::SetPaperSize(float width, float height)
{
    Banner(__func__);
    printf("width: %f, height: %f\n", width, height);
    Closing();
    return 0;
}

int CServer::SetFileHide(bool hide)
{
    Banner(__func__);
    printf("file hide Prop: %s\n", BoolText(hide));
    Closing();
    return 0;
}

int CServer::SetOCR(bool ocr, int threads)
{
    Banner(__func__);
    printf("OCR: %s,threads: %d \n", BoolText(ocr), threads);
    Closing();
    return 0;
}

// Prints a fixed folder text followed by whatever fileName holds on entry.
int CServer::GetCurrentFileName(std::string& fileName)
{
    Banner(__func__);
    printf("fileName:%s, %s \n", "/tmp/.Solvane/MorvFile/", fileName.c_str());
    Closing();
    return 0;
}

int CServer::Count()
{
    Banner(__func__);
    Closing();
    return 0;
}

int CServer::SnapshotCurrentTime(int timeNo)
{
    Banner(__func__);
    printf("timeNo:%d\n", timeNo);
    Closing();
    return 0;
}

int CServer::ClearSnapshot()
{
    Banner(__func__);
    Closing();
    return 0;
}

int CServer::ClearFiles(bool bDelFile)
{
    Banner(__func__);
    printf("bDelFile:%s\n", BoolText(bDelFile));
    Closing();
    return 0;
}

int CServer::EmptyFile()
{
    return 0;
}

// Only the pointer value is printed, never the pixels, so data may be any address, including null.
// Width, height, bpp and channels are printed without being checked against each other.
int CServer::AddFile(void* data, int width, int height, int bpp, int channels, int fileNo, int subFileNo,
                     int originFileNo)
{
    Banner(__func__);
    DashLine();
    printf("data:%p\n", data);
    printf("width:%d\n", width);
    printf("height:%d\n", height);
    printf("bpp:%d\n", bpp);
    printf("channels:%d\n", channels);
    printf("fileNo:%d\n", fileNo);
    printf("subFileNo:%d\n", subFileNo);
    printf("originFileNo:%d\n", originFileNo);
    DashLine();
    Closing();
    return 0;
}

int CServer::AddFile(std::string fileName, int fileNo, int subfileNo, int originfileNo)
{
    Banner(__func__);
    DashLine();
    printf("fileName:%s\n", fileName.c_str());
    printf("fileNo:%d\n", fileNo);
    printf("subfileNo:%d\n", subfileNo);
    printf("originfileNo:%d\n", originfileNo);
    DashLine();
    Closing();
    return 0;
}

// Each unit is printed between dash lines inside one OpenMark(44)/CloseMark pair. An empty vector
// still prints the two marks.
int CServer::AddFile(std::vector<_tagFile_Unit> units)
{
    Banner(__func__);
    OpenMark(44);
    for (const _tagFile_Unit& unit : units) {
        DashLine();
        printf("fileName:%s\n", unit.fileName.c_str());
        printf("fileNo:%d\n", unit.fileNo);
        printf("subfileNo:%d\n", unit.subFileNo);
        printf("originfileNo:%d\n", unit.originFileNo);
        DashLine();
    }
    CloseMark();
    Closing();
    return 0;
}

int CServer::MergeImages(int rows, int cols, int type)
{
    Banner(__func__);
    OpenMark(44);
    // Type 0 is labelled horizontal (水平) and any other value vertical (垂直), which agrees with
    // CQtHelper::MergeImage's side-by-side layout for 0.
    printf("merga Images:rows:%d, cols:%d, type:%s\n", rows, cols, type == 0 ? "水平" : "垂直");
    CloseMark();
    Closing();
    return 0;
}

int CServer::DeleteFile(int fileBeginNo, int count)
{
    Banner(__func__);
    OpenMark(43);
    printf("fileBeginNo:%d\n", fileBeginNo);
    // In 64 bits, so a range near INT_MAX cannot wrap.
    long long last = (long long)fileBeginNo + count - 1;
    // The first number is printed on its own above, and the loop starts one past it. Begin 5 with
    // count 3 gives last = 7 and prints 5, 6, 7; a count of 1 or less prints only the first
    // number.
    for (long long no = (long long)fileBeginNo + 1; no <= last; ++no)
        printf("fileNo:%lld\n", no);
    CloseMark();
    Closing();
    return 0;
}

int CServer::DeleteFile(int fileNo, std::vector<int> subfileNos)
{
    Banner(__func__);
    printf("fileNo:%d\n", fileNo);
    OpenMark(44);
    // Sub-numbers are printed in the order given, and duplicates are printed again.
    for (int sub : subfileNos)
        printf("subfileNo:%d\n", sub);
    CloseMark();
    Closing();
    return 0;
}

int CServer::DeleteFile(std::vector<int> fileNos)
{
    Banner(__func__);
    OpenMark(45);
    for (int no : fileNos)
        printf("fileNo:%d\n", no);
    CloseMark();
    Closing();
    return 0;
}

int CServer::DeleteFile(std::string fileName)
{
    Banner(__func__);
    printf("fileName:%s\n", fileName.c_str());
    Closing();
    return 0;
}

int CServer::DeleteFile(std::vector<std::string> fileNames)
{
    Banner(__func__);
    OpenMark(45);
    TraceTexts("fileName", fileNames);
    CloseMark();
    Closing();
    return 0;
}

int CServer::PushFile(std::string fileName)
{
    Banner(__func__);
    printf("fileName:%s\n", fileName.c_str());
    Closing();
    return 0;
}

int CServer::PushFile(std::vector<std::string> fileNames)
{
    Banner(__func__);
    OpenMark(45);
    TraceTexts("fileName", fileNames);
    CloseMark();
    Closing();
    return 0;
}

int CServer::Free()
{
    return 0;
}

int CServer::Save()
{
    return 0;
}

int CServer::SaveForce()
{
    return 0;
}

int CServer::Save(std::vector<_tagFile_No> fileNos)
{
    Banner(__func__);
    OpenMark(45);
    // The pairs are printed bare, without the hyphen boxes used by the group overloads.
    TraceUnitNos(fileNos);
    CloseMark();
    Closing();
    return 0;
}

int CServer::Save(std::vector<_tagFile_No> fileNos, std::string dstFile, std::string fileType)
{
    Banner(__func__);
    OpenMark(45);
    TraceUnitNos(fileNos);
    CloseMark();
    // The destination and type follow the marked block of pairs, outside it.
    printf("dstFile:%s\n", dstFile.c_str());
    printf("fileType:%s\n", fileType.c_str());
    Closing();
    return 0;
}

int CServer::Save(std::vector<std::vector<_tagFile_No>> groups)
{
    Banner(__func__);
    // Each group gets its own OpenMark(45)/CloseMark block with every pair boxed. An empty outer
    // vector prints only the banner and the closing.
    for (const std::vector<_tagFile_No>& group : groups) {
        OpenMark(45);
        TraceGroupNos(group);
        CloseMark();
    }
    Closing();
    return 0;
}

int CServer::Save(std::vector<std::vector<std::string>> groups)
{
    // Only the two string-group overloads pass extra numbers to Banner and Closing; the numbers go
    // to servertrace exactly as given.
    Banner(__func__, 24, 35);
    for (const std::vector<std::string>& group : groups) {
        OpenMark(45);
        TraceTexts("srcFile", group);
        CloseMark();
    }
    Closing(60);
    return 0;
}

int CServer::Save(std::vector<std::vector<_tagFile_No>> groups, std::vector<std::string> dstFiles,
                  std::string fileType)
{
    Banner(__func__);
    // next pairs groups with dstFiles by position, so the third group gets dstFiles[2]. Once
    // dstFiles runs out, later groups print no dstFile line, and surplus names are never printed.
    // fileType is repeated in every group.
    size_t next = 0;
    for (const std::vector<_tagFile_No>& group : groups) {
        OpenMark(45);
        TraceGroupNos(group);
        if (next < dstFiles.size())
            printf("dstFile:%s\n", dstFiles[next++].c_str());
        printf("fileType:%s\n", fileType.c_str());
        CloseMark();
    }
    Closing();
    return 0;
}

int CServer::Save(std::vector<std::vector<std::string>> groups, std::vector<std::string> dstFiles,
                  std::string fileType)
{
    Banner(__func__, 24, 35);
    // Pairs groups with dstFiles by position exactly as the number-group overload above does.
    size_t next = 0;
    for (const std::vector<std::string>& group : groups) {
        OpenMark(45);
        TraceTexts("srcFile", group);
        if (next < dstFiles.size())
            printf("dstFile:%s\n", dstFiles[next++].c_str());
        printf("fileType:%s\n", fileType.c_str());
        CloseMark();
    }
    Closing(60);
    return 0;
}

int CServer::Save(std::string srcFile, std::string fileType)
{
    // This overload and the next pass a false flag and their own numbers to Banner, and the next
    // also passes its own width to Closing.
    Banner(__func__, 28, 26, false);
    printf("srcFile:%s\n", srcFile.c_str());
    printf("fileType:%s\n", fileType.c_str());
    Closing();
    return 0;
}

int CServer::Save(std::string srcFile, std::string dstFile, std::string fileType)
{
    Banner(__func__, 34, 26, false);
    printf("srcFile:%s\n", srcFile.c_str());
    printf("dstFile:%s\n", dstFile.c_str());
    printf("fileType:%s\n", fileType.c_str());
    Closing(67);
    return 0;
}
