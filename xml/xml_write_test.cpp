/*
 * Tests the streaming writer and the tree writer by writing files into a per-test temporary folder
 * and comparing what is read back with exact expected text. The cases cover formatted output with
 * CR LF and indentation, the unformatted invoice envelope, erasing at End, refusal for a missing
 * folder, ending through the destructor, the value masks, and saving a tree loaded by the reader.
 */
#include "xml/xml_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"
#include "xbase/date.h"
#include "xml/xml_masks.h"
#include "xml/xml_read_document.h"
#include "xml/xml_write_document.h"

namespace {

namespace fs = std::filesystem;
using renova::CMascarasXML;
using renova::CXMLWrite;
using xbase::Value;

// folder_ is bound to temp_'s path, so it must stay declared after temp_, because members are
// initialised in declaration order.
class XmlWriteTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return temp_.file(name); }
  static std::string read(const std::string& path) { return test_support::read_file(path); }
  test_support::TempFolder temp_{"xmlwrite"};
  const fs::path& folder_ = temp_.path();
};

TEST_F(XmlWriteTest, FormattedLinesIndentationAndValues) {
  // Formatted, without envelope; the style sheet name is written trimmed in the second line.
  auto w = CXMLWrite::New(file("a.xml"), "1.0", "ISO-8859-1", " estilo.xsl ", true, false);
  ASSERT_TRUE(w);
  // Forced with no value, this leaves Factura open, and the quote in the attribute value comes out
  // as &quot;.
  w->Open("Factura", {}, {{"Serie", "A\"1"}}, Value(), false, true);
  w->Open("Texto", {}, {}, Value::character("  a<b&c  "), true);  // trimmed, <>& removed
  w->Open("Vacio", {}, {}, Value::character(""), true);           // nothing written
  w->Open("Forzado", {}, {}, Value::character(""), true, true);
  w->Open("Importe", "number", {}, Value::number(12.5, 10, 2), true);
  w->Open("Fecha", {}, {}, Value::date(xbase::julian_from_ymd(2013, 4, 15)), true);
  w->Open("Pagado", {}, {}, Value::logical(true), true);
  // The closing tag takes only the tag's first word, so the attribute text is not repeated in
  // </cac:Party>.
  w->Open("cac:Party id=\"1\"", {}, {}, Value::character("x"), true);  // closed by its first word
  w->Open("Lineas", {}, {}, Value(), false, true);
  w->Open("Linea", {}, {}, Value::integer(3), true);
  ASSERT_TRUE(w->End());
  // Vacio is absent because its empty value was not forced, and Linea is one blank deeper because
  // Lineas is still open.
  EXPECT_EQ(read(file("a.xml")),
            "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"?>\r\n"
            "<?xml-stylesheet href=\"estilo.xsl\" Type=\"text/xsl\"?>\r\n"
            " <Factura Serie = \"A&quot;1\" >\r\n"
            "  <Texto>abc</Texto>\r\n"
            "  <Forzado></Forzado>\r\n"
            "  <Importe dt:dt= \"number\">12.50</Importe>\r\n"
            "  <Fecha>2013-04-15</Fecha>\r\n"
            "  <Pagado>true</Pagado>\r\n"
            "  <cac:Party id=\"1\">x</cac:Party>\r\n"
            "  <Lineas>\r\n"
            "   <Linea>3</Linea>\r\n"
            "  </Lineas>\r\n"
            " </Factura>\r\n");
}

