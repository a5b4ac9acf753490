// The system's ODBC connection: a TOdbc built from one of seven connection kinds (SQL Server,
// InterBase, a driver name, a given string, a DSN, and the two DBF-folder drivers), with the
// connection string of each kind. Callers create one, connect it in the same expression, run one
// statement or query, and End it.
#pragma once

#include <string>

#include "commands/todbc.h"

namespace renova {

// The connection kinds (nTypeDataBase).
enum CSqlOdbcKind : int {
  kOdbcSqlServer = 1,
  kOdbcInterbase = 2,
  kOdbcUser = 3,
  kOdbcDef = 4,
  kOdbcVela = 5,
  kOdbcHarbour = 6,
  kOdbcFoxPro = 7,
};

class CSqlOdbc : public TOdbc {
 public:
  // Each sets the kind and its members, connects (Connect) and gives the object back; whether
  // the connection succeeded is in lSuccess. The two folder kinds stop showing errors after
  // connecting: a failed connect is still shown.
  CSqlOdbc& Def(std::string cConnect = "", xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& User(std::string cDriver = "SQL Server;",
                 xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& SQLServer(std::string cServer = "", std::string cDataBase = "",
                      std::string cSession = "", std::string cPassword = "",
                      xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& SQLInterbase(std::string cServer = "", std::string cDataBase = "",
                         std::string cSession = "", std::string cPassword = "",
                         xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& VelaODBC(std::string cDSN, std::string cSession = "", std::string cPassword = "",
                     xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& SQLHarbour(std::string cFolder, xbase::RaiseSite where = xbase::RaiseSite::current());
  CSqlOdbc& SQLFoxPro(std::string cFolder, xbase::RaiseSite where = xbase::RaiseSite::current());

  // Connects with the string of the object's kind (GETSTRCONNECT). Answers lSuccess.
  bool Connect(xbase::RaiseSite where = xbase::RaiseSite::current());

  const std::string& GetServer() const { return cServer; }
  const std::string& GetDataBase() const { return cDataBase; }
  const std::string& GetSession() const { return cSession; }
  const std::string& GetPassword() const { return cPassword; }
  int GetType() const { return nTypeDataBase; }
  const std::string& GetPathHB() const { return cPathHB; }
  void SetServer(std::string value) { cServer = std::move(value); }
  void SetDataBase(std::string value) { cDataBase = std::move(value); }
  void SetSession(std::string value) { cSession = std::move(value); }
  void SetPassword(std::string value) { cPassword = std::move(value); }

 protected:
  friend std::string GETSTRCONNECT(const CSqlOdbc& oConnection);

  // The server kinds: what the connection string names, then the connection.
  void ConnectServer(int type, std::string server, std::string database, std::string session,
                     std::string password, xbase::RaiseSite where);

  int nTypeDataBase = 0;
  std::string cServer;
  std::string cDataBase;
  std::string cSession;
  std::string cPassword;
  std::string cPathHB;
};

// The connection string of the object's kind; empty for an unknown kind.
std::string GETSTRCONNECT(const CSqlOdbc& oConnection);

}  // namespace renova
