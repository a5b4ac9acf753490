/*
 * Builds the result documents of a run, decides whether to write them, and writes them. A
 * ResultDocument holds an optional document and its Update element: CreaXmlDocument fills both,
 * Write serializes through write_file_text, and Drop empties both. Each Serialize function writes
 * only when its rule holds. The controller variant then always drops its document, while the set
 * variant keeps it. AppendErrorIndex takes an element from another result file and places it below
 * a node.
 */
#include "xml/result_document.h"

#include "paths/path_util.h"
#include "paths/text_trim.h"
#include "platform/os_error.h"
#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/date_text.h"
#include "xbase/settings.h"
#include "xml/file_text.h"

namespace renova {

std::string CompanyResultFile(std::string_view code) {
  std::string name = "update_company_";
  name += code;
  name += ".xml";
  return name;
}

void ResultDocument::CreaXmlDocument() {
  oXmlDocument.emplace(std::string(kResultDeclaration));
  oUpdateNode = xml::Node::element(std::string(xe::kUpdate));
  oUpdateNode->set_attribute(std::string(xa::kDate),
                             xbase::dtoc(xbase::stod(xbase::settings().workingDate)));
  oXmlDocument->root()->add_below(oUpdateNode);
}

void ResultDocument::Drop() {
  oXmlDocument.reset();
  oUpdateNode.reset();
}

bool ResultDocument::Write(std::string_view folder, std::string_view file_name) const {
  if (!oXmlDocument) return false;
  return xml::write_file_text(COMBINEPATH(folder, file_name), oXmlDocument->to_text()) ==
         platform::kOsOk;
}

bool ControllerMustSerialize(bool has_incidents, bool trace_on) {
  return has_incidents || trace_on;
}

bool SetMustSerialize(bool trace_on, const xml::Node* group_node, bool incident_list_exists,
                      bool has_incidents) {
  if (trace_on) return true;
  // Outside trace mode all three must hold, and a null group node returns false before it is
  // dereferenced.
  if (group_node == nullptr || !incident_list_exists || !has_incidents) return false;
  std::optional<std::string> outcome = group_node->attribute(xa::kUpdate);
  if (!outcome) return false;  // no outcome yet: nothing says the set failed
  // The comparison is the runtime's non-exact one: the left side only has to begin with "ERROR".
  return xbase::eswin::upper(internal::alltrim(*outcome)).starts_with("ERROR");
}

bool SerializeControllerDocument(ResultDocument& doc, std::string_view result_folder,
                                 std::string_view file_name, bool has_incidents, bool trace_on) {
  // && short-circuits, so Write is skipped when the rule fails, while Drop runs either way.
  bool written =
      ControllerMustSerialize(has_incidents, trace_on) && doc.Write(result_folder, file_name);
  doc.Drop();
  return written;
}

bool SerializeSetDocument(const ResultDocument& doc, const xml::Node* group_node,
                          std::string_view result_folder, std::string_view file_name, bool trace_on,
                          bool incident_list_exists, bool has_incidents) {
  return SetMustSerialize(trace_on, group_node, incident_list_exists, has_incidents) &&
         doc.Write(result_folder, file_name);
}

TTimeElapsed::TimeSetter TimeAttributeSetter(xml::NodePtr node) {
  if (!node) return {};
  // The lambda holds its own copy of the node handle. A null node gives an empty setter instead of
  // one that writes nowhere.
  return [node](const std::string& hhmmss) { node->set_attribute(std::string(xa::kTime), hhmmss); };
}

bool AppendErrorIndex(xml::Node& below, std::string_view result_file) {
  std::string text;
  if (xml::read_file_text(result_file, text) != platform::kOsOk) return false;
  // Decoded, since the element is written again with escaping: "&amp;" must not become
  // "&amp;amp;".
  xml::Document result = xml::Document::parse(text, xml::Entities::kDecode);
  // Only the first ERRORINDEX element of the file is taken.
  xml::NodePtr error_index = result.find_first(xe::kErrorIndex);
  if (!error_index) return false;
  below.add_below(error_index);
  return true;
}

}  // namespace renova
