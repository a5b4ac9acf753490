/*
 * Tests the result-document module against real files. SetUp fixes the working date and date
 * format so the Date attribute is predictable, and each test works in its own temporary folder,
 * building documents with the add helper. Written files are compared byte for byte with reference
 * files under xml/testdata, and both write rules are checked as truth tables. Further tests cover
 * runs that write nothing, files that shrink, targets that cannot be written, and result files
 * without a usable ERRORINDEX.
 */
#include "xml/result_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"
#include "xbase/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace renova;

using test_support::read_file;

// Reference files are read from the source tree through RENOVA_SOURCE_DIR, not from the build
// folder.
std::string testdata(const std::string& name) {
  return std::string(RENOVA_SOURCE_DIR) + "/xml/testdata/" + name;
}

class ResultDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xbase::settings().workingDate = "20130415";
    xbase::settings().dateFormat = "dd-mm-yy";
  }

  // Creates the element, sets the attributes in the order given and appends it below parent. It
  // returns the new node so tests can nest further elements below it.
  xml::NodePtr add(const xml::NodePtr& parent, std::string_view name,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> attrs) {
    xml::NodePtr node = xml::Node::element(std::string(name));
    for (const auto& [n, v] : attrs) node->set_attribute(std::string(n), std::string(v));
    parent->add_below(node);
    return node;
  }

  test_support::TempFolder temp_{"result_doc"};
  // A reference into temp_, which is declared first so it exists before this binds to its path.
  const fs::path& folder_ = temp_.path();
};

TEST_F(ResultDocumentTest, CompanySetDocumentIsWrittenByteForByte) {
  ResultDocument doc;
  doc.CreaXmlDocument();
  // Attributes set in an order other than the written one.
  xml::NodePtr group = add(doc.UpdateNode(), xe::kCompany,
                           {{xa::kUpdate, xv::kSucceeded},
                            {xa::kPathDB, "C:\\App\\EMP\\EMP0001\\"},
                            {xa::kCode, "0001"}});
  xml::NodePtr clientes = add(group, xe::kTable, {{xa::kName, "CLIENTES"}, {xa::kMethod, "1"}});
  xml::NodePtr proveed = add(group, xe::kTable, {{xa::kName, "PROVEED"}, {xa::kMethod, "2"}});
  add(group, xe::kTable, {{xa::kName, "VACIA"}, {xa::kMethod, "1"}, {xa::kUpdate, xv::kNoChanges}});
  clientes->set_attribute("FromVersion", "2.1");
  clientes->set_attribute("Rename", "C:\\App\\EXE\\Actualizaciones\\20130415_0932\\CLIENTES.dbf");
  // The query mixes <, &, double quotes and a Latin-1 byte, so the reference file checks both
  // escaping and the ISO-8859-1 encoding.
  add(clientes, xe::kCommand,
      {{xa::kType, xv::kSql},
       {xa::kProvider, "DBF"},
       {xa::kQuery, "UPDATE clientes SET nota = 'a<b & \"c\" acci\xf3n' WHERE x > 1"}});
  add(clientes, xe::kCommand,
      {{xa::kType, xv::kSql},
       {xa::kProvider, "DBF"},
       {xa::kQuery, "DELETE FROM clientes"},
       {xa::kError, "Error DBFCDX/1012  Corrupci\xf3n"}});
  clientes->set_attribute("Update", "Succeeded");
  platform::LocalTime now{2013, 4, 15, 9, 32, 0};
  // The clock reads now by reference, so changing minute and second between Start and End sets the
  // span: 9:32:00 to 9:33:15.
  TTimeElapsed meter(TimeAttributeSetter(clientes), [&now] { return now; });
  meter.Start();
  now.minute = 33;
  now.second = 15;
  meter.End("CLIENTES");  // 75 seconds
  proveed->set_attribute("Update", "Error");
  proveed->set_attribute("Reindexed", "Error");
  ASSERT_TRUE(AppendErrorIndex(*proveed, testdata("ResIndexPROVEED.xml")));
  group->set_attribute("Update", "Error");

  // Trace is on with no incident list, so only the trace branch of SetMustSerialize makes this
  // write.
  ASSERT_TRUE(SerializeSetDocument(doc, group.get(), folder_.string(), CompanyResultFile("0001"),
                                   true, false, false));
  EXPECT_EQ(read_file(folder_ / "update_company_0001.xml"),
            read_file(testdata("result_company.xml")));
  EXPECT_TRUE(doc.exists());  // a set keeps its document
}

TEST_F(ResultDocumentTest, ControllerAndReportDocumentsAreWrittenByteForByte) {
  ResultDocument controller;
  controller.CreaXmlDocument();
  controller.UpdateNode()->set_attribute(
      "error", "No se pudo abrir la tabla empresa.dbf en C:\\App\\Datos\\");
  // Incidents true and trace false: the controller writes because of its incidents alone.
  ASSERT_TRUE(SerializeControllerDocument(controller, folder_.string(), kUpdateFile, true, false));
  EXPECT_FALSE(controller.exists());  // the controller drops its document once written
  EXPECT_EQ(read_file(folder_ / "update.xml"), read_file(testdata("result_controller_error.xml")));

  ResultDocument reports;
  reports.CreaXmlDocument();
  xml::NodePtr update = reports.UpdateNode();  // the report set has no group element
  add(update, xe::kTable,
      {{xa::kName, "INFORMES"}, {xa::kMethod, "1"}, {xa::kUpdate, "Succeeded"}});
  add(update, xe::kReport, {{xa::kName, "BALANCE"}, {xa::kRestore, xv::kYes}});
  add(update, xe::kReport,
      {{xa::kName, "DIARIO"}, {xa::kRestore, "Error"}, {xa::kError, "Tabla DInfo3 no encontrada"}});
  update->set_attribute("Update", "Error");
  // With trace off, the write depends on the list existing, having incidents, and the element's
  // Update starting with ERROR; all three hold here.
  ASSERT_TRUE(SerializeSetDocument(reports, update.get(), folder_.string(), kReportsFile, false,
                                   true, true));
  EXPECT_EQ(read_file(folder_ / "update_Reports.xml"), read_file(testdata("result_reports.xml")));
}

