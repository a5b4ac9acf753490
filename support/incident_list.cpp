#include "support/incident_list.h"

#include <chrono>
#include <memory>
#include <thread>

#include "paths/path_util.h"
#include "platform/filesystem.h"
#include "platform/os_error.h"
#include "support/incident_window.h"
#include "support/send_mail.h"
#include "xbase/date_text.h"
#include "xbase/error.h"
#include "xbase/number_format.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace renova {

namespace {

// Another process of the same run may hold the table for a moment (an append of its own, or a
// look at the list): opens and appends are tried this many times, half a second apart.
constexpr int kAttempts = 5;
constexpr auto kPause = std::chrono::milliseconds(500);

// Fields are found by name, so that a table someone rebuilt with other positions still works.
struct Fields {
  int type, subject, text;
  explicit Fields(const xbase::Table& t)
      : type(t.field_pos("NTYPE")),
        subject(t.field_pos("CINCIDEN")),
        text(t.field_pos("CREASON")) {}
};

bool is_text_field(const xbase::Table& t, int pos) {
  return pos > 0 && t.field_type(pos) == 'C';
}

bool held_by_another(const xbase::Error& e) {
  return e.osCode == platform::kOsSharingViolation || e.osCode == platform::kOsLockViolation;
}

// The network-error flag belongs to the caller's last open or append: recording an incident in
// between must not change what the caller is about to test.
class KeepNetworkFlag {
 public:
  KeepNetworkFlag() : saved_(xbase::settings().networkError) {}
  ~KeepNetworkFlag() { xbase::settings().networkError = saved_; }
  KeepNetworkFlag(const KeepNetworkFlag&) = delete;
  KeepNetworkFlag& operator=(const KeepNetworkFlag&) = delete;

 private:
  bool saved_;
};

std::unique_ptr<xbase::Table> open_shared(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    try {
      return xbase::Table::open(path, /*shared=*/true);
    } catch (const xbase::Error& e) {
      if (!held_by_another(e) || attempt == kAttempts) return nullptr;
    }
    std::this_thread::sleep_for(kPause);
  }
}

