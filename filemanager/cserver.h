// The interface of the file server behind MorvFileManager. The default bodies
// only trace their arguments to standard output and answer 0.
#pragma once

#include "morvfilerecords.h"

#include <string>
#include <vector>

// Base server interface in which every member is virtual and returns an int status. A derived
// server overrides only the calls it handles and inherits the tracing bodies for the rest.
class CServer
{
public:
    CServer() {}
    // The destructor is virtual, so deleting a derived server through a CServer pointer runs the
    // derived destructor.
    virtual ~CServer() {}

    // Strings and vectors are taken by value throughout, so each call copies its arguments.
    virtual int IsWritable();
    // The two IsExist overloads look a file up either by its number pair or by its name plus a
    // type code.
    virtual int IsExist(_tagFile_No fileNo);
    virtual int IsExist(std::string fileName, int type);
    virtual int InitTempPath(std::string tempPath);
    virtual int SetNameStrategy(int type);
    virtual int SetNamePrefix(std::string prefix);
    virtual int SetNameSeparator(std::string separator);
    virtual int SetNameDataHead(std::string start, int maxDataWidth, int maxDataMethod);
    virtual int SetNameTimeType(int type);
    virtual int SetSubNameType(int type);
    virtual int SetFilePath(std::string path);
    virtual int SetCompression(int compression);
    virtual int SetFormat(std::string format);
    virtual int SetDescription(std::string description);
    virtual int SetResolution(int nXDpi, int nYDpi);
    virtual int SetPaperSize(float width, float height);
    virtual int SetFileHide(bool hide);
    virtual int SetOCR(bool ocr, int threads);
    // fileName is the only non-const reference parameter in the interface, which makes it the one
    // output argument.
    virtual int GetCurrentFileName(std::string& fileName);
    virtual int Count();
    virtual int SnapshotCurrentTime(int timeNo);
    virtual int ClearSnapshot();
    virtual int ClearFiles(bool bDelFile);
    virtual int EmptyFile();
    virtual int AddFile(void* data, int width, int height, int bpp, int channels, int fileNo, int subFileNo,
                        int originFileNo);
    virtual int AddFile(std::string fileName, int fileNo, int subfileNo, int originfileNo);
    virtual int AddFile(std::vector<_tagFile_Unit> units);
    virtual int MergeImages(int rows, int cols, int type);
    // The DeleteFile overloads take a run of numbers starting at fileBeginNo, sub-numbers under
    // one fileNo, a list of numbers, one name, or a list of names.
    virtual int DeleteFile(int fileBeginNo, int count);
    virtual int DeleteFile(int fileNo, std::vector<int> subfileNos);
    virtual int DeleteFile(std::vector<int> fileNos);
    virtual int DeleteFile(std::string fileName);
    virtual int DeleteFile(std::vector<std::string> fileNames);
    virtual int PushFile(std::string fileName);
    virtual int PushFile(std::vector<std::string> fileNames);
    virtual int Free();
    virtual int Save();
    virtual int SaveForce();
    // Save takes number pairs or file names, either as one list or as groups, with an optional
    // destination and type. The default group forms pair each group with a destination by
    // position.
    virtual int Save(std::vector<_tagFile_No> fileNos);
    virtual int Save(std::vector<_tagFile_No> fileNos, std::string dstFile, std::string fileType);
    virtual int Save(std::vector<std::vector<_tagFile_No>> groups);
    virtual int Save(std::vector<std::vector<std::string>> groups);
    virtual int Save(std::vector<std::vector<_tagFile_No>> groups, std::vector<std::string> dstFiles,
                     std::string fileType);
    virtual int Save(std::vector<std::vector<std::string>> groups, std::vector<std::string> dstFiles,
                     std::string fileType);
    virtual int Save(std::string srcFile, std::string fileType);
    virtual int Save(std::string srcFile, std::string dstFile, std::string fileType);
};
