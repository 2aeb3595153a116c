/*
 * Builds one XML document in a memory buffer through libxml2's text writer. Every element carries
 * the ofd prefix, and its namespace is declared once, on the root. Every writer call passes
 * through Check, so any libxml2 failure becomes std::runtime_error. Finish must come last, because
 * it ends the document and flushes before the buffer is read.
 */
#include "xmlwriter.h"

#include <charconv>
#include <stdexcept>

namespace suwell {

namespace {
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}
constexpr const char* kPrefix = "ofd";
constexpr const char* kNamespace = "http://www.ofdspec.org/2016";
} // namespace

XmlFile::XmlFile(const char* root)
{
    m_buffer = xmlBufferCreate();
    if (m_buffer)
        m_writer = xmlNewTextWriterMemory(m_buffer, 0);
    // When the buffer cannot be made, no writer is tried. Because the destructor does not run for
    // a constructor that throws, the buffer is freed here.
    if (!m_writer) {
        if (m_buffer)
            xmlBufferFree(m_buffer);
        throw std::runtime_error("cannot start an XML file");
    }
    Check(xmlTextWriterStartDocument(m_writer, nullptr, "UTF-8", nullptr));
    Check(xmlTextWriterStartElementNS(m_writer, X(kPrefix), X(root), X(kNamespace)));
}

XmlFile::~XmlFile()
{
    xmlFreeTextWriter(m_writer);
    xmlBufferFree(m_buffer);
}

void XmlFile::Check(int rc)
{
    if (rc < 0)
        throw std::runtime_error("cannot write an XML file");
}

void XmlFile::Start(const char* name)
{
    Check(xmlTextWriterStartElementNS(m_writer, X(kPrefix), X(name), nullptr));
}

void XmlFile::End()
{
    Check(xmlTextWriterEndElement(m_writer));
}

void XmlFile::Attribute(const char* name, const std::string& value)
{
    Check(xmlTextWriterWriteAttribute(m_writer, X(name), X(value.c_str())));
}

void XmlFile::Element(const char* name, const std::string& text)
{
    Check(xmlTextWriterWriteElementNS(m_writer, X(kPrefix), X(name), nullptr, X(text.c_str())));
}

std::string XmlFile::Finish()
{
    Check(xmlTextWriterEndDocument(m_writer));
    Check(xmlTextWriterFlush(m_writer));
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(m_buffer)),
                       static_cast<size_t>(xmlBufferLength(m_buffer)));
}

std::string Number(double value)
{
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (ec != std::errc())
        throw std::runtime_error("number out of range");
    std::string out(text, end);
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    if (out == "-0")
        out = "0";
    return out;
}

} // namespace suwell
