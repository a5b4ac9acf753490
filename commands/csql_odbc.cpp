/*
 * Builds an ODBC connection string from the chosen database type and opens the connection with it.
 * Each public setter stores the type in nTypeDataBase along with the fields that type's string
 * reads, then calls Connect. Connect builds the string through GETSTRCONNECT and passes it to
 * connect_with, so the fields must be set before Connect runs. The setters return the object, so
 * calls can be chained.
 */
#include "commands/csql_odbc.h"

#include "paths/text_trim.h"

namespace renova {

CSqlOdbc& CSqlOdbc::Def(std::string connection, xbase::RaiseSite where) {
  nTypeDataBase = kOdbcDef;
  cConnect = std::move(connection);
  Connect(where);
  return *this;
}

CSqlOdbc& CSqlOdbc::User(std::string driver, xbase::RaiseSite where) {
  nTypeDataBase = kOdbcUser;
  // The driver name is wrapped as "DRIVER=name;", and that is the whole connection string.
  cConnect = "DRIVER=" + driver + ";";
  Connect(where);
  return *this;
}

// Shared by the two server setters, which differ only in the type they pass.
void CSqlOdbc::ConnectServer(int type, std::string server, std::string database,
                             std::string session, std::string password, xbase::RaiseSite where) {
  nTypeDataBase = type;
  cServer = std::move(server);
  cDataBase = std::move(database);
  cSession = std::move(session);
  cPassword = std::move(password);
  Connect(where);
}

CSqlOdbc& CSqlOdbc::SQLServer(std::string server, std::string database, std::string session,
                              std::string password, xbase::RaiseSite where) {
  ConnectServer(kOdbcSqlServer, std::move(server), std::move(database), std::move(session),
                std::move(password), where);
  return *this;
}

CSqlOdbc& CSqlOdbc::SQLInterbase(std::string server, std::string database, std::string session,
                                 std::string password, xbase::RaiseSite where) {
  ConnectServer(kOdbcInterbase, std::move(server), std::move(database), std::move(session),
                std::move(password), where);
  return *this;
}

CSqlOdbc& CSqlOdbc::VelaODBC(std::string dsn, std::string session, std::string password,
                             xbase::RaiseSite where) {
  nTypeDataBase = kOdbcVela;
  cDSN = std::move(dsn);
  cSession = std::move(session);
  cPassword = std::move(password);
  Connect(where);
  return *this;
}

CSqlOdbc& CSqlOdbc::SQLHarbour(std::string folder, xbase::RaiseSite where) {
  nTypeDataBase = kOdbcHarbour;
  cPathHB = std::move(folder);
  Connect(where);
  // Set after Connect returns, so it covers only errors raised later, not those of the connection
  // itself.
  lShowError = false;
  return *this;
}

CSqlOdbc& CSqlOdbc::SQLFoxPro(std::string folder, xbase::RaiseSite where) {
  nTypeDataBase = kOdbcFoxPro;
  cPathHB = std::move(folder);
  Connect(where);
  lShowError = false;
  return *this;
}

bool CSqlOdbc::Connect(xbase::RaiseSite where) {
  connect_with(GETSTRCONNECT(*this), where);
  // Returns lSuccess as it stands once connect_with has run.
  return lSuccess;
}

std::string GETSTRCONNECT(const CSqlOdbc& o) {
  using internal::alltrim;
  switch (o.nTypeDataBase) {
    case kOdbcSqlServer:
      return "DRIVER=SQL Server;UID=" + o.cSession + ";PWD=" + o.cPassword + ";" +
             "DATABASE=" + o.cDataBase +
             ";APP=Microsoft Open Database Connectivity;SERVER=" + o.cServer;
    case kOdbcInterbase: {
      std::string database(alltrim(o.cDataBase));
      // A non-blank server is put before the database: server "srv" and database " db " give
      // "srv:/db", and a blank server leaves just "db".
      if (!alltrim(o.cServer).empty()) database = std::string(alltrim(o.cServer)) + ":/" + database;
      return "DRIVER=Firebird/InterBase(r) driver;UID=" + std::string(alltrim(o.cSession)) +
             ";PWD=" + std::string(alltrim(o.cPassword)) + ";DBNAME=" + database +
             ";CHARSET=WIN1251;";
    }
    case kOdbcUser:
    case kOdbcDef:
      // Both types return the string their setter prepared, unchanged.
      return o.cConnect;
    case kOdbcVela:
      return "DSN=" + o.cDSN + ";UID=" + o.cSession + ";PWD=" + o.cPassword + ";";
    case kOdbcHarbour:
      // The folder goes into the string untrimmed, exactly as given to the setter.
      return "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=" + o.cPathHB + ";";
    case kOdbcFoxPro:
      return "Driver={Microsoft Visual FoxPro Driver};SourceType=DBF;SourceDB=" + o.cPathHB +
             ";Exclusive=No;NULL=NO;Collate=Machine;BACKGROUNDFETCH=NO;DELETED=NO;";
    default:
      // Any other type yields an empty connection string.
      return "";
  }
}

}  // namespace renova
