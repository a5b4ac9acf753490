// XML costs of a run: reading a table definition with many fields, walking its FIELD elements,
// the system's own reader on the same text, and writing a result document of many tables.
#include <benchmark/benchmark.h>

#include <string>

#include "xml/result_document.h"
#include "xml/xml_document.h"
#include "xml/xml_read_document.h"
#include "xml/xml_scan.h"

namespace {

// Each of the four VERSION elements gets fields / 4 FIELD elements, so 100 gives 25 per version
// and 100 in all. Each FIELD carries an escaped ampersand and each COMMAND an escaped less-than,
// so readers must decode entities.
std::string table_definition(int fields) {
  std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TABLE NAME=\"CLIENTES\">\n";
  for (int v = 1; v <= 4; ++v) {
    text +=
        "  <VERSION NAME=\"" + std::to_string(v) + ".0\" ORDER=\"" + std::to_string(v) + "\">\n";
    for (int f = 0; f < fields / 4; ++f)
      text += "    <FIELD POSITION=\"" + std::to_string(f + 1) + "\" NAME=\"CAMPO" +
              std::to_string(f) +
              "\" TYPE=\"C\" SIZE=\"30\" PRECISION=\"0\" DEFAULT=\"a&amp;b\"/>\n";
    text +=
        "    <COMMANDS><COMMAND TYPE=\"SQL\">UPDATE x SET a = 1 WHERE b &lt; 2</COMMAND>"
        "</COMMANDS>\n  </VERSION>\n";
  }
  return text + "</TABLE>\n";
}

void BM_ParseAndScanFields(benchmark::State& state) {
  std::string text = table_definition(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xml::Document doc = xml::Document::parse(text);
    xml::Scan scan(doc.document_element());
    std::size_t n = 0;
    // find starts at the first FIELD under the root and next continues from there; summing the
    // NAME lengths makes every match read an attribute.
    for (auto f = scan.find("FIELD"); f; f = scan.next()) n += f->attribute("NAME")->size();
    benchmark::DoNotOptimize(n);
  }
  // Bytes count the input text, so throughput compares directly with BM_OwnReader on the same
  // text.
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndScanFields)->Arg(100)->Arg(2000);

void BM_OwnReader(benchmark::State& state) {
  std::string text = table_definition(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    renova::CXmlReadDocument reader;
    reader.Load(text);
    benchmark::DoNotOptimize(reader.GetXmlDocument()->GetElement());
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}
BENCHMARK(BM_OwnReader)->Arg(100)->Arg(2000);

void BM_WriteResultDocument(benchmark::State& state) {
  // The document is built once, with one Company group of range(0) Table elements each holding a
  // Command, and only the serialization below is timed.
  renova::ResultDocument doc;
  doc.CreaXmlDocument();
  xml::NodePtr group = xml::Node::element("Company", {{"Code", "0001"}, {"PathDB", "C:\\E\\"}});
  doc.UpdateNode()->add_below(group);
  for (int i = 0; i < state.range(0); ++i) {
    xml::NodePtr t = xml::Node::element(
        "Table", {{"Name", "T" + std::to_string(i)}, {"Method", "1"}, {"Update", "Succeeded"}});
    t->add_below(xml::Node::element("Command", {{"Type", "SQL"}, {"Query", "UPDATE t SET a=1"}}));
    group->add_below(t);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.document()->to_text();
    // The summed text sizes become the bytes processed.
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<long long>(bytes));
}
BENCHMARK(BM_WriteResultDocument)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
