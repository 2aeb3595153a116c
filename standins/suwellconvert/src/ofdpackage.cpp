#include "ofdpackage.h"

#include "xmlwriter.h"

#include <zip.h>

#include <ctime>
#include <deque>
#include <random>
#include <stdexcept>

namespace suwell {

namespace {

struct PageIds
{
    int page, media, layer, image;
};

std::string Box(double width, double height)
{
    return "0 0 " + Number(width) + " " + Number(height);
}

std::string DocId()
{
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += hex[random() & 15];
    return id;
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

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

std::string PagePath(size_t index)
{
    return "Pages/Page_" + std::to_string(index) + "/Content.xml";
}

std::string ImageName(size_t index)
{
    return "Image_" + std::to_string(index) + ".jpg";
}

std::string DocumentXml(const std::vector<PageImage>& pages, const std::vector<PageIds>& ids, int maxId)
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

std::string ContentXml(const PageImage& page, const PageIds& ids)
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
    xml.Attribute("ResourceID", std::to_string(ids.media));
    xml.End();
    xml.End();
    xml.End();
    return xml.Finish();
}

class Archive
{
public:
    explicit Archive(const std::string& path)
    {
        int error = 0;
        m_zip = zip_open(path.c_str(), ZIP_TRUNCATE, &error);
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
    void Add(const std::string& name, const std::string& bytes, bool stored)
    {
        zip_source_t* source = zip_source_buffer(m_zip, bytes.data(), bytes.size(), 0);
        if (!source)
            throw std::runtime_error("cannot add to the archive");
        const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add to the archive");
        }
        if (stored && zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
            throw std::runtime_error("cannot add to the archive");
    }
    void Keep(std::string bytes, const std::string& name)
    {
        m_kept.push_back(std::move(bytes));
        Add(name, m_kept.back(), false);
    }
    void Close()
    {
        if (zip_close(m_zip) < 0)
            throw std::runtime_error("cannot write the archive");
        m_zip = nullptr;
    }

private:
    zip_t* m_zip = nullptr;
    std::deque<std::string> m_kept; // deque: elements never move
};

} // namespace

void WriteOfdPackage(const std::string& path, const std::vector<PageImage>& pages)
{
    if (pages.empty())
        throw std::runtime_error("no pages");
    std::vector<PageIds> ids;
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
        // JPEG does not shrink further; storing it keeps the export fast.
        zip.Add("Doc_0/Res/" + ImageName(i), pages[i].jpeg, true);
    }
    zip.Close();
}

} // namespace suwell
