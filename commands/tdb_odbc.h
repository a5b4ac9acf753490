// A read-only cursor over the result of one SELECT on a TOdbc connection: it describes the
// columns, fetches the first row and turns each column into a runtime value. Conditions read
// their first row through it. It offers no scrolling past the first row and no writes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/todbc.h"
#include "xbase/value.h"

namespace renova {

// How a column's fetched text (or timestamp) becomes a value.
enum class OdbcConversion {
  kPaddedText,  // character: padded with blanks to the column length plus one
  kText,        // text (or bytes) as fetched
  kMemo,        // memo text as fetched
  kLogical,     // true unless the first character is "0"
  kNumber,      // the number read from the text
  kTimestamp,   // a date from the year, month and day of the fetched timestamp
};

// One result column as described by the driver.
struct TDbOdbcField {
  std::string cName;  // upper case, trimmed
  char cType = 'U';   // C M N D L U
  int nLen = 0;
  int nDec = 0;
  bool lNullable = false;
  int nSqlType = 0;
  int nCType = 0;  // the C type it is fetched as
  OdbcConversion conversion = OdbcConversion::kText;
  bool lModified = false;
};

class TDbOdbc {
 public:
  // Opens the cursor and fetches its first row; nullptr when no connection is given. A statement
  // that fails to run leaves an empty cursor (Eof true) and an entry in the connection's list.
  // Only SELECT statements are run.
  static std::unique_ptr<TDbOdbc> New(std::string_view cSource, TOdbc* oOdbc,
                                      bool lReadOnly = false,
                                      xbase::RaiseSite where = xbase::RaiseSite::current());

  ~TDbOdbc();
  TDbOdbc(const TDbOdbc&) = delete;
  TDbOdbc& operator=(const TDbOdbc&) = delete;

  // Fetches the first row again; without rows the buffer holds blank values and nRecno is 0.
  void GoTop(xbase::RaiseSite where = xbase::RaiseSite::current());
  bool Eof() const { return lEof; }
  // The value of column n (from 1) of the current row. Throws xbase::Error outside the columns.
  const xbase::Value& FieldGet(int n) const;
  // Drops the statement and clears the column, buffer and index lists. Safe to repeat.
  void End();

  OdbcHandle hStmt = nullptr;
  TOdbc* oOdbc = nullptr;
  std::vector<TDbOdbcField> aFields;
  std::vector<std::string> aFldPrimary;
  std::vector<xbase::Value> aBuffer;
  std::vector<xbase::Value> aDataOrg;
  std::vector<bool> aDataNull;
  std::vector<std::string> aIndex;
  std::string cSelect;
  int nRecno = 0;
  int nFields = 0;
  bool lBof = true;
  bool lEof = true;
  bool lError = false;
  bool lReadOnly = false;

 private:
  friend class TOdbc;

  TDbOdbc() = default;
  // The connection was closed under the cursor: its statement is gone with it.
  void connection_closed();
  void prepare(xbase::RaiseSite where);
  void describe(xbase::RaiseSite where);
  void fail(const char* operation, xbase::RaiseSite where);
  void blank_row();

  bool executed_ = false;  // the statement ran and has a result to fetch from
};

// The rule every condition query follows: it holds when the cursor has a first row and that
// row's first column is not 0. A first column that cannot be compared with 0 (a text, a date)
// raises the runtime's argument error, as the comparison itself would.
bool condition_holds(const TDbOdbc& cursor);

}  // namespace renova
