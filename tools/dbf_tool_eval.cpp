/*
 * Implements renova-dbf eval and the helpers it shares under internal. to_cp1252 turns UTF-8
 * arguments into table bytes. guarded runs a command and maps Usage to exit 2 with the eval and
 * index usage lines, and xbase::Error or std::exception to exit 1. eval can open a table in a work
 * area and move to its first or a given record. It then compiles and evaluates the expression,
 * with division by zero answering zero, and prints the type letter, a tab and the value's text.
 * OpenArea closes that area on every exit.
 */
#include "tools/dbf_tool_eval.h"

#include <functional>
#include <ostream>

#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/number_format.h"
#include "xbase/table_context.h"
#include "xbase/work_areas.h"

namespace renova_dbf {

// Appended to the main usage text, so its lines keep the same seven-blank indent.
const char* const kEvalIndexUsage =
    "       renova-dbf eval 'EXPR' [T.dbf [--recno N]]\n"
    "       renova-dbf index T.dbf --tag NAME --key EXPR [--for EXPR] [--unique] [--descend]\n";

namespace internal {

std::string to_cp1252(const std::string& text) {
  std::optional<std::string> bytes = xbase::utf8_to_cp1252(text);
  // Thrown as a Usage failure, so an argument that cannot be converted exits with 2.
  if (!bytes) throw Usage{"a character of \"" + text + "\" has no Windows-1252 byte"};
  return *bytes;
}

void print_error(std::ostream& err, const xbase::Error& e) {
  err << "renova-dbf: ";
  // The file name and the operation are added only when the description does not already contain
  // them.
  if (!e.fileName.empty() && e.description.find(e.fileName) == std::string::npos)
    err << xbase::cp1252_to_utf8(e.fileName) << ": ";
  err << xbase::cp1252_to_utf8(e.description);
  if (!e.operation.empty() && e.description.find(e.operation) == std::string::npos)
    err << ": " << xbase::cp1252_to_utf8(e.operation);
  err << "\n";
}

int guarded(const std::function<int(const std::vector<std::string>&, std::ostream&)>& command,
            const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return command(args, out);
  } catch (const Usage& u) {
    // Skipping six of the seven leading blanks makes the first line read "usage: renova-dbf eval
    // ...", while the second line keeps the indent that lines up under it.
    err << "renova-dbf: " << u.text << "\nusage:" << (kEvalIndexUsage + 6);
    return 2;
  } catch (const xbase::Error& e) {
    print_error(err, e);
    return 1;
  } catch (const std::exception& e) {
    err << "renova-dbf: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace internal

namespace {

using internal::to_cp1252;
using internal::Usage;

// Strings come back in UTF-8, numbers go through str, dates through dtos, and logicals print as
// .T. or .F.; Nil gives NIL.
std::string shown(const xbase::Value& v) {
  switch (v.type()) {
    case xbase::ValueType::Character:
    case xbase::ValueType::Memo:
      return xbase::cp1252_to_utf8(v.str());
    case xbase::ValueType::Numeric:
      return xbase::str(v);
    case xbase::ValueType::Date:
      return xbase::dtos(v.as_date());
    case xbase::ValueType::Logical:
      return v.as_logical() ? ".T." : ".F.";
    case xbase::ValueType::Nil:
      break;
  }
  return "NIL";
}

// Closes the tool's work area however the command ends.
struct OpenArea {
  std::string alias;
  // Runs on every exit from eval, including the bound error and a failed compile. An area never
  // opened has an empty alias and is left alone.
  ~OpenArea() {
    if (alias.empty()) return;
    try {
      xbase::work_areas().close(alias);
    } catch (const xbase::Error&) {
      // Read-only use: nothing was written that a failed close could lose.
    }
  }
};

// Accepts 1 to 10 digits with no sign. A value of 0 passes and leaves eval at the first record, as
// if --recno were absent.
long parse_recno(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    throw Usage{"--recno needs a record number, not \"" + text + "\""};
  return std::stol(text);
}

int eval(const std::vector<std::string>& args, std::ostream& out) {
  // Accepted forms are EXPR, EXPR T.dbf, and EXPR T.dbf --recno N; three arguments are rejected.
  if (args.empty() || args.size() == 3 || args.size() > 4) throw Usage{"eval needs 'EXPR'"};
  std::string text = to_cp1252(args[0]);
  OpenArea area;
  xbase::TableContext ctx;
  ctx.zeroDivisionYieldsZero = true;  // as the program's general error handler answers
  if (args.size() >= 2) {
    long recno = 0;
    if (args.size() == 4) {
      if (args[2] != "--recno") throw Usage{"unknown option " + args[2]};
      recno = parse_recno(args[3]);
    }
    area.alias = xbase::work_areas().open(args[1], "", true, true);
    xbase::Table& t = xbase::work_areas().get(area.alias);
    if (recno == 0) {
      t.go_top();
    } else {
      // A number past the last record throws an error of class kGenBound instead of moving. For
      // example, 12 in a 10-record table fails.
      if (recno > long(t.record_count())) {
        xbase::Error e("Record " + std::to_string(recno) + " is outside the table (" +
                       std::to_string(t.record_count()) + " records)");
        e.subsystem("RENOVA-DBF").gen(xbase::kGenBound).file(args[1]);
        throw e;
      }
      t.go_to(std::uint32_t(recno));
    }
  }
  xbase::Expression expression = xbase::Expression::compile(text);
  const xbase::Value& value = expression.eval(ctx);
  out << value.type_letter() << '\t' << shown(value) << '\n';
  return 0;
}

}  // namespace

// Runs eval inside guarded, so its failures become exit codes here and never reach run's handler.
int eval_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return internal::guarded(eval, args, out, err);
}

}  // namespace renova_dbf
