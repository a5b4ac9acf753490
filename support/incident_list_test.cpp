/*
 * Tests both incident lists: the in-memory one for order, default type, bitmap names and window
 * rows, and the update run's one for the table's layout, its cut and padded texts, and its sharing
 * between processes. Table tests work in a TempDir that is passed as the result folder, so each
 * test starts with no "Incidents.dbf". The tests that use several processes fork children that
 * hold or append to the same table, then check the records by reading the file directly. Failures
 * to create or open the table are checked only through what stays in memory and what exists on
 * disk.
 */
#include "support/incident_list.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "testing/child_process.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_test_util.h"
#include "xbase/work_areas.h"

namespace renova {
namespace {

using xbase::testing::TempDir;

// One record as stored, with each field read by its position.
struct Row {
  // The raw byte of NTYPE, so a test sees the digit written rather than a parsed number.
  std::string type;  // stored bytes
  std::string subject;
  std::string text;
};

// Opens the table shared and read-only, and reads fields 1 to 3 in the order aDbStructFile
// declares them, giving the records in file order.
std::vector<Row> read_rows(const std::string& path) {
  std::vector<Row> rows;
  auto table = xbase::Table::open(path, /*shared=*/true, /*read_only=*/true);
  for (table->go_top(); !table->eof(); table->skip())
    rows.push_back({std::string(table->get_raw(1)), table->get_text(2), table->get_text(3)});
  return rows;
}

// Character fields come back padded with spaces to their width of 100; resize pads a shorter
// expected text the same way.
std::string padded(std::string text, std::size_t width = 100) {
  text.resize(width, ' ');
  return text;
}

using test_support::in_child;

TEST(IncidentList, InMemoryListKeepsOrderTypesAndBitmaps) {
  CListIncidencia list;
  EXPECT_FALSE(list.TieneIncidencias());
  EXPECT_EQ(list.TypeDataSource(), "ARRAY");
  EXPECT_FALSE(list.BuildWindow().has_value());
  EXPECT_FALSE(list.MostrarIncidencias().has_value());

  // A Windows-style path as subject; the text overload wraps it as a character Value, so cText
  // equals it unchanged.
  list.SetIncidencia("C:\\Datos\\", "Tabla: CLIENTES No se pudo actualizar", TI_ERROR);
  // No type given, so the default TI_MENSAJE is stored, as items[1] checks.
  list.SetIncidencia("C:\\Datos\\", "sin tipo");
  list.SetIncidenciaArray({TI_OK, "X", "Y"});
  EXPECT_TRUE(list.TieneIncidencias());
  const auto& items = list.GetDataSource();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].nType, TI_ERROR);
  EXPECT_EQ(items[1].nType, TI_MENSAJE);
  EXPECT_EQ(items[1].cText, "sin tipo");
  EXPECT_EQ(items[2].cSubject, "X");

  EXPECT_EQ(list.aListBmp()[0], "BMPDISABLE");
  EXPECT_EQ(list.aListBmp()[1], "BMPENABLE");
  EXPECT_EQ(list.aListBmp()[2], "BMPUNCHECKED");
  // SetBmp stores at type - 1, so type 2 replaces the second name. Types 0 and 4 are out of range
  // and the empty name is ignored, so the third name keeps its default.
  list.SetBmp(2, "OTRO");
  list.SetBmp(0, "NADA");
  list.SetBmp(4, "NADA");
  list.SetBmp(3, "");
  EXPECT_EQ(list.aListBmp()[1], "OTRO");
  EXPECT_EQ(list.aListBmp()[2], "BMPUNCHECKED");

  // The base window: "Incidencia" and "Causa" without the type column, the type number with it.
  auto window = list.BuildWindow();
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->cTitle, "Listado de incidencias");
  // Without lShowType, BuildWindow erases the first heading "T" together with the type column.
  EXPECT_EQ(window->aHeaders, (std::vector<std::string>{"Incidencia", "Causa"}));
  EXPECT_EQ(window->aRows[0],
            (std::vector<std::string>{"C:\\Datos\\", "Tabla: CLIENTES No se pudo actualizar"}));
  MostrarOptions with_type;
  with_type.lShowType = true;
  window = list.BuildWindow(with_type);
  EXPECT_EQ(window->aHeaders.size(), 3u);
  // The third row has type TI_OK, and std::to_string gives "2" for the type cell.
  EXPECT_EQ(window->aRows[2], (std::vector<std::string>{"2", "X", "Y"}));

  // End empties the records and blanks all three bitmap names.
  list.End();
  EXPECT_TRUE(list.GetDataSource().empty());
  EXPECT_EQ(list.aListBmp()[0], "");
}

