// The result documents of a run: the declaration and `Update` element every one starts with, the
// element and attribute vocabulary, the file names, the rules that decide when the controller's and
// a table set's document is written, the writing itself, and the copy of an index rebuild's
// `ERRORINDEX` element into a document. The owners (controllers, table sets) keep the documents;
// this module keeps no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/time_elapsed.h"
#include "xml/xml_document.h"

namespace renova {

// Every result document starts with this text (two blanks before "encoding").
inline constexpr std::string_view kResultDeclaration =
    "<?xml version='1.0'  encoding='ISO-8859-1'?>";

// File names in the result folder.
inline constexpr std::string_view kUpdateFile = "update.xml";
inline constexpr std::string_view kCommonFile = "update_common.xml";
inline constexpr std::string_view kMastersFile = "update_masters.xml";
inline constexpr std::string_view kReportsFile = "update_Reports.xml";
// "update_company_" + code + ".xml", the code as the caller holds it.
std::string CompanyResultFile(std::string_view code);

// Element names.
namespace xe {
inline constexpr std::string_view kUpdate = "Update";
inline constexpr std::string_view kCommon = "Common";
inline constexpr std::string_view kCompany = "Company";
inline constexpr std::string_view kMaster = "Master";
inline constexpr std::string_view kTable = "Table";
inline constexpr std::string_view kCommand = "Command";
inline constexpr std::string_view kReport = "Report";
inline constexpr std::string_view kErrorIndex = "ERRORINDEX";
}  // namespace xe

// Attribute names.
namespace xa {
inline constexpr std::string_view kDate = "Date";
inline constexpr std::string_view kErrorLower = "error";  // on `Update`: the company table failed
inline constexpr std::string_view kUpdate = "Update";
inline constexpr std::string_view kIndexed = "Indexed";
inline constexpr std::string_view kPathDB = "PathDB";
inline constexpr std::string_view kTargetPathDB = "TargetPathDB";
inline constexpr std::string_view kSourcePathDB = "SourcePathDB";
inline constexpr std::string_view kCode = "Code";
inline constexpr std::string_view kError = "Error";
inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kMethod = "Method";
inline constexpr std::string_view kFromVersion = "FromVersion";
inline constexpr std::string_view kRename = "Rename";
inline constexpr std::string_view kTime = "Time";
inline constexpr std::string_view kReindexed = "Reindexed";
inline constexpr std::string_view kType = "Type";
inline constexpr std::string_view kProvider = "Provider";
inline constexpr std::string_view kQuery = "Query";
inline constexpr std::string_view kWarning = "Warning";
inline constexpr std::string_view kRestore = "Restore";
}  // namespace xa

// Attribute values.
namespace xv {
inline constexpr std::string_view kSucceeded = "Succeeded";
inline constexpr std::string_view kNoChanges = "No Changes";
inline constexpr std::string_view kError = "Error";
inline constexpr std::string_view kMenuUpdated = "Update";
inline constexpr std::string_view kSql = "SQL";
inline constexpr std::string_view kYes = "YES";
inline constexpr std::string_view kNo = "NO";
}  // namespace xv

// A result document and its `Update` element, as a controller or a table set keeps them.
class ResultDocument {
 public:
  // Starts a new document (dropping any previous one): the declaration, and the element `Update`
  // with `Date` (the working date in the application's date format) below the document's root.
  void CreaXmlDocument();
  // Drops the document; the owner's node handles stay valid but belong to no document.
  void Drop();

  bool exists() const { return oXmlDocument.has_value(); }
  xml::Document* document() { return oXmlDocument ? &*oXmlDocument : nullptr; }
  const xml::Document* document() const { return oXmlDocument ? &*oXmlDocument : nullptr; }
  // The `Update` element (null without a document).
  const xml::NodePtr& UpdateNode() const { return oUpdateNode; }

  // Writes the whole document to COMBINEPATH(folder, file name), replacing the file's content.
  // False when there is no document or the file could not be written: callers go on, since the
  // run's outcome is in the incident list as well.
  bool Write(std::string_view folder, std::string_view file_name) const;

 private:
  std::optional<xml::Document> oXmlDocument;
  xml::NodePtr oUpdateNode;
};

// The controller writes its document when the run has incidents or trace mode is on.
bool ControllerMustSerialize(bool has_incidents, bool trace_on);

// A table set writes its document in trace mode, or when its group node exists, the incident list
// exists and has incidents, and the group's `Update`, trimmed and in upper case, is "ERROR".
bool SetMustSerialize(bool trace_on, const xml::Node* group_node, bool incident_list_exists,
                      bool has_incidents);

// Serialize of a controller: writes under its rule, then drops the document (a later failure
// starts a new one). Answers whether the file was written.
bool SerializeControllerDocument(ResultDocument& doc, std::string_view result_folder,
                                 std::string_view file_name, bool has_incidents, bool trace_on);

// Serialize of a table set: writes under its rule and keeps the document, so that a later call
// writes the grown document over the earlier file. Answers whether the file was written.
bool SerializeSetDocument(const ResultDocument& doc, const xml::Node* group_node,
                          std::string_view result_folder, std::string_view file_name, bool trace_on,
                          bool incident_list_exists, bool has_incidents);

// The setter a table's timing meter writes its measure with: the node's `Time` attribute.
TTimeElapsed::TimeSetter TimeAttributeSetter(xml::NodePtr node);

// Reads an index rebuild's result file and appends its `ERRORINDEX` element, with its subtree,
// below the node. False when the file cannot be read or holds no such element.
bool AppendErrorIndex(xml::Node& below, std::string_view result_file);

}  // namespace renova
