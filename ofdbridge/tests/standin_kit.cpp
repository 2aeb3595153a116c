// Stand-in conversion kits for the bridge's tests, one per variant: each
// entry point is built only when its macro is set. The conversion writes
// "converted <srcpdf>" to destofd and answers KIT_RESULT.
#include <cstdio>

#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef KIT_HAS_IMAGETOOFD
KIT_EXPORT int ImagetoOfd(const char*, const char*)
{
    return 0;
}
#endif

#ifdef KIT_HAS_PDFTOOFD
KIT_EXPORT int PdftoOfd(const char* srcpdf, const char* destofd)
{
    if (KIT_RESULT == 0)
        return 0;
    FILE* out = std::fopen(destofd, "w");
    if (!out)
        return 0;
    std::fprintf(out, "converted %s", srcpdf);
    return std::fclose(out) == 0 ? KIT_RESULT : 0;
}
#endif

#ifdef KIT_HAS_OFDTOIMAGE
KIT_EXPORT int OfdtoImage(const char*, const char*)
{
    return 0;
}
#endif