// dateFormat is set first, because dtoc depends on it for the date cases.
TEST(IncidentList, TextsOfOtherTypes) {
  xbase::settings().dateFormat = "dd-mm-yy";
  struct Case {
    xbase::Value value;
    std::string text;
  } cases[] = {
      {xbase::Value::integer(5), "         5"},
      {xbase::Value::integer(-1234567), "  -1234567"},
      {xbase::Value::number(2.5, 10, 1), "         3"},  // width 10, no decimals
      {xbase::Value::date(xbase::julian_from_ymd(2013, 4, 15)), "15-04-13"},
      {xbase::Value::date(xbase::kEmptyDate), "  -  -  "},
      {xbase::Value::logical(true), "CIERTO"},
      {xbase::Value::logical(false), "FALSO"},
      {xbase::Value::character("texto  "), "texto  "},
      {xbase::Value::memo("memo"), "memo"},
      {xbase::Value::nil(), ""},
  };
  // Each value is checked through incident_text and also through SetIncidencia, which stores that
  // same text as cText.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(incident_text(c.value), c.text);
    CListIncidencia list;
    list.SetIncidencia("s", c.value, TI_ERROR);
    EXPECT_EQ(list.GetDataSource().at(0).cText, c.text);
  }
}

// The table is created only by the first SetIncidencia. Until then TieneIncidencias is false.
// GetDataSource answers "" because opening a missing file is not a sharing or lock violation, so
// AbrirDBF gives up after the first attempt.
TEST(IncidentTable, NothingRecordedMeansNoFile) {
  TempDir dir;
  CListIncidenciaActua list(dir.path().string());
  EXPECT_FALSE(list.TieneIncidencias());
  EXPECT_EQ(list.TypeDataSource(), "ALIAS");
  EXPECT_EQ(list.GetDataSource(), "");
  EXPECT_FALSE(list.BuildWindow(CListIncidenciaActua::WindowOptions()).has_value());
  EXPECT_FALSE(list.MostrarIncidencias().has_value());
  list.End();
  EXPECT_FALSE(std::filesystem::exists(dir.file("Incidents.dbf")));
}

TEST(IncidentTable, ExactStructureTextsCutAndNumberStoredAsStr) {
  TempDir dir;
  CListIncidenciaActua list(dir.path().string());
  std::string long_subject(150, 's');
  // Marks the hundredth byte, the last one that the 100-wide field keeps.
  long_subject[99] = 'X';
  // The hundredth byte of this text is a non-ASCII byte. Whatever follows it is cut, so the cut
  // counts bytes, not letters.
  std::string long_text = std::string(99, 't') + "\xf3" + "despu\xe9s";
  list.SetIncidencia(long_subject, long_text, TI_ERROR);
  // An integer goes through incident_text, which gives "         5", width 10, before it is
  // stored.
  list.SetIncidencia("C:\\App\\EMP0001\\", xbase::Value::integer(5), TI_ERROR);
  list.SetIncidencia("", xbase::Value::logical(true), TI_OK);
  EXPECT_TRUE(list.TieneIncidencias());

  const std::string path = dir.file("Incidents.dbf");
  {
    auto table = xbase::Table::open(path, true, true);
    ASSERT_EQ(table->field_count(), 3);
    struct Field {
      const char* name;
      char type;
      int width, decimals;
    } expected[] = {{"NTYPE", 'N', 1, 0}, {"CINCIDEN", 'C', 100, 0}, {"CREASON", 'C', 100, 0}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(table->field_name(i + 1), expected[i].name);
      EXPECT_EQ(table->field_type(i + 1), expected[i].type);
      EXPECT_EQ(table->field_width(i + 1), expected[i].width);
      EXPECT_EQ(table->field_decimals(i + 1), expected[i].decimals);
    }
    EXPECT_EQ(table->header().version, 0x03);
    EXPECT_FALSE(table->has_index());
  }
  // The field descriptors are those of the table the runtime writes.
  std::string ours = xbase::testing::read_bytes(path);
  std::string theirs = xbase::testing::read_bytes(xbase::testing::fixture("Incidents.dbf"));
  // Bytes 8 to 11 hold the header and record lengths. The comparison from byte 32 covers the three
  // 32-byte field descriptors.
  ASSERT_GE(ours.size(), 130u);
  EXPECT_EQ(ours.substr(8, 4), theirs.substr(8, 4));  // header and record lengths
  EXPECT_EQ(ours.substr(32, 98), theirs.substr(32, 98));
  // Shared appends write over the end-of-file byte and add none.
  EXPECT_EQ(ours.size(), 130u + 3 * 202u);

  auto rows = read_rows(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, "1");
  EXPECT_EQ(rows[0].subject, long_subject.substr(0, 100));
  EXPECT_EQ(rows[0].text, long_text.substr(0, 100));
  EXPECT_EQ(rows[1].subject, padded("C:\\App\\EMP0001\\"));
  EXPECT_EQ(rows[1].text, padded("         5"));
  // TI_OK is written as the single digit "2" in the one-digit NTYPE field.
  EXPECT_EQ(rows[2].type, "2");
  EXPECT_EQ(rows[2].text, padded("CIERTO"));
  // The memory keeps the whole text; only the table cuts it.
  EXPECT_EQ(list.CListIncidencia::GetDataSource()[0].cSubject, long_subject);
}

