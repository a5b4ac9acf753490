/*
 * Runs the renova-dbf commands on one table each. run hands eval and index to their own entry
 * points, which handle their own errors, and turns every other command line into a call to info,
 * dump, check, create, load, append or pack. Each command opens the table itself through Table.
 * run catches UsageError and answers 2 after the usage text, and answers 1 for xbase::Error or
 * std::exception. dump writes one JSON object per record, and load accepts objects of that shape:
 * it skips "recno" and reads "deleted". dump changes the global deletedHidden setting only for its
 * walk and then restores it.
 */
#include "tools/dbf_tool.h"

#include <cstring>
#include <iostream>
#include <map>

#include "tools/dbf_tool_check.h"
#include "tools/dbf_tool_eval.h"
#include "tools/dbf_tool_index.h"
#include "tools/json_line.h"
#include "xbase/codepage.h"
#include "xbase/dbf_number.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace renova_dbf {

namespace {

using xbase::Table;

// Printed after every usage error, followed by kEvalIndexUsage, whose lines use the same
// seven-blank indent that lines up under "usage: ".
constexpr const char* kUsage =
    "usage: renova-dbf info T.dbf\n"
    "       renova-dbf dump T.dbf [--tag NAME] [--deleted]\n"
    "       renova-dbf check T.dbf\n"
    "       renova-dbf create T.dbf NAME:TYPE:WIDTH[:DEC] ...\n"
    "       renova-dbf load T.dbf < records.jsonl\n"
    "       renova-dbf append T.dbf FROM.dbf\n"
    "       renova-dbf pack T.dbf\n";  // followed by the eval and index lines

// A failure of the command line itself.
struct UsageError {
  // Empty for a bare usage failure (fewer than two arguments). run then prints only the usage
  // lines.
  std::string text;
};

// Strips blanks only, not tabs, from both ends. An all-blank or empty view gives "". For example,
// "  12.50 " gives "12.50".
std::string trim(std::string_view s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// Shows the low eight bits of v as "0x" and two upper-case digits. For example, 131 gives "0x83"
// and 7 gives "0x07".
std::string hex2(unsigned v) {
  const char* d = "0123456789ABCDEF";
  return std::string{"0x"} + d[(v >> 4) & 15] + d[v & 15];
}

// Prints the header and the field and tag lists, with positions counting from 1. The last update
// is header bytes 1 to 3 (year since 1900, month, day), printed without zero padding. Bytes 28 and
// 29 are shown raw as the flags and code page marks.
int info(const std::string& path, std::ostream& out) {
  auto t = Table::open(path, true, true);
  const auto& h = t->header();
  out << "table " << t->path() << "\n";
  out << "version " << hex2(h.version) << "  last update " << (h.raw[1] + 1900) << "-"
      << int(h.raw[2]) << "-" << int(h.raw[3]) << "  flags " << hex2(h.raw[28]) << "  codepage "
      << hex2(h.raw[29]) << "\n";
  out << "header length " << h.header_length << "  record length " << h.record_length;
  // The header's own record length appears only when it differs from the one the table uses. The
  // record count always shows both values.
  if (h.stored_record_length != h.record_length)
    out << " (header says " << h.stored_record_length << ")";
  out << "\n";
  out << "records " << t->record_count() << " (header says " << h.stored_count << ")\n";
  out << "fields " << t->field_count() << "\n";
  for (int i = 1; i <= t->field_count(); ++i)
    out << "field " << i << " " << t->field_name(i) << " " << t->field_type(i) << " "
        << t->field_width(i) << " " << t->field_decimals(i) << "\n";
  out << "memo file " << (t->has_memo_file() ? "yes" : "no") << "\n";
  out << "tags " << t->tag_count() << "\n";
  for (int i = 1; i <= t->tag_count(); ++i) {
    xbase::TagInfo tag = t->tag_info(i);
    out << "tag " << i << " " << tag.name << "\n  key " << tag.key << "\n  for " << tag.condition
        << "\n  unique " << (tag.unique ? "T" : "F") << "  descend " << (tag.descending ? "T" : "F")
        << "  keytype " << tag.key_type << "  keysize " << tag.key_length << "\n";
  }
  return 0;
}

// Answers one field as JSON text. C keeps its trailing blanks. N and F give their trimmed stored
// text, including the asterisks of an overflow. An empty date gives "". A logical gives true,
// false, or null for a blank or any other byte. Unknown types come out as Windows-1252 text
// converted to UTF-8.
std::string field_json(Table& t, int pos) {
  std::string_view raw = t.get_raw(pos);
  switch (t.field_type(pos)) {
    case 'C':
      return json_string(xbase::cp1252_to_utf8(raw));
    case 'M':
      return json_string(xbase::cp1252_to_utf8(t.get_text(pos)));
    case 'N':
    case 'F':
      return json_string(trim(raw));
    case 'D': {
      xbase::JulianDay d = t.get_date(pos);
      return json_string(d == xbase::kEmptyDate ? std::string() : xbase::dtos(d));
    }
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "true";
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "false";
      return "null";
    }
    case 'I':
    case 'B':
    case 'Y':
    case '2':
    case '4':
    case '8':
    // These types have no stored digits to show, so the number is printed with the field's
    // decimals. For example, 2 decimals and 3.5 give "3.50".
    case '+': {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", t.field_decimals(pos), t.get_number(pos));
      return json_string(buf);
    }
    default:
      return json_string(xbase::cp1252_to_utf8(raw));
  }
}

// Writes one JSON line per record, in tag order when a tag is given: recno and deleted first, then
// every field by name. A missing tag prints to err and answers 1 before any record is read.
// deletedHidden is global, so it is restored after the walk and also before any exception leaves.
int dump(const std::string& path, const std::string& tag, bool with_deleted, std::ostream& out,
         std::ostream& err) {
  auto t = Table::open(path, true, true);
  if (!tag.empty() && !t->set_order(tag)) {
    err << "renova-dbf: " << path << ": no tag named " << tag << "\n";
    return 1;
  }
  xbase::Settings saved = xbase::settings();
  xbase::settings().deletedHidden = !with_deleted;
  try {
    for (t->go_top(); !t->eof(); t->skip()) {
      std::string line = "{\"recno\":" + std::to_string(t->recno()) +
                         ",\"deleted\":" + (t->deleted() ? "true" : "false");
      for (int i = 1; i <= t->field_count(); ++i)
        line += "," + json_string(t->field_name(i)) + ":" + field_json(*t, i);
      out << line << "}\n";
    }
  } catch (...) {
    xbase::settings() = saved;
    throw;
  }
  xbase::settings() = saved;
  return 0;
}

// Builds FieldSpecs and creates the table. Any bad spec throws UsageError before Table::create
// runs, so no file is written. For example, "price:n:8:2" gives name price, type N, width 8 and
// decimals 2; only the type is upper-cased.
int create(const std::string& path, const std::vector<std::string>& specs) {
  if (specs.empty()) throw UsageError{"create needs at least one field NAME:TYPE:WIDTH[:DEC]"};
  std::vector<xbase::FieldSpec> fields;
  for (const std::string& spec : specs) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on every colon. "A::10" gives an empty type and "A:N:8:2:1" gives five parts, and
    // both are rejected just below.
    for (;;) {
      std::size_t colon = spec.find(':', start);
      parts.push_back(spec.substr(start, colon == std::string::npos ? colon : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
      throw UsageError{"bad field " + spec + " (NAME:TYPE:WIDTH[:DEC])"};
    xbase::FieldSpec f;
    f.name = parts[0];
    f.type = char(std::toupper(static_cast<unsigned char>(parts[1][0])));
    // Only 1 to 5 plain digits are accepted, so stoi never sees a sign or overflows; the largest
    // value is 99999.
    auto number = [&](const std::string& s) {
      if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{"bad number in field " + spec};
      return std::stoi(s);
    };
    // D, L and M have fixed widths that may be left out, while every other type needs one. For
    // example, "WHEN:D" gets 8 and "QTY:N" fails.
    if (f.type == 'D')
      f.width = 8;
    else if (f.type == 'L')
      f.width = 1;
    else if (f.type == 'M')
      f.width = 10;
    else if (parts.size() < 3)
      throw UsageError{"field " + spec + " needs a width"};
    if (parts.size() >= 3) {
      int w = number(parts[2]);
      // A width given for D, L or M must equal its fixed width, so "WHEN:D:6" fails.
      if ((f.type == 'D' && w != 8) || (f.type == 'L' && w != 1) || (f.type == 'M' && w != 10))
        throw UsageError{"field " + spec + ": D is 8 wide, L 1 and M 10"};
      f.width = w;
    }
    if (parts.size() == 4) f.decimals = number(parts[3]);
    fields.push_back(f);
  }
  Table::create(path, fields);
  return 0;
}

// One JSON record turned into the bytes and memo texts of a record of `t`, all checked before
// anything is written.
struct Prepared {
  std::string record;
  std::vector<std::pair<int, std::string>> memos;
  bool deleted = false;
};

// Converts one parsed object, throwing an xbase::Error that names the input line and field at the
// first bad value. Fields the object leaves out, and null values, stay blank. The table is not
// touched here, so a bad line leaves no half-written record.
Prepared prepare(Table& t, const JsonObject& object, long line_no) {
  auto fail = [&](const std::string& field, const std::string& why) {
    xbase::Error e("record " + std::to_string(line_no) +
                   (field.empty() ? std::string() : ", field " + field) + ": " + why);
    e.subsystem("RENOVA-DBF").gen(xbase::kGenDataWidth).file(t.path());
    return e;
  };
  Prepared p;
  p.record.assign(std::size_t(t.record_length()), ' ');
  for (const auto& [name, value] : object) {
    // A dumped "recno" is ignored, because load always appends.
    if (name == "recno") continue;
    if (name == "deleted") {
      if (value.kind != JsonValue::Kind::kBool) throw fail("", "\"deleted\" must be true or false");
      p.deleted = value.boolean;
      continue;
    }
    int pos = t.field_pos(name);
    if (pos == 0) throw fail(name, "no such field");
    const xbase::DbfField& f = t.field(pos);
    char* out = p.record.data() + f.offset;
    using Kind = JsonValue::Kind;
    switch (f.type) {
      case 'C':
      case 'M': {
        if (value.kind == Kind::kNull) break;
        if (value.kind != Kind::kString) throw fail(name, "expected a string");
        auto bytes = xbase::utf8_to_cp1252(value.text);
        // Any character without a Windows-1252 byte fails the whole record.
        if (!bytes) throw fail(name, "a character has no Windows-1252 byte");
        if (f.type == 'M') {
          // An empty memo text makes no put_text call.
          if (!bytes->empty()) p.memos.emplace_back(pos, std::move(*bytes));
          break;
        }
        // Length is counted in Windows-1252 bytes. A shorter text sits left-aligned in the blanks.
        if (bytes->size() > std::size_t(f.length))
          throw fail(name, "text longer than " + std::to_string(f.length) + " bytes");
        std::memcpy(out, bytes->data(), bytes->size());
        break;
      }
      case 'N':
      case 'F': {
        if (value.kind == Kind::kNull) break;
        if (value.kind != Kind::kString && value.kind != Kind::kNumber)
          throw fail(name, "expected a number");
        std::string text = trim(value.text);
        if (text.empty()) break;
        // Asterisks exactly as wide as the field are copied unchanged, so a dumped overflow loads
        // back as the same bytes.
        if (text == std::string(text.size(), '*') && text.size() == std::size_t(f.length)) {
          std::memcpy(out, text.data(), text.size());  // asterisks as a dump shows them
          break;
        }
        // Accepts an optional sign, at least one digit and at most one point. For a JSON number
        // the scan stops at e or E and strtod reads the exponent, so 1.5e3 loads as 1500. A JSON
        // string "1e3" fails.
        std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
        std::size_t digits = 0, points = 0;
        for (std::size_t k = i; k < text.size(); ++k) {
          if (text[k] >= '0' && text[k] <= '9')
            ++digits;
          else if (text[k] == '.' && points == 0)
            ++points;
          else if (value.kind == Kind::kNumber && (text[k] == 'e' || text[k] == 'E'))
            break;
          else
            throw fail(name, "\"" + value.text + "\" is not a number");
        }
        if (digits == 0) throw fail(name, "\"" + value.text + "\" is not a number");
        double v = value.kind == Kind::kNumber ? std::strtod(text.c_str(), nullptr)
                                               : xbase::parse_number(text);
        // format_number answers nothing when the value does not fit the width and decimals, and
        // that fails the record.
        auto formatted = xbase::format_number(v, f.length, f.decimals);
        if (!formatted)
          throw fail(name, value.text + " does not fit N(" + std::to_string(f.length) + "," +
                               std::to_string(f.decimals) + ")");
        std::memcpy(out, formatted->data(), formatted->size());
        break;
      }
      case 'D': {
        if (value.kind == Kind::kNull) break;
        if (value.kind != Kind::kString) throw fail(name, "expected \"YYYYMMDD\"");
        // An empty string leaves the date blank, the same as null.
        if (value.text.empty()) break;
        xbase::JulianDay d = xbase::stod(value.text);
        // stod answers kEmptyDate for text it rejects.
        if (d == xbase::kEmptyDate) throw fail(name, "\"" + value.text + "\" is not a date");
        std::memcpy(out, value.text.data(), 8);
        break;
      }
      case 'L':
        if (value.kind == Kind::kNull) break;
        if (value.kind != Kind::kBool) throw fail(name, "expected true, false or null");
        *out = value.boolean ? 'T' : 'F';
        break;
      default:
        throw fail(name, std::string("fields of type ") + f.type + " cannot be loaded");
    }
  }
  return p;
}

// Appends one record per non-blank JSON line, each committed as soon as it is written. Blank lines
// still count, so messages give input line numbers. A bad line stops the load, and records already
// committed stay. A JSON error answers 1 here, while a bad value throws from prepare up to run.
int load(const std::string& path, std::istream& in, std::ostream& err) {
  auto t = Table::open(path, false);
  long line_no = 0, loaded = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_no;
    if (trim(line).empty()) continue;
    std::string error;
    auto object = parse_json_object(line, &error);
    if (!object) {
      err << "renova-dbf: " << path << ": line " << line_no << ": " << error << "\n";
      return 1;
    }
    Prepared p = prepare(*t, *object, line_no);
    if (!t->append_blank()) {
      err << "renova-dbf: " << path << ": record " << line_no << ": cannot append\n";
      return 1;
    }
    for (int i = 1; i <= t->field_count(); ++i) {
      const xbase::DbfField& f = t->field(i);
      // Memo contents go through put_text below instead.
      if (f.is_memo()) continue;
      t->put_raw(i,
                 std::string_view(p.record).substr(std::size_t(f.offset), std::size_t(f.length)));
    }
    for (auto& [pos, text] : p.memos) t->put_text(pos, text);
    // The deleted mark is set only after the fields are written.
    if (p.deleted) t->delete_record();
    t->commit();
    ++loaded;
  }
  t->close();
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
  // eval and index are dispatched before the try because each wraps its own errors and usage text.
  if (!args.empty() && (args[0] == "eval" || args[0] == "index")) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return args[0] == "eval" ? eval_command(rest, out, err) : index_command(rest, out, err);
  }
  try {
    // Every other command needs a command and a table path; with fewer, only the usage is printed.
    if (args.size() < 2) throw UsageError{""};
    const std::string& command = args[0];
    const std::string& path = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());
    if (command == "info" && rest.empty()) return info(path, out);
    if (command == "dump") {
      std::string tag;
      bool deleted = false;
      // --tag takes the next argument. A trailing --tag with no name, or any other word, is a
      // usage error.
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--deleted")
          deleted = true;
        else if (rest[i] == "--tag" && i + 1 < rest.size())
          tag = rest[++i];
        else
          throw UsageError{"unknown option " + rest[i]};
      }
      return dump(path, tag, deleted, out, err);
    }
    if (command == "check" && rest.empty()) return check(path, out);
    if (command == "create") return create(path, rest);
    if (command == "load" && rest.empty()) return load(path, in, err);
    // append_from answers how many records it added. The table is closed before the count is
    // printed.
    if (command == "append" && rest.size() == 1) {
      auto t = Table::open(path, false);
      std::uint64_t n = t->append_from(rest[0]);
      t->close();
      out << n << " records appended\n";
      return 0;
    }
    if (command == "pack" && rest.empty()) {
      auto t = Table::open(path, false);
      t->pack();
      std::uint32_t n = t->record_count();
      t->close();
      out << n << " records kept\n";
      return 0;
    }
    // Known commands with the wrong argument count also end here, for example "info T.dbf extra".
    throw UsageError{"unknown command or wrong arguments"};
  } catch (const UsageError& e) {
    if (!e.text.empty()) err << "renova-dbf: " << e.text << "\n";
    err << kUsage << kEvalIndexUsage;
    return 2;
  } catch (const xbase::Error& e) {
    err << "renova-dbf: ";
    // The file name is prefixed only when the description does not already contain it. Both texts
    // are Windows-1252 and shown in UTF-8.
    if (!e.fileName.empty() && e.description.find(e.fileName) == std::string::npos)
      err << xbase::cp1252_to_utf8(e.fileName) << ": ";
    err << xbase::cp1252_to_utf8(e.description);
    if (e.osCode) err << " (os error " << e.osCode << ")";
    err << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "renova-dbf: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace renova_dbf
