// Checks an OFD document with the test reader, for scripts: prints its page
// count and each page's box and image, and writes the images into a folder
// when one is given. Exits 1 when the document is not sound.
//   ofdcheck DOCUMENT.ofd [IMAGE-FOLDER]
#include <cstdio>
#include <fstream>
#include <string>

#include "ofdreader.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: ofdcheck DOCUMENT.ofd [IMAGE-FOLDER]\n");
        return 2;
    }
    ofdtest::OfdDocument doc;
    const std::string problem = ofdtest::ReadOfd(argv[1], doc);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    std::printf("Pages: %zu\n", doc.pages.size());
    for (size_t i = 0; i < doc.pages.size(); ++i) {
        const ofdtest::OfdPage& page = doc.pages[i];
        std::printf("page %zu: %.2f x %.2f mm, %s, %zu bytes\n", i + 1, page.widthMm, page.heightMm,
                    page.imagePath.c_str(), page.image.size());
        if (argc == 3) {
            const std::string name = std::string(argv[2]) + "/page-" + std::to_string(i + 1) + ".jpg";
            std::ofstream file(name, std::ios::binary);
            file.write(page.image.data(), static_cast<std::streamsize>(page.image.size()));
            if (!file) {
                std::fprintf(stderr, "cannot write %s\n", name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