// The child's return codes tell the failures apart: 2 means the child did not see the parent's
// table, 3 means its memory held something other than its own two incidents.
TEST(IncidentTable, ProcessesOfOneRunAppendInTurn) {
  TempDir dir;
  const std::string folder = dir.path().string();
  CListIncidenciaActua parent(folder);
  parent.SetIncidencia("comun", "primera", TI_ERROR);

  int rc = in_child([&] {
    CListIncidenciaActua child(folder);
    if (!child.TieneIncidencias()) return 2;  // sees the parent's table
    child.SetIncidencia("EMP0001", "Tabla: DIARIO No se pudo actualizar", TI_ERROR);
    child.SetIncidencia("EMP0001", "Tabla: DIARIO No se pudo indexar", TI_ERROR);
    return child.CListIncidencia::GetDataSource().size() == 2 ? 0 : 3;
  });
  ASSERT_EQ(rc, 0);
  rc = in_child([&] {
    CListIncidenciaActua child(folder);
    child.SetIncidencia("EMP0002", "Comando: ASIENTOS. No se pudo ejecutar", TI_ERROR);
    return 0;
  });
  ASSERT_EQ(rc, 0);
  // Appended after both children have exited, so it must come last in the file.
  parent.SetIncidencia("comun", "\xfaltima", TI_ERROR);

  auto rows = read_rows(dir.file("Incidents.dbf"));
  std::vector<std::string> texts;
  // Removes the padding before comparing the texts.
  for (const Row& r : rows) texts.push_back(r.text.substr(0, r.text.find_last_not_of(' ') + 1));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"primera", "Tabla: DIARIO No se pudo actualizar",
                                      "Tabla: DIARIO No se pudo indexar",
                                      "Comando: ASIENTOS. No se pudo ejecutar", "\xfaltima"}));
  // Each process's memory holds its own incidents only.
  EXPECT_EQ(parent.CListIncidencia::GetDataSource().size(), 2u);
}

// The child opens the table exclusively, signals through the pipe, holds the table for 700 ms and
// then closes it. The parent's attempts are 500 ms apart, at about 0, 500 and 1000 ms, so a later
// attempt finds the table free within the five tries.
TEST(IncidentTable, TableHeldForAMomentByAnotherProcessIsWaitedFor) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::string path = dir.file("Incidents.dbf");
  CListIncidenciaActua list(folder);
  list.SetIncidencia("a", "antes", TI_ERROR);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    auto held = xbase::Table::open(path, /*shared=*/false);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    usleep(700 * 1000);
    held->close();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // KeepNetworkFlag saves this value before the failed attempts and puts it back afterwards.
  xbase::settings().networkError = false;
  list.SetIncidencia("b", "durante", TI_ERROR);
  EXPECT_FALSE(xbase::settings().networkError);  // the caller's flag is left alone
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  auto rows = read_rows(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text, padded("durante"));
}

// HoldingChild keeps the table open until release(), so all five attempts are made while the table
// is held.
TEST(IncidentTable, TableHeldTooLongKeepsTheIncidentInMemory) {
  TempDir dir;
  const std::string path = dir.file("Incidents.dbf");
  CListIncidenciaActua list(dir.path().string());
  list.SetIncidencia("a", "antes", TI_ERROR);

  std::unique_ptr<xbase::Table> held;  // the child's: it keeps the table open until released
  test_support::HoldingChild other([&] { held = xbase::Table::open(path, /*shared=*/false); });
  ASSERT_TRUE(other.running());
  // SetIncidencia returns quietly: the incident is kept in memory but never reaches the table.
  EXPECT_NO_THROW(list.SetIncidencia("b", "perdida para la tabla", TI_ERROR));
  other.release();

  EXPECT_EQ(list.CListIncidencia::GetDataSource().size(), 2u);
  EXPECT_EQ(read_rows(path).size(), 1u);
}

