#include "temppage.h"

#include "cnamehelper.h"
#include "cqthelper.h"
#include "fileresultcode.h"
#include "privatefolder.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// The page's quality: fixed, the writer's own quality is not used.
const int kPageQuality = 95;

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

} // namespace

int CTemporaryPage::Write(const std::string& folder, const void* data, int width, int height, int stride,
                          int imageType, int xDpi, int yDpi)
{
    std::vector<uint8_t> jpeg;
    int result =
        CQtHelper::EncodeJpegData(data, width, height, stride, imageType, kPageQuality, xDpi, yDpi, &jpeg);
    if (result != 0)
        return result;
    // The page passes through this folder: it must be ours alone.
    if (!EnsurePrivateFolder(folder))
        return MORVFILE_ERR_FOLDER;
    const std::string name = CNameHelper::TemporaryFileName(folder, "jpg");
    if (name.empty() || !m_file.Reserve(name))
        return MORVFILE_ERR_FOLDER;
    if (!WriteAll(m_file.Descriptor(), jpeg)) {
        m_file.Remove();
        return MORVFILE_ERR_WRITE;
    }
    return 0;
}
