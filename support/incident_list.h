// The incident list: the failures a run must tell the user about, as (type, subject, text).
// CListIncidencia keeps them in memory; CListIncidenciaActua, the list of an update run, also
// appends each one to "Incidents.dbf" in the run's result folder, so that the child processes of
// one run share one list and the file's existence says whether the run had incidents. Neither
// class decides what counts as an incident: the updaters do.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/incident_window.h"
#include "xbase/dbf_header.h"
#include "xbase/value.h"

namespace renova {

// Tipo_Incidencia.
enum TipoIncidencia : int { TI_ERROR = 1, TI_OK = 2, TI_MENSAJE = 3 };

struct Incidencia {
  int nType = TI_MENSAJE;
  std::string cSubject;  // Windows-1252
  std::string cText;     // already turned into text
};

// The arguments of the list window. The pixel geometry, button captions, column widths and
// justification of a windowed list have no meaning on the console and are not kept.
struct MostrarOptions {
  std::string cTitle = "Listado de incidencias";
  bool lShowType = false;
  std::vector<std::string> aHeaders = {"T", "Incidencia", "Causa"};
  std::string cHeading;
};

// The text an incident stores for a value: numbers as Str() with width 10, dates in their display
// form, logicals as "CIERTO"/"FALSO", texts unchanged, NIL as an empty text.
std::string incident_text(const xbase::Value& value);

class CListIncidencia {
 public:
  CListIncidencia();  // New
  virtual ~CListIncidencia() = default;
  CListIncidencia(const CListIncidencia&) = delete;
  CListIncidencia& operator=(const CListIncidencia&) = delete;

  virtual void SetIncidencia(std::string_view subject, const xbase::Value& text,
                             int type = TI_MENSAJE);
  void SetIncidencia(std::string_view subject, std::string_view text, int type = TI_MENSAJE) {
    SetIncidencia(subject, xbase::Value::character(text), type);
  }
  void SetIncidenciaArray(Incidencia incidencia);

  virtual bool TieneIncidencias() const { return tieneIncidencias; }

  // The incidents of this process in the order recorded, and what kind of source that is.
  const std::vector<Incidencia>& GetDataSource() const { return aIncidencias; }
  virtual std::string TypeDataSource() const { return "ARRAY"; }

  // Bitmap resource of a type (1..3); other types and empty names are ignored.
  void SetBmp(int type, std::string_view name);
  const std::array<std::string, 3>& aListBmp() const { return aListBmp_; }

  // Prints the list on the console. Answers 2 when it was shown (the window counts as closed at
  // once), NIL when there are no incidents or no terminal to show them on.
  std::optional<int> MostrarIncidencias(const MostrarOptions& options = {});
  // The window MostrarIncidencias shows; NIL when there are no incidents.
  std::optional<IncidentWindow> BuildWindow(const MostrarOptions& options = {});

  // Empties the list and the bitmap names.
  virtual void End();

 protected:
  // The rows the window shows, as (type, subject, text).
  virtual std::vector<Incidencia> window_rows();

  std::vector<Incidencia> aIncidencias;
  bool tieneIncidencias = false;
  std::array<std::string, 3> aListBmp_;
};

// The update run's list over "Incidents.dbf". Opens and appends retry for a short while, since
// another process of the same run may hold the table for a moment; a table that cannot be created,
// opened or appended to leaves the incident in memory only, without a message.
class CListIncidenciaActua : public CListIncidencia {
 public:
  explicit CListIncidenciaActua(std::string cPathResultUpdate);

  void SetIncidencia(std::string_view subject, const xbase::Value& text,
                     int type = TI_MENSAJE) override;
  using CListIncidencia::SetIncidencia;

  // True when "Incidents.dbf" exists in the result folder, whichever process wrote it.
  bool TieneIncidencias() const override;
  std::string TypeDataSource() const override { return "ALIAS"; }
  // Opens the table in a work area and answers its alias ("" when it cannot be opened); the
  // caller closes the area.
  std::string GetDataSource();
  std::string AbrirDBF();
  // Creates the table when missing; false when it is missing and cannot be created.
  bool CrearDBF();

  // The run's list: headings "T", "Ruta", "Incidencia" (without the type column by default).
  std::optional<int> MostrarIncidencias(std::string cTitle = "Listado de incidencias",
                                        bool lShowType = false);
  static MostrarOptions WindowOptions(std::string cTitle = "Listado de incidencias",
                                      bool lShowType = false);

  // Full name of the table.
  std::string file_name() const;
  const std::string& result_folder() const { return cPathResultUpdate; }
  static const std::vector<xbase::FieldSpec>& aDbStructFile();

 protected:
  std::vector<Incidencia> window_rows() override;
  // Packs the result documents and hands them to the user's mail program (see send_mail.h).
  std::optional<int> SendMail();

  std::string cPathResultUpdate;
  std::string cFileName = "Incidents.dbf";
};

}  // namespace renova
