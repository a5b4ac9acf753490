/*
 * Opens tables into work areas and answers look-ups on the current one. ABRIRBD wraps LNETUSE in a
 * guarded scope, so any run-time error becomes an empty alias. LNETUSE opens through _DBUSEAREA
 * and, when a .CDX file sits beside the table, selects the requested order. AreaGuard lets callers
 * that open a table close it on every exit path.
 */
#include "tables/util_bd_open.h"

#include "paths/path_util.h"
#include "platform/filesystem.h"
#include "support/error_handler.h"
#include "support/user_interface.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table_context.h"
#include "xbase/work_areas.h"

namespace renova {

namespace {

// Drops leading whitespace of four kinds but only trailing spaces; a text made only of those
// characters gives "".
std::string trimmed(std::string_view s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

bool has_index_file(const std::string& file) {
  return platform::file_exists(CHANGEEXTENSION(file, std::string_view(".CDX")));
}

void select_order(xbase::Table& table, const OrderSpec& order) {
  if (const int* n = std::get_if<int>(&order))
    table.set_order(*n);
  else
    table.set_order(std::string_view(std::get<std::string>(order)));
}

}  // namespace

xbase::Table& current_table(const char* operation) {
  xbase::Table* t = xbase::work_areas().current();
  if (!t) {
    xbase::Error e("Workarea not in use");
    e.subsystem("DBCMD", 2001).gen(xbase::kGenNoTable).op(operation);
    throw e;
  }
  return *t;
}

AreaGuard::~AreaGuard() {
  try {
    close();
  } catch (const xbase::Error&) {
    // The area is gone either way; an error of the close has nobody left to tell here.
  }
}

void AreaGuard::close() {
  if (alias_.empty()) return;
  std::string alias = std::move(alias_);
  // Clearing after the move leaves alias_ empty for certain, so a later close or the destructor
  // does nothing.
  alias_.clear();
  xbase::work_areas().close(alias);
}

void _DBUSEAREA(bool new_area, const std::string& driver, const std::string& file,
                const std::string& alias, bool shared, bool read_only) {
  if (!driver.empty() && driver != "DBFCDX") {
    xbase::Error e("Unknown table driver: " + driver);
    e.subsystem("DBCMD", 1015).gen(xbase::kGenUnsupported).file(file).arg(driver);
    throw e;
  }
  xbase::WorkAreas& areas = xbase::work_areas();
  // Reusing the current area closes its table first.
  if (!new_area && areas.current()) areas.close(areas.current_alias());
  areas.open(file, alias, shared, read_only);
}

bool LNETUSE(const std::string& file, bool exclusive, double, const std::string& alias, bool, bool,
             bool new_area, const OrderSpec& order) {
  // Cleared first so that only a refusal of this open is reported.
  xbase::settings().networkError = false;
  try {
    _DBUSEAREA(new_area, "DBFCDX", file, alias, !exclusive, false);
  } catch (const xbase::Error& e) {
    // Under the general handler a refusal by another user becomes the network-error flag; any
    // other error, or any error inside a guarded step, goes on to the caller.
    if (!fail_quietly(e)) throw;
  }
  if (!xbase::settings().networkError) {
    // The order is set only when the index file exists; otherwise no order is selected.
    if (has_index_file(file)) select_order(current_table("LNETUSE"), order);
    return true;
  }
  MsgStop("Error de apertura  " + GETFILENAME(file), GETDIRECTORYNAME(file).value_or(""));
  xbase::settings().lastErrorCode = 0;
  return false;
}

std::string ABRIRBD(const std::string& file, const std::optional<std::string>& alias,
                    bool exclusive) {
  try {
    GuardedScope scope;  // every run-time error aborts the open
    // Without an alias the work areas apply the alias rule, "002", "003"... included.
    if (!LNETUSE(file, exclusive, 2, alias.value_or(std::string()))) return {};
    return xbase::work_areas().current_alias();
  } catch (const xbase::Error&) {
    return {};
  }
}

bool EXISTSFILE(std::string_view file) {
  return platform::file_exists(file);
}

void CLOSEAREA(std::string_view alias) {
  // Does nothing for an alias that is not in use.
  if (xbase::work_areas().in_use(alias)) xbase::work_areas().close(alias);
}

std::optional<xbase::FieldSpec> AGETFIELDDEF(std::string_view field) {
  std::string name = trimmed(field);
  xbase::Table* t = xbase::work_areas().current();
  // Position 0 stands for no table, a blank name or an unknown field, and all three show the box.
  int pos = t && !name.empty() ? t->field_pos(name) : 0;
  if (pos == 0) {
    MsgStop("No se ha localizado informaci\xf3n del campo solicitado: " + name, kTitleAttention);
    return std::nullopt;
  }
  return xbase::FieldSpec{t->field_name(pos), t->field_type(pos), t->field_width(pos),
                          t->field_decimals(pos)};
}

xbase::Value UVALBLANKBYNAME(std::string_view field) {
  std::optional<xbase::FieldSpec> row = AGETFIELDDEF(field);
  if (!row) return xbase::Value::nil();
  return xbase::blank_value(row->type, row->width, row->decimals);
}

int POSCAMPOENDBF(const std::string& folder, const std::string& file, std::string_view field) {
  std::string alias = ABRIRBD(COMBINEPATH(folder, file));
  if (alias.empty()) return -1;
  // The table is opened shared; the guard closes the area once the position is returned, and
  // field_pos gives 0 for a missing field.
  AreaGuard guard(alias);
  return xbase::work_areas().get(alias).field_pos(trimmed(field));
}

}  // namespace renova
