// One XML file of the OFD package, written with libxml2's text writer.
#pragma once

#include <libxml/xmlwriter.h>

#include <string>

namespace suwell {

class XmlFile
{
public:
    // Starts the document with its root element in the OFD namespace.
    explicit XmlFile(const char* root);
    ~XmlFile();
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    void Start(const char* name);
    void End();
    void Attribute(const char* name, const std::string& value);
    void Element(const char* name, const std::string& text);
    // Ends the document and answers its bytes.
    std::string Finish();

private:
    void Check(int rc);

    xmlBufferPtr m_buffer = nullptr;
    xmlTextWriterPtr m_writer = nullptr;
};

// "12.5" for 12.5: fixed notation, no locale, no trailing zeros.
std::string Number(double value);

} // namespace suwell