// Cases: a missing folder, a folder name that is a file, and a read-only folder all fail at
// temp_file. The damaged table exists, so CrearDBF answers true at once, but open_shared fails and
// nothing is written to it.
TEST(IncidentTable, TableThatCannotBeMadeKeepsTheIncidentInMemory) {
  TempDir dir;
  xbase::testing::write_bytes(dir.file("a_file"), "not a folder");
  const std::string damaged = "damaged";
  std::filesystem::create_directories(dir.path() / damaged);
  xbase::testing::write_bytes(dir.file(damaged + "/Incidents.dbf"), "\x03garbage");
  std::filesystem::create_directories(dir.path() / "readonly");
  std::filesystem::permissions(dir.path() / "readonly", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
  struct Case {
    const char* name;
    std::string folder;
    bool file_after;  // whether Incidents.dbf exists afterwards
  } cases[] = {
      {"missing folder", dir.file("missing"), false},
      {"a file where the folder should be", dir.file("a_file"), false},
      {"damaged table", dir.file(damaged), true},
      {"read-only folder", dir.file("readonly"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A process running as root can write to the read-only folder, so that case would not fail and
    // is skipped.
    if (std::string(c.name) == "read-only folder" && geteuid() == 0)
      continue;  // root writes anyway
    CListIncidenciaActua list(c.folder);
    EXPECT_NO_THROW(list.SetIncidencia("s", "t", TI_ERROR));
    EXPECT_EQ(list.CListIncidencia::GetDataSource().size(), 1u);
    EXPECT_EQ(list.TieneIncidencias(), c.file_after);
    // Here CrearDBF answers true exactly when the file exists, so it matches file_after.
    EXPECT_EQ(list.CrearDBF(), c.file_after);
  }
  // The damaged file is left byte for byte as it was.
  EXPECT_EQ(xbase::testing::read_bytes(dir.file(damaged + "/Incidents.dbf")), "\x03garbage");
  // Gives back write permission so that TempDir can delete the folder.
  std::filesystem::permissions(dir.path() / "readonly", std::filesystem::perms::owner_all);
}

TEST(IncidentTable, RunWindowShowsRutaAndIncidenciaInRecordOrder) {
  TempDir dir;
  CListIncidenciaActua list(dir.path().string());
  list.SetIncidencia("C:\\App\\EMP0001\\", "Tabla: DIARIO No se pudo actualizar", TI_ERROR);
  list.SetIncidencia("C:\\App\\COMUN\\",
                     "No se ha podido actualizar el men\xfa de la aplicaci\xf3n", TI_ERROR);

  // A table of the caller's stays current and open.
  xbase::Table::create(dir.file("otra.dbf"), {{"A", 'C', 2, 0}});
  xbase::WorkAreas& areas = xbase::work_areas();
  std::string mine = areas.open(dir.file("otra.dbf"), "OTRA", true);

  auto window = list.BuildWindow(CListIncidenciaActua::WindowOptions());
  ASSERT_TRUE(window.has_value());
  // window_rows remembers the current alias, closes its own work area and selects the caller's
  // area again.
  EXPECT_EQ(areas.current_alias(), mine);
  EXPECT_EQ(areas.aliases(), std::vector<std::string>{mine});
  areas.close(mine);

  EXPECT_EQ(window->aHeaders, (std::vector<std::string>{"Ruta", "Incidencia"}));
  ASSERT_EQ(window->aRows.size(), 2u);
  // Cells are read back at full field width, so they come padded.
  EXPECT_EQ(window->aRows[0][0], padded("C:\\App\\EMP0001\\"));
  EXPECT_EQ(window->aRows[1][1],
            padded("No se ha podido actualizar el men\xfa de la aplicaci\xf3n"));
  // Rendering drops the padding and sizes each column to its longest cell. The "Ruta" column is 15
  // wide, the length of "C:\App\EMP0001\", and two spaces separate the columns.
  EXPECT_EQ(render_incident_window(*window, 80),
            "Listado de incidencias\n"
            "======================\n"
            "\n"
            "Ruta             Incidencia\n"
            "---------------  ---------------------------------------------------\n"
            "C:\\App\\EMP0001\\  Tabla: DIARIO No se pudo actualizar\n"
            "C:\\App\\COMUN\\    No se ha podido actualizar el men\xc3\xba de la "
            "aplicaci\xc3\xb3n\n");

  auto with_type = list.BuildWindow(CListIncidenciaActua::WindowOptions("Otro", true));
  EXPECT_EQ(with_type->aHeaders, (std::vector<std::string>{"T", "Ruta", "Incidencia"}));
  // The type cell comes from the raw NTYPE byte "1", parsed back to TI_ERROR and printed with
  // std::to_string.
  EXPECT_EQ(with_type->aRows[0][0], "1");
  EXPECT_EQ(with_type->cTitle, "Otro");
}

}  // namespace
}  // namespace renova