TEST_F(ResultDocumentTest, WriteRules) {
  struct ControllerCase {
    bool incidents, trace, written;
  } controller_cases[] = {
      {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const auto& c : controller_cases)
    EXPECT_EQ(ControllerMustSerialize(c.incidents, c.trace), c.written);

  // Fields in order: trace, group present, Update value (nullopt leaves it unset), list exists,
  // incidents, expected answer.
  struct SetCase {
    bool trace;
    bool group;
    std::optional<std::string> update;
    bool list, incidents;
    bool written;
  } set_cases[] = {
      {true, false, std::nullopt, false, false, true},  // trace writes whatever the state
      {false, true, "Error", true, true, true},
      {false, true, "  error ", true, true, true},  // trimmed, any case
      {false, true, "Succeeded", true, true, false},
      {false, true, std::nullopt, true, true, false},
      {false, false, "Error", true, true, false},
      {false, true, "Error", false, true, false},
      {false, true, "Error", true, false, false},
  };
  for (const auto& c : set_cases) {
    xml::NodePtr group = xml::Node::element("Common");
    // An unset Update makes attribute() return nothing, which takes the no-outcome branch.
    if (c.update) group->set_attribute("Update", *c.update);
    // The streamed values name the failing row when a case disagrees.
    EXPECT_EQ(SetMustSerialize(c.trace, c.group ? group.get() : nullptr, c.list, c.incidents),
              c.written)
        << c.trace << c.group << c.update.value_or("NIL") << c.list << c.incidents;
  }
}

TEST_F(ResultDocumentTest, SerializeWritesNothingOutsideItsRulesAndReplacesShrunkFiles) {
  ResultDocument controller;
  controller.CreaXmlDocument();
  EXPECT_FALSE(
      SerializeControllerDocument(controller, folder_.string(), kUpdateFile, false, false));
  EXPECT_FALSE(controller.exists());
  EXPECT_TRUE(fs::is_empty(folder_));  // a clean run without trace leaves no document

  ResultDocument set;
  set.CreaXmlDocument();
  xml::NodePtr group = add(set.UpdateNode(), xe::kMaster, {{xa::kPathDB, "M\\"}});
  // Fifty tables make the first file much larger than the second, so any bytes left over from the
  // first write would show in the comparison.
  for (int i = 0; i < 50; ++i) add(group, xe::kTable, {{xa::kName, "T" + std::to_string(i)}});
  group->set_attribute("Update", "Succeeded");
  ASSERT_TRUE(
      SerializeSetDocument(set, group.get(), folder_.string(), kMastersFile, true, true, false));
  while (!group->children().empty()) group->children().back()->unlink();
  group->set_attribute("Update", "Error");
  ASSERT_TRUE(
      SerializeSetDocument(set, group.get(), folder_.string(), kMastersFile, true, true, true));
  EXPECT_EQ(read_file(folder_ / "update_masters.xml"), set.document()->to_text());
  // A single file remaining shows that the temporary file used by write_file_text was deleted.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ResultDocumentTest, UnwritableTargetsAreSkippedQuietly) {
  ResultDocument doc;
  EXPECT_FALSE(doc.Write(folder_.string(), "x.xml"));  // no document yet
  doc.CreaXmlDocument();
  // A missing folder makes the write fail rather than being created.
  EXPECT_FALSE(doc.Write((folder_ / "missing").string(), "x.xml"));
  fs::create_directories(folder_ / "taken.xml");
  // A directory under the target name cannot be replaced, and the next check shows it survives.
  EXPECT_FALSE(doc.Write(folder_.string(), "taken.xml"));
  EXPECT_TRUE(fs::is_directory(folder_ / "taken.xml"));
  // A result folder given in Windows style is found without regard to case.
  fs::create_directories(folder_ / "Res");
  EXPECT_TRUE(doc.Write(folder_.string() + "\\RES\\", "Update.xml"));
  EXPECT_TRUE(fs::exists(folder_ / "Res" / "Update.xml"));
}

TEST_F(ResultDocumentTest, AppendErrorIndexNeedsAReadableFileWithTheElement) {
  xml::NodePtr table = xml::Node::element("Table");
  std::ofstream(folder_ / "other.xml") << "<OTHER/>";
  std::ofstream(folder_ / "broken.xml") << "<ERRORINDEX><ERROR></ERRORINDEX>";
  // A missing file, a file without ERRORINDEX and a file whose tags do not match each return
  // false.
  EXPECT_FALSE(AppendErrorIndex(*table, (folder_ / "none.xml").string()));
  EXPECT_FALSE(AppendErrorIndex(*table, (folder_ / "other.xml").string()));
  EXPECT_FALSE(AppendErrorIndex(*table, (folder_ / "broken.xml").string()));
  // No failed call leaves anything below the node.
  EXPECT_TRUE(table->children().empty());
}

}  // namespace
