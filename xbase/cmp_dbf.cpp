/*
 * Decides whether two table files hold the same data. It first compares the raw files byte for
 * byte. If they differ, it opens both through the process's work areas and compares their
 * structure and then their records. The record pass walks the first table and, for each record,
 * scans the second from the top for a record whose first field is equal, then compares every field
 * position. A local guard closes both aliases on every exit, including exceptions thrown while
 * opening.
 */
#include "xbase/cmp_dbf.h"

#include <fstream>

#include "platform/file.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace xbase {

namespace {

// True only when both files open, have the same non-negative size and read back identical 64 KiB
// chunks. Any open or read failure yields false, so the caller goes on to the record comparison.
bool same_bytes(const std::string& a, const std::string& b) {
  platform::File fa, fb;
  if (fa.open(a, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared) != 0 ||
      fb.open(b, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared) != 0)
    return false;
  if (fa.size() != fb.size() || fa.size() < 0) return false;
  std::string ba(1 << 16, '\0'), bb(1 << 16, '\0');
  for (std::uint64_t at = 0;; at += ba.size()) {
    long long na = fa.read_at(at, ba.data(), ba.size());
    long long nb = fb.read_at(at, bb.data(), bb.size());
    if (na != nb || na < 0) return false;
    // A zero-byte read at the same offset on both files means the end was reached with every
    // earlier chunk equal.
    if (na == 0) return true;
    if (ba.compare(0, std::size_t(na), bb, 0, std::size_t(nb)) != 0) return false;
  }
}

// A = B with SET EXACT OFF: A begins with B (an empty B always matches).
bool text_equal(const std::string& a, const std::string& b) {
  return a.size() >= b.size() && a.compare(0, b.size(), b) == 0;
}

// Character and memo fields compare as text, and N and F as numbers, in either pairing. Any other
// pair must have the same type, then compares by typed value for dates and logicals, or by raw
// field bytes for the rest.
bool field_equal(Table& t1, int p1, Table& t2, int p2) {
  char a = t1.field_type(p1), b = t2.field_type(p2);
  bool text_a = a == 'C' || a == 'M', text_b = b == 'C' || b == 'M';
  if (text_a && text_b) return text_equal(t1.get_text(p1), t2.get_text(p2));
  bool num_a = a == 'N' || a == 'F', num_b = b == 'N' || b == 'F';
  if (num_a && num_b) return t1.get_number(p1) == t2.get_number(p2);
  if (a != b) return false;
  if (a == 'D') return t1.get_date(p1) == t2.get_date(p2);
  if (a == 'L') return t1.get_logical(p1) == t2.get_logical(p2);
  return t1.get_raw(p1) == t2.get_raw(p2);
}

}  // namespace

bool cmp_dbf(const std::string& table1, const std::string& table2) {
  if (same_bytes(table1, table2)) return true;
  WorkAreas& areas = work_areas();
  // The closes run in a destructor, so every return and every exception after the opens releases
  // both aliases. Exceptions from close are swallowed because a destructor must not throw.
  struct Closer {
    WorkAreas& areas;
    ~Closer() {
      try {
        areas.close("cAlias1");
        areas.close("cAlias2");
      } catch (...) {
        // Nothing was written; a failing close has nothing to lose.
      }
    }
  } closer{areas};
  areas.open(table1, "cAlias1", false);
  areas.open(table2, "cAlias2", false);
  Table& t1 = areas.get("cAlias1");
  Table& t2 = areas.get("cAlias2");
  t1.set_order(0);
  t2.set_order(0);
  // Counts must match, and each field of the first table must exist by name in the second with the
  // same type, width and decimals. field_pos returns 0 for a missing name.
  if (t1.record_count() != t2.record_count() || t1.field_count() != t2.field_count()) return false;
  for (int i = 1; i <= t1.field_count(); ++i) {
    int j = t2.field_pos(t1.field_name(i));
    if (j == 0 || t1.field_type(i) != t2.field_type(j) || t1.field_width(i) != t2.field_width(j) ||
        t1.field_decimals(i) != t2.field_decimals(j))
      return false;
  }
  // t2 is rewound for each t1 record and scanned until its first field equals t1's. The fields of
  // that pair must then all be equal position by position, or the tables differ.
  for (t1.go_top(); !t1.eof(); t1.skip()) {
    for (t2.go_top(); !t2.eof(); t2.skip()) {
      if (!field_equal(t2, 1, t1, 1)) continue;
      for (int i = 1; i <= t1.field_count(); ++i)
        if (!field_equal(t1, i, t2, i)) return false;
      break;
    }
  }
  return true;
}

}  // namespace xbase