bool append_locked(xbase::Table& table) {
  for (int attempt = 1;; ++attempt) {
    if (table.append_blank()) return true;
    if (attempt == kAttempts) return false;
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace

std::string incident_text(const xbase::Value& value) {
  switch (value.type()) {
    case xbase::ValueType::Numeric:
      return xbase::str(value, 10);
    case xbase::ValueType::Date:
      return xbase::dtoc(value.as_date());
    case xbase::ValueType::Logical:
      return value.as_logical() ? "CIERTO" : "FALSO";
    case xbase::ValueType::Character:
    case xbase::ValueType::Memo:
      return std::string(value.str());
    case xbase::ValueType::Nil:
      break;
  }
  return {};
}

// ---- CListIncidencia ---------------------------------------------------------------------------

CListIncidencia::CListIncidencia() : aListBmp_{"BMPDISABLE", "BMPENABLE", "BMPUNCHECKED"} {}

void CListIncidencia::SetIncidencia(std::string_view subject, const xbase::Value& text, int type) {
  aIncidencias.push_back({type, std::string(subject), incident_text(text)});
  tieneIncidencias = true;
}

void CListIncidencia::SetIncidenciaArray(Incidencia incidencia) {
  aIncidencias.push_back(std::move(incidencia));
  tieneIncidencias = true;
}

void CListIncidencia::SetBmp(int type, std::string_view name) {
  if (type < TI_ERROR || type > TI_MENSAJE || name.empty()) return;
  aListBmp_[std::size_t(type - 1)] = std::string(name);
}

void CListIncidencia::End() {
  aIncidencias.clear();
  aIncidencias.shrink_to_fit();
  for (std::string& name : aListBmp_) name.clear();
}

std::vector<Incidencia> CListIncidencia::window_rows() {
  return aIncidencias;
}

std::optional<int> CListIncidencia::MostrarIncidencias(const MostrarOptions& options) {
  std::optional<IncidentWindow> window = BuildWindow(options);
  if (!window || !show_incident_window(*window)) return std::nullopt;
  return 2;
}

std::optional<IncidentWindow> CListIncidencia::BuildWindow(const MostrarOptions& options) {
  if (!TieneIncidencias()) return std::nullopt;
  IncidentWindow window;
  window.cTitle = options.cTitle;
  window.cHeading = options.cHeading;
  window.aHeaders = options.aHeaders;
  // Without the type column the first heading goes with it.
  if (!options.lShowType && !window.aHeaders.empty())
    window.aHeaders.erase(window.aHeaders.begin());
  for (Incidencia& row : window_rows()) {
    std::vector<std::string> cells;
    if (options.lShowType) cells.push_back(std::to_string(row.nType));
    cells.push_back(std::move(row.cSubject));
    cells.push_back(std::move(row.cText));
    window.aRows.push_back(std::move(cells));
  }
  return window;
}

// ---- CListIncidenciaActua ----------------------------------------------------------------------

CListIncidenciaActua::CListIncidenciaActua(std::string path) : cPathResultUpdate(std::move(path)) {}

const std::vector<xbase::FieldSpec>& CListIncidenciaActua::aDbStructFile() {
  static const std::vector<xbase::FieldSpec> structure = {
      {"NTYPE", 'N', 1, 0}, {"CINCIDEN", 'C', 100, 0}, {"CREASON", 'C', 100, 0}};
  return structure;
}

std::string CListIncidenciaActua::file_name() const {
  return COMBINEPATH(cPathResultUpdate, cFileName);
}

bool CListIncidenciaActua::TieneIncidencias() const {
  return platform::file_exists(file_name());
}

bool CListIncidenciaActua::CrearDBF() {
  const std::string path = file_name();
  if (platform::file_exists(path)) return true;
  // Made under a name of its own and renamed into place without replacing: a process that
  // created the table meanwhile keeps its table and its records, and no half-written table is
  // ever seen under the real name.
  std::string temp;
  if (platform::temp_file(cPathResultUpdate, "Inc", temp) != 0) return false;
  try {
    xbase::Table::create(temp, aDbStructFile());
  } catch (const xbase::Error&) {
    platform::delete_file(temp);
    return false;
  }
  int rc = platform::rename_no_replace(temp, path);
  if (rc != 0) platform::delete_file(temp);
  return rc == 0 || rc == platform::kOsAlreadyExists;
}

void CListIncidenciaActua::SetIncidencia(std::string_view subject, const xbase::Value& text,
                                         int type) {
  CListIncidencia::SetIncidencia(subject, text, type);
  const Incidencia& incidencia = aIncidencias.back();
  KeepNetworkFlag keep;
  if (!CrearDBF()) return;
  std::unique_ptr<xbase::Table> table = open_shared(file_name());
  if (!table) return;
  try {
    Fields f(*table);
    if (!append_locked(*table)) return;
    // A type that does not fit the one-digit field stays blank rather than storing asterisks.
    if (f.type > 0 && table->field_type(f.type) == 'N' && incidencia.nType >= 0 &&
        incidencia.nType <= 9)
      table->put_number(f.type, incidencia.nType);
    // Texts are cut at the fields' width.
    if (is_text_field(*table, f.subject)) table->put_text(f.subject, incidencia.cSubject);
    if (is_text_field(*table, f.text)) table->put_text(f.text, incidencia.cText);
    table->unlock();
    table->close();
  } catch (const xbase::Error&) {
    // A damaged or unwritable table: the incident stays in memory, as when it cannot be opened.
  }
}

std::string CListIncidenciaActua::AbrirDBF() {
  KeepNetworkFlag keep;
  for (int attempt = 1;; ++attempt) {
    try {
      return xbase::work_areas().open(file_name(), "", /*shared=*/true);
    } catch (const xbase::Error& e) {
      if (!held_by_another(e) || attempt == kAttempts) return "";
    }
    std::this_thread::sleep_for(kPause);
  }
}

std::string CListIncidenciaActua::GetDataSource() {
  return AbrirDBF();
}

std::vector<Incidencia> CListIncidenciaActua::window_rows() {
  std::vector<Incidencia> rows;
  xbase::WorkAreas& areas = xbase::work_areas();
  const std::string previous = areas.current_alias();
  std::string alias = GetDataSource();
  if (alias.empty()) return rows;
  try {
    xbase::Table& table = areas.get(alias);
    Fields f(table);
    for (table.go_top(); !table.eof(); table.skip()) {
      Incidencia row;
      std::string_view type = f.type > 0 ? table.get_raw(f.type) : std::string_view();
      row.nType = type.size() == 1 && type[0] >= '0' && type[0] <= '9' ? type[0] - '0' : 0;
      if (is_text_field(table, f.subject)) row.cSubject = table.get_text(f.subject);
      if (is_text_field(table, f.text)) row.cText = table.get_text(f.text);
      rows.push_back(std::move(row));
    }
  } catch (const xbase::Error&) {
    // A damaged table shows what could be read.
  }
  try {
    areas.close(alias);
  } catch (const xbase::Error&) {
    // Only read from: nothing to lose at close.
  }
  if (!previous.empty()) areas.select(previous);
  return rows;
}

MostrarOptions CListIncidenciaActua::WindowOptions(std::string cTitle, bool lShowType) {
  MostrarOptions options;
  options.cTitle = std::move(cTitle);
  options.lShowType = lShowType;
  options.aHeaders = {"T", "Ruta", "Incidencia"};
  return options;
}

std::optional<int> CListIncidenciaActua::MostrarIncidencias(std::string cTitle, bool lShowType) {
  return CListIncidencia::MostrarIncidencias(WindowOptions(std::move(cTitle), lShowType));
}

std::optional<int> CListIncidenciaActua::SendMail() {
  return send_incident_mail(cPathResultUpdate);
}

}  // namespace renova
