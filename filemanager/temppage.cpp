#include "temppage.h"

#include "cnamehelper.h"
#include "cqthelper.h"
#include "fileresultcode.h"
#include "privatefolder.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The page's quality: fixed, the writer's own quality is not used.
const int kPageQuality = 95;

// Through a stream of its own on a copy of fd: the page's descriptor stays
// open for the reservation.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    const int copy = dup(fd);
    FILE* out = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!out) {
        if (copy >= 0)
            close(copy);
        return false;
    }
    bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (fclose(out) != 0)
        written = false;
    return written;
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
