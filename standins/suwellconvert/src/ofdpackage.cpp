/*
 * Writes an OFD document as a zip archive. WriteOfdPackage first gives each page four consecutive
 * unit IDs, then adds the root, document and resource XML and one Content.xml per page as
 * in-memory buffers that Archive keeps alive. Each page image is added as a LazyEntry source,
 * whose bytes come from PdfPages only while zip_close writes the archive, so a render or read
 * failure shows up as a Close failure. A stored JPEG is streamed from the source file in blocks;
 * any other image is held whole in memory until its entry is closed.
 */
#include "ofdpackage.h"

#include "xmlwriter.h"
#include "zipfilesink.h"

#include <zip.h>

#include <algorithm>

#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>

namespace suwell {

namespace {

// The unit IDs one page uses in the XML; WriteOfdPackage numbers them so that page i gets 4i+1 to
// 4i+4.
struct PageIds
{
    int page, media, layer, image;
};

std::string Box(double width, double height)
{
    return "0 0 " + Number(width) + " " + Number(height);
}

// Thirty-two hex digits, each taken from the low four bits of one random_device draw, so
// converting the same PDF twice gives different IDs.
std::string DocId()
{
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += hex[random() & 15];
    return id;
}

// The local date as YYYY-MM-DD; the 16-byte buffer holds its 10 characters and the terminator.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The package root: DocRoot must name the same entry WriteOfdPackage stores Document.xml under.
std::string OfdXml()
{
    XmlFile xml("OFD");
    xml.Attribute("Version", "1.0");
    xml.Attribute("DocType", "OFD");
    xml.Start("DocBody");
    xml.Start("DocInfo");
    xml.Element("DocID", DocId());
    xml.Element("CreationDate", Today());
    xml.End();
    xml.Element("DocRoot", "Doc_0/Document.xml");
    xml.End();
    return xml.Finish();
}

// Relative to Doc_0; the same string is the page's BaseLoc in Document.xml and the tail of its zip
// entry name, so both always agree.
std::string PagePath(size_t index)
{
    return "Pages/Page_" + std::to_string(index) + "/Content.xml";
}

// Relative to the Res folder that DocumentRes.xml declares as its BaseLoc, and matching the
// Doc_0/Res/ entry name.
std::string ImageName(size_t index)
{
    return "Image_" + std::to_string(index) + ".jpg";
}

// MaxUnitID is the largest ID handed out, four times the page count. The default page area takes
// the first page's size, so pages must not be empty; every page's own box is in its Content.xml.
std::string DocumentXml(const std::vector<PageSize>& pages, const std::vector<PageIds>& ids, int maxId)
{
    XmlFile xml("Document");
    xml.Start("CommonData");
    xml.Element("MaxUnitID", std::to_string(maxId));
    xml.Start("PageArea");
    xml.Element("PhysicalBox", Box(PointsToMm(pages[0].widthPt), PointsToMm(pages[0].heightPt)));
    xml.End();
    xml.Element("DocumentRes", "DocumentRes.xml");
    xml.End();
    xml.Start("Pages");
    for (size_t i = 0; i < pages.size(); ++i) {
        xml.Start("Page");
        xml.Attribute("ID", std::to_string(ids[i].page));
        xml.Attribute("BaseLoc", PagePath(i));
        xml.End();
    }
    xml.End();
    return xml.Finish();
}

// One MultiMedia per page, whose ID is that page's media ID; this is what ContentXml's ResourceID
// points at.
std::string DocumentResXml(const std::vector<PageIds>& ids)
{
    XmlFile xml("Res");
    xml.Attribute("BaseLoc", "Res");
    xml.Start("MultiMedias");
    for (size_t i = 0; i < ids.size(); ++i) {
        xml.Start("MultiMedia");
        xml.Attribute("ID", std::to_string(ids[i].media));
        xml.Attribute("Type", "Image");
        xml.Attribute("Format", "JPEG");
        xml.Element("MediaFile", ImageName(i));
        xml.End();
    }
    xml.End();
    return xml.Finish();
}

// Each page is one body layer holding one image object whose boundary is the whole page in
// millimetres.
std::string ContentXml(const PageSize& page, const PageIds& ids)
{
    const double width = PointsToMm(page.widthPt);
    const double height = PointsToMm(page.heightPt);
    XmlFile xml("Page");
    xml.Start("Area");
    xml.Element("PhysicalBox", Box(width, height));
    xml.End();
    xml.Start("Content");
    xml.Start("Layer");
    xml.Attribute("ID", std::to_string(ids.layer));
    xml.Attribute("Type", "Body");
    xml.Start("ImageObject");
    xml.Attribute("ID", std::to_string(ids.image));
    xml.Attribute("Boundary", Box(width, height));
    // The image's unit square scaled over the page.
    xml.Attribute("CTM", Number(width) + " 0 0 " + Number(height) + " 0 0");
    // Links the image object to its MultiMedia entry, and so to Image_i.jpg of the same index.
    xml.Attribute("ResourceID", std::to_string(ids.media));
    xml.End();
    xml.End();
    xml.End();
    return xml.Finish();
}

// A zip entry whose bytes are fetched only when the archive is written, and
// dropped right after: one image in memory at a time.
class LazyEntry
{
public:
    // Keeps a reference to pages, which must stay alive until zip_close has read every entry.
    LazyEntry(PdfPages& pages, size_t index) : m_pages(pages), m_index(index) { zip_error_init(&m_error); }
    ~LazyEntry() { zip_error_fini(&m_error); }

