/*
 * Opens an OFD package (a zip archive) with libzip, parses its XML parts with libxml2 and checks
 * their structure, filling OfdDocument with each page's box and JPEG bytes. ReadOfd builds a
 * Reader, whose Read parses OFD.xml, follows DocRoot to the Document part, reads every resource
 * part to map MultiMedia IDs to image paths, then reads each page. Resources are read before pages
 * because ReadPage looks up its ResourceID in that map. IDs from media, pages, layers and images
 * share one set, so a repeat anywhere fails, and all must be at most MaxUnitID. Every problem is
 * thrown, and ReadOfd returns the exception's message, or an empty string when the document is
 * sound.
 */
#include "ofdreader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ofdtest {

namespace {

// Compared to each element's namespace href with strcmp, so only this exact URI passes; the prefix
// an element uses does not matter.
constexpr const char* kNamespace = "http://www.ofdspec.org/2016";

// The message of each Fault is what ReadOfd hands back to the caller.
struct Fault : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back to it.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct DocFreer
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

class Package
{
public:
    explicit Package(const std::string& path)
    {
        int error = 0;
        // ZIP_CHECKCONS asks libzip for extra consistency checks when opening; error receives
        // libzip's code when opening fails.
        m_zip.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
        if (!m_zip)
            throw Fault("not a zip archive (libzip error " + std::to_string(error) + ")");
    }

