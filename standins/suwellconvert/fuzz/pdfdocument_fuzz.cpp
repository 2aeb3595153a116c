// The kit's reader of a PDF document: any file given as a PDF is converted
// into an OFD document or refused, and a refusal leaves no document behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "suwellconvert.h"

namespace {
std::string g_folder; // of this process's own, removed at its end
std::string g_ofd;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/pdfdocument-fuzz.XXXXXX";
    if (!mkdtemp(folder))
        abort();
    g_folder = folder;
    g_ofd = g_folder + "/out.ofd";
    atexit([] {
        unlink(g_ofd.c_str());
        rmdir(g_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::MemoryFile file(data, size);
    if (!file.Ok())
        return 0;
    const int converted = PdftoOfd(file.Path(), g_ofd.c_str());
    struct stat st;
    const bool written = stat(g_ofd.c_str(), &st) == 0;
    if (converted != (written ? 1 : 0))
        abort(); // success without a document, or a document left after a refusal
    unlink(g_ofd.c_str());
    return 0;
}