TEST_F(XmlWriteTest, UnformattedWithInvoiceEnvelope) {
  auto w = CXMLWrite::New(file("ubl.xml"));
  ASSERT_TRUE(w);
  w->Open("cbc:ID", {}, {}, Value::character("F1"), true);
  EXPECT_TRUE(w->End());
  std::string text = read(file("ubl.xml"));
  // The first 53 characters are the declaration followed directly by "<Invoice ", with no line end
  // because the writer is unformatted.
  EXPECT_EQ(text.substr(0, 53), "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"?><Invoice ");
  EXPECT_NE(text.find("xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-1.0\""),
            std::string::npos);
  // The closing </Invoice> is added by End after the caller's last element.
  EXPECT_EQ(text.substr(text.size() - 30), "><cbc:ID>F1</cbc:ID></Invoice>");
}

TEST_F(XmlWriteTest, EndCanEraseAndMissingFoldersRefuseTheWriter) {
  {
    auto w = CXMLWrite::New(file("gone.xml"), "1.0", "ISO-8859-1", "", true, false);
    w->Open("A", {}, {}, Value::character("x"), true);
    // Erasing still answers true, but no file is left behind.
    EXPECT_TRUE(w->End(true));
  }
  EXPECT_FALSE(fs::exists(folder_ / "gone.xml"));
  // New answers null when the folder "none" does not exist.
  EXPECT_EQ(CXMLWrite::New(file("none/x.xml")), nullptr);
  {
    auto w = CXMLWrite::New(file("auto.xml"), "1.0", "ISO-8859-1", "", true, false);
    w->Open("A", {}, {}, Value(), false, true);
  }  // ended by its destructor: open elements closed, file written
  EXPECT_EQ(read(file("auto.xml")),
            "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"?>\r\n <A>\r\n </A>\r\n");
}

TEST(CMascarasXML, Masks) {
  EXPECT_EQ(CMascarasXML::cMasFecha(Value::date(xbase::julian_from_ymd(2024, 3, 5))), "2024-03-05");
  EXPECT_EQ(CMascarasXML::cMasFecha(Value::character("")), "--");
  EXPECT_EQ(CMascarasXML::cMasFecha(Value()), "--");
  // An empty date keeps the mask's dashes with blanks where the digits would be.
  EXPECT_EQ(CMascarasXML::cMasFecha(Value::date(xbase::kEmptyDate)), "    -  -  ");
  EXPECT_EQ(CMascarasXML::cMasFechaTime(Value::date(xbase::julian_from_ymd(2024, 3, 5))),
            "2024-03-05T00:00:00");
  // Only the digits survive: " +34 (91) 555-12.12 " becomes "34915551212".
  EXPECT_EQ(CMascarasXML::cMasTelefono(" +34 (91) 555-12.12 "), "34915551212");
}

TEST_F(XmlWriteTest, WriteDocumentSavesAReadTree) {
  std::ofstream(folder_ / "in.xml", std::ios::binary)
      << "<R A=\"1\"><C>a &amp; b</C><E/><D K=\"2\"><F>x</F></D></R>";
  renova::CXmlReadDocument reader;
  reader.LoadFile(file("in.xml"));
  renova::CXmlWriteDocument writer(reader.GetXmlDocument());
  // Save answers true in every case; only lWritten shows whether the file was written.
  EXPECT_TRUE(writer.Save(file("out.xml")));
  EXPECT_TRUE(writer.lWritten);
  // Read from a file without declaration: empty version and encoding. The kept entity loses its
  // "&" as every text value does.
  EXPECT_EQ(read(file("out.xml")),
            "<?xml version=\"\"  encoding=\"\"?>\r\n"
            " <R A = \"1\" >\r\n"
            "  <C>a amp; b</C>\r\n"
            "  <D K = \"2\" >\r\n"
            "   <F>x</F>\r\n"
            "  </D>\r\n"
            " </R>\r\n");
  // E has neither children nor a value, so it is left out of out.xml and appears only when forced.
  EXPECT_TRUE(writer.Save(file("forced.xml"), true));
  EXPECT_NE(read(file("forced.xml")).find("  <E></E>\r\n"), std::string::npos);
  // A null document makes Save write nothing and leave lWritten false.
  renova::CXmlWriteDocument none(nullptr);
  EXPECT_TRUE(none.Save(file("none.xml")));
  EXPECT_FALSE(none.lWritten);
  EXPECT_FALSE(fs::exists(folder_ / "none.xml"));
}

}  // namespace