    // libzip's source function: the user data is the entry itself, so libzip owns it once the
    // source exists and frees it through ZIP_SOURCE_FREE.
    static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<LazyEntry*>(self)->Command(data, length, command);
    }

private:
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        // Chooses how to serve this open: a stored file range read in blocks, or the whole JPEG,
        // either lifted or rendered, in m_bytes. Exceptions become a libzip read error because the
        // callback can only answer -1.
        case ZIP_SOURCE_OPEN:
            m_offset = m_windowStart = 0;
            try {
                // A JPEG kept in the file is copied from there as it is read.
                m_stored = m_pages.StoredJpeg(m_index);
                if (!m_stored)
                    m_bytes = m_pages.Jpeg(m_index);
            } catch (const std::exception&) {
                zip_error_set(&m_error, ZIP_ER_READ, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            // A refill happens only when the window is used up and a stored range has bytes left.
            // Example: a stored 600 KiB JPEG is read through windows of 256, 256 and 88 KiB. At
            // 600 KiB nothing is refilled and n is 0, which ends the data; an in-memory JPEG ends
            // the same way.
            if (m_offset == m_windowStart + m_bytes.size() && m_stored && m_offset < m_stored->length &&
                !ReadAhead())
                return -1;
            const size_t n = std::min<uint64_t>(length, m_windowStart + m_bytes.size() - m_offset);
            std::memcpy(data, m_bytes.data() + (m_offset - m_windowStart), n);
            m_offset += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            // Swapping with an empty string releases the buffer's capacity, which clear would
            // keep.
            std::string().swap(m_bytes);
            m_stored.reset();
            return 0;
        // Only the time is reported; libzip learns the size and CRC while reading.
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->mtime = std::time(nullptr);
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        // Seeking is not offered, so libzip reads each entry once from start to end.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // The next part of a stored JPEG into the window, in blocks far larger
    // than libzip's reads. The file changing under the reader shows as a
    // short read: the entry fails.
    bool ReadAhead()
    {
        // The final block is shorter: for 600 KiB, the third read asks for 88 KiB.
        constexpr uint64_t kBlock = 256 << 10;
        m_windowStart = m_offset;
        m_bytes.resize(std::min(kBlock, m_stored->length - m_offset));
        // ReadFile answers -1 when there is no source file, which also fails this comparison.
        if (m_pages.ReadFile(m_stored->offset + m_offset, &m_bytes[0], m_bytes.size()) !=
            static_cast<long long>(m_bytes.size())) {
            m_bytes.clear();
            zip_error_set(&m_error, ZIP_ER_READ, EIO);
            return false;
        }
        return true;
    }

    PdfPages& m_pages;
    size_t m_index;
    std::optional<FileRange> m_stored; // where the JPEG lies in the file, if it is read from there
    std::string m_bytes;               // the JPEG from m_windowStart on: all of it, or a block of the file's
    uint64_t m_windowStart = 0;
    uint64_t m_offset = 0; // how much of the JPEG has been read
    zip_error_t m_error;
};

// Owns the zip handle: the destructor discards an archive that was never closed successfully, so
// nothing is written.
class Archive
{
public:
    explicit Archive(const std::string& path)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* sink = ZipFileSink::Create(path, &error);
        if (sink) {
            // When opening fails, libzip has not taken the sink, so it is freed here.
            m_zip = zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &error);
            if (!m_zip)
                zip_source_free(sink);
        }
        zip_error_fini(&error);
        if (!m_zip)
            throw std::runtime_error("cannot open the archive");
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The bytes must stay alive until Close.
    void Add(const std::string& name, const std::string& bytes)
    {
        // The buffer is neither copied nor freed by libzip (freep 0), hence the lifetime rule
        // above.
        zip_source_t* source = zip_source_buffer(m_zip, bytes.data(), bytes.size(), 0);
        if (!source)
            throw std::runtime_error("cannot add to the archive");
        Add(name, source, false);
    }
    // The page's image, read or rendered when the archive is written and
    // dropped right after; stored as it is,
    // since JPEG data does not shrink further.
    void AddImage(const std::string& name, PdfPages& pages, size_t index)
    {
        // Ownership of entry passes to the source; only when the source cannot be made is it
        // deleted here.
        LazyEntry* entry = new LazyEntry(pages, index);
        zip_source_t* source = zip_source_function(m_zip, &LazyEntry::Callback, entry);
        if (!source) {
            delete entry;
            throw std::runtime_error("cannot add to the archive");
        }
        Add(name, source, true);
    }
    void Keep(std::string bytes, const std::string& name)
    {
        // m_kept is a deque so that later push_backs keep the earlier strings' data pointers valid
        // for their buffer sources.
        m_kept.push_back(std::move(bytes));
        Add(name, m_kept.back());
    }
    // Writes the archive into the file.
    void Close()
    {
        // The image sources are opened and read only now. On failure m_zip stays set, so the
        // destructor discards the archive.
        if (zip_close(m_zip) < 0)
            throw std::runtime_error("cannot write the archive");
        m_zip = nullptr;
    }

private:
    void Add(const std::string& name, zip_source_t* source, bool stored)
    {
        // A failed add leaves the source with the caller; freeing a LazyEntry source deletes the
        // entry through ZIP_SOURCE_FREE.
        const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add to the archive");
        }
        // Once added, the archive owns the source, so a compression failure must not free it.
        if (stored && zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
            throw std::runtime_error("cannot add to the archive");
    }

    zip_t* m_zip = nullptr;
    std::deque<std::string> m_kept; // deque: elements never move
};

} // namespace

void WriteOfdPackage(const std::string& path, PdfPages& document)
{
    const std::vector<PageSize>& pages = document.Sizes();
    if (pages.empty())
        throw std::runtime_error("no pages");
    std::vector<PageIds> ids;
    // With 3 pages, the pages get IDs 1–4, 5–8 and 9–12, and next ends at 12, which becomes
    // MaxUnitID.
    int next = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        PageIds page;
        page.page = ++next;
        page.media = ++next;
        page.layer = ++next;
        page.image = ++next;
        ids.push_back(page);
    }

    Archive zip(path);
    zip.Keep(OfdXml(), "OFD.xml");
    zip.Keep(DocumentXml(pages, ids, next), "Doc_0/Document.xml");
    zip.Keep(DocumentResXml(ids), "Doc_0/DocumentRes.xml");
    for (size_t i = 0; i < pages.size(); ++i) {
        zip.Keep(ContentXml(pages[i], ids[i]), "Doc_0/" + PagePath(i));
        zip.AddImage("Doc_0/Res/" + ImageName(i), document, i);
    }
    // Any exception before or during Close unwinds through the Archive destructor, which discards
    // the archive.
    zip.Close();
}

} // namespace suwell
