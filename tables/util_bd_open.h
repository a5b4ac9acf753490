// Opening tables the way every part of the system does: under a safe alias, shared or exclusive,
// with the production index's first tag in control, answering failure instead of raising; and the
// small look-ups over the current work area (field rows, blank values, field positions).
// Record appends and locks with retries live in util_bd_lock.h, tags in util_bd_index.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "xbase/dbf_header.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace renova {

// A controlling order: a tag number (0 the natural record order) or a tag name.
using OrderSpec = std::variant<int, std::string>;

// Opens a table (name with folder and extension) in a new work area; without an alias the alias
// rule gives one. Answers the alias, or "" when the table could not be opened for any reason.
std::string ABRIRBD(const std::string& file, const std::optional<std::string>& alias = std::nullopt,
                    bool exclusive = false);

// One attempt to open a table in a new work area (or in the current one when new_area is false),
// shared unless exclusive; with its index file, the order given is selected. A refusal signalled
// through the network-error flag shows "Error de apertura  " + the file name and answers false;
// a refusal raised as a run-time error reaches the caller. The seconds and the two flags after
// the alias have no effect.
bool LNETUSE(const std::string& file, bool exclusive = false, double seconds = 1,
             const std::string& alias = {}, bool unused1 = false, bool unused2 = false,
             bool new_area = true, const OrderSpec& order = 1);

// Opens a table with exactly these arguments (driver "" or "DBFCDX").
void _DBUSEAREA(bool new_area, const std::string& driver, const std::string& file,
                const std::string& alias, bool shared, bool read_only);

bool EXISTSFILE(std::string_view file);

// Closes the work area of that alias when it is in use.
void CLOSEAREA(std::string_view alias);

// The structure row of a field of the current work area; NIL (after an error box) when there is
// no such field.
std::optional<xbase::FieldSpec> AGETFIELDDEF(std::string_view field);

// The blank value of a field of the current work area: blanks of its width for C and M, 0, .F.,
// the empty date; NIL for other types and for a field that does not exist (after the box).
xbase::Value UVALBLANKBYNAME(std::string_view field);

// Position of a field in a table: 0 when absent, -1 when the table cannot be opened.
int POSCAMPOENDBF(const std::string& folder, const std::string& file, std::string_view field);

// The current work area's table; raises the runtime's "work area not in use" error when there is
// none.
xbase::Table& current_table(const char* operation);

// Closes a work area when the scope ends, whatever way it ends.
class AreaGuard {
 public:
  explicit AreaGuard(std::string alias) : alias_(std::move(alias)) {}
  ~AreaGuard();
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;
  // Closes now, letting errors of the close through.
  void close();
  // Keeps the area open after all.
  void release() { alias_.clear(); }
  const std::string& alias() const { return alias_; }

 private:
  std::string alias_;
};

}  // namespace renova