    std::string Read(const std::string& name)
    {
        zip_stat_t st;
        // The uncompressed size from zip_stat sizes the buffer that zip_fread fills.
        if (zip_stat(m_zip.get(), name.c_str(), 0, &st) != 0)
            throw Fault("missing part " + name);
        zip_file_t* file = zip_fopen(m_zip.get(), name.c_str(), 0);
        if (!file)
            throw Fault("cannot open part " + name);
        std::string bytes(st.size, '\0');
        const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        // A short read fails the part, so a damaged entry never gives partial bytes.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
            throw Fault("cannot read part " + name);
        return bytes;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

using XmlDoc = std::unique_ptr<xmlDoc, DocFreer>;

std::string Name(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

void CheckOfdElement(const xmlNode* node, const char* name, const std::string& where)
{
    // node->name is the local name, so the name and the namespace are checked separately.
    if (!node || node->type != XML_ELEMENT_NODE || Name(node) != name)
        throw Fault(where + ": expected element " + name);
    if (!node->ns || std::strcmp(reinterpret_cast<const char*>(node->ns->href), kNamespace) != 0)
        throw Fault(where + ": element " + name + " is not in the OFD namespace");
}

XmlDoc Parse(Package& package, const std::string& part, const char* root)
{
    const std::string bytes = package.Read(part);
    // XML_PARSE_NONET keeps the parser off the network; XML_PARSE_NOBLANKS drops whitespace-only
    // text nodes between elements.
    XmlDoc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), part.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    if (!doc)
        throw Fault(part + ": not well-formed XML");
    CheckOfdElement(xmlDocGetRootElement(doc.get()), root, part);
    return doc;
}

// Only direct children in document order, non-elements skipped; the namespace is checked later, by
// Child.
std::vector<xmlNode*> Children(const xmlNode* parent, const char* name)
{
    std::vector<xmlNode*> out;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && Name(child) == name)
            out.push_back(child);
    }
    return out;
}

xmlNode* Child(const xmlNode* parent, const char* name, const std::string& where)
{
    std::vector<xmlNode*> found = Children(parent, name);
    // Both none and several fail, e.g. two DocInfo elements inside DocBody.
    if (found.size() != 1)
        throw Fault(where + ": expected one " + name + " in " + Name(parent) + ", found " +
                    std::to_string(found.size()));
    CheckOfdElement(found[0], name, where);
    return found[0];
}

std::string Text(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    // xmlNodeGetContent joins the text of all descendants; a null result becomes an empty string.
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::string Attr(const xmlNode* node, const char* name, const std::string& where)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        throw Fault(where + ": " + Name(node) + " has no " + name);
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// The whole text must be a positive int: "12" gives 12, "12a" stops with used 2 and fails, "0" and
// "-3" fail, and an out-of-range value throws inside stoi, which sets used to 0 so it fails too.
int Id(const std::string& text, const std::string& where)
{
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value <= 0)
        throw Fault(where + ": bad id \"" + text + "\"");
    return value;
}

std::vector<double> Numbers(const std::string& text, size_t count, const std::string& where)
{
    std::istringstream in(text);
    // The classic locale makes "210.5" parse with a dot whatever the process locale is.
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double value;
    while (in >> value)
        values.push_back(value);
    // Extraction must stop at the end of the text, so "0 0 210 x" fails on the trailing word, and
    // the count must match exactly.
    if (!in.eof() || values.size() != count)
        throw Fault(where + ": expected " + std::to_string(count) + " numbers, got \"" + text + "\"");
    return values;
}

// A location inside the package: absolute from the root when it starts with
// '/', else relative to the folder of the part that names it.
std::string Resolve(const std::string& folder, const std::string& loc)
{
    if (loc.empty())
        throw Fault("empty location");
    // With folder "Doc_0/", "/Doc_0/Res.xml" and "Res.xml" both become "Doc_0/Res.xml"; any ".."
    // in the result is rejected, even inside a file name.
    std::string path = loc[0] == '/' ? loc.substr(1) : folder + loc;
    if (path.find("..") != std::string::npos)
        throw Fault("location leaves the package: " + loc);
    return path;
}

std::string FolderOf(const std::string& part)
{
    // "Doc_0/Pages/Page_0/Content.xml" gives "Doc_0/Pages/Page_0/"; a part with no slash gives the
    // package root, "".
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

bool Near(double a, double b)
{
    // An absolute tolerance in the document's own units, millimetres for the boxes.
    return std::fabs(a - b) <= 0.001;
}

class Reader
{
public:
    explicit Reader(const std::string& path) : m_package(path) {}

    void Read(OfdDocument& out)
    {
        XmlDoc ofd = Parse(m_package, "OFD.xml", "OFD");
        xmlNode* body = Child(xmlDocGetRootElement(ofd.get()), "DocBody", "OFD.xml");
        xmlNode* info = Child(body, "DocInfo", "OFD.xml");
        if (Text(Child(info, "DocID", "OFD.xml")).empty())
            throw Fault("OFD.xml: empty DocID");
        // OFD.xml lies at the package root, so DocRoot is resolved against an empty folder.
        const std::string docPart = Resolve("", Text(Child(body, "DocRoot", "OFD.xml")));
        ReadDocument(docPart, out);
    }

private:
    void UseId(int id, const std::string& where)
    {
        if (!m_ids.insert(id).second)
            throw Fault(where + ": id " + std::to_string(id) + " used twice");
    }

    void ReadDocument(const std::string& part, OfdDocument& out)
    {
        const std::string folder = FolderOf(part);
        XmlDoc doc = Parse(m_package, part, "Document");
        xmlNode* root = xmlDocGetRootElement(doc.get());
        xmlNode* common = Child(root, "CommonData", part);
        // MaxUnitID is compared against the collected IDs only after every page has been read.
        out.maxUnitId = Id(Text(Child(common, "MaxUnitID", part)), part);
        const std::vector<double> area =
            Numbers(Text(Child(Child(common, "PageArea", part), "PhysicalBox", part)), 4, part);
        // DocumentRes parts come first, then PublicRes; each resolves against the Document part's
        // folder, and at least one must exist.
        std::vector<xmlNode*> resources = Children(common, "DocumentRes");
        for (xmlNode* pub : Children(common, "PublicRes"))
            resources.push_back(pub);
        if (resources.empty())
            throw Fault(part + ": no DocumentRes or PublicRes");
        for (xmlNode* res : resources)
            ReadResources(Resolve(folder, Text(res)));

        std::vector<xmlNode*> pages = Children(Child(root, "Pages", part), "Page");
        if (pages.empty())
            throw Fault(part + ": no pages");
        for (xmlNode* page : pages) {
            UseId(Id(Attr(page, "ID", part), part), part);
            out.pages.push_back(ReadPage(Resolve(folder, Attr(page, "BaseLoc", part)), area));
        }
        // Runs once, after resources and pages, so it covers every ID that UseId recorded.
        for (int id : m_ids) {
            if (id > out.maxUnitId)
                throw Fault(part + ": id " + std::to_string(id) + " above MaxUnitID");
        }
    }

    void ReadResources(const std::string& part)
    {
        XmlDoc doc = Parse(m_package, part, "Res");
        xmlNode* root = xmlDocGetRootElement(doc.get());
        std::string base = FolderOf(part);
        // BaseLoc moves MediaFile paths: for part "Doc_0/DocumentRes.xml" with BaseLoc "Res",
        // media resolve under "Doc_0/Res/".
        if (xmlHasProp(root, reinterpret_cast<const xmlChar*>("BaseLoc")))
            base = Resolve(base, Attr(root, "BaseLoc", part)) + "/";
        for (xmlNode* medias : Children(root, "MultiMedias")) {
            for (xmlNode* media : Children(medias, "MultiMedia")) {
                const int id = Id(Attr(media, "ID", part), part);
                UseId(id, part);
                if (Attr(media, "Type", part) != "Image")
                    throw Fault(part + ": MultiMedia of type " + Attr(media, "Type", part));
                if (Attr(media, "Format", part) != "JPEG")
                    throw Fault(part + ": MultiMedia of format " + Attr(media, "Format", part));
                // A second MultiMedia with the same ID cannot replace this entry, since UseId has
                // already thrown for it.
                m_media[id] = Resolve(base, Text(Child(media, "MediaFile", part)));
            }
        }
    }

    OfdPage ReadPage(const std::string& part, const std::vector<double>& area)
    {
        XmlDoc doc = Parse(m_package, part, "Page");
        xmlNode* root = xmlDocGetRootElement(doc.get());
        // A page's own Area takes the place of the document's PageArea.
        std::vector<double> box = area;
        if (!Children(root, "Area").empty())
            box = Numbers(Text(Child(Child(root, "Area", part), "PhysicalBox", part)), 4, part);
        // The box is x, y, width, height: the origin must be 0 0 and both sizes positive.
        if (!Near(box[0], 0) || !Near(box[1], 0) || box[2] <= 0 || box[3] <= 0)
            throw Fault(part + ": page box does not start at 0 0 or is empty");

        xmlNode* layer = Child(Child(root, "Content", part), "Layer", part);
        UseId(Id(Attr(layer, "ID", part), part), part);
        xmlNode* image = Child(layer, "ImageObject", part);
        // xmlChildElementCount counts every element child, so any element besides the one
        // ImageObject fails the layer.
        if (xmlChildElementCount(layer) != 1)
            throw Fault(part + ": the layer holds more than its image");
        UseId(Id(Attr(image, "ID", part), part), part);
        const std::vector<double> boundary = Numbers(Attr(image, "Boundary", part), 4, part);
        const std::vector<double> ctm = Numbers(Attr(image, "CTM", part), 6, part);
        for (size_t i = 0; i < 4; ++i) {
            if (!Near(boundary[i], box[i]))
                throw Fault(part + ": image boundary does not fill the page");
        }
        // The CTM must scale the unit image to the page: a 210 by 297 box needs CTM "210 0 0 297 0
        // 0".
        const double fill[6] = {box[2], 0, 0, box[3], 0, 0};
        for (size_t i = 0; i < 6; ++i) {
            if (!Near(ctm[i], fill[i]))
                throw Fault(part + ": image CTM does not scale the image over the page");
        }
        const int resource = Id(Attr(image, "ResourceID", part), part);
        auto media = m_media.find(resource);
        if (media == m_media.end())
            throw Fault(part + ": ResourceID " + std::to_string(resource) + " names no image");

        OfdPage page;
        page.widthMm = box[2];
        page.heightMm = box[3];
        page.imagePath = media->second;
        page.image = m_package.Read(media->second);
        const auto* bytes = reinterpret_cast<const unsigned char*>(page.image.data());
        const size_t n = page.image.size();
        // Only the start-of-image and end-of-image markers are checked, so a JPEG cut before its
        // end marker fails here.
        if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[n - 2] != 0xFF || bytes[n - 1] != 0xD9)
            throw Fault(media->second + ": not a complete JPEG stream");
        return page;
    }

    Package m_package;
    std::set<int> m_ids;
    std::map<int, std::string> m_media;
};

} // namespace

std::string ReadOfd(const std::string& path, OfdDocument& doc)
{
    // The document is reset first; if reading faults, doc may keep the pages read before the
    // fault.
    doc = OfdDocument();
    try {
        // The Package constructor runs inside the try, so an archive that cannot be opened is
        // reported the same way.
        Reader(path).Read(doc);
        return std::string();
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace ofdtest
