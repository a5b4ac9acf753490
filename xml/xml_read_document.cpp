#include "xml/xml_read_document.h"

#include "paths/text_trim.h"
#include "platform/os_error.h"
#include "support/progress_update.h"
#include "support/user_interface.h"
#include "xml/file_text.h"

namespace renova {

namespace {

constexpr std::size_t kChunk = 65535;
constexpr std::size_t npos = std::string_view::npos;

// Text from the position up to the next occurrence of the pattern, or npos.
std::size_t seek(std::string_view text, std::string_view pattern, std::size_t position) {
  if (position > text.size()) return npos;
  return text.find(pattern, position);
}

}  // namespace

void CXmlReadDocument::LoadFile(std::string_view file_name) {
  cText.clear();
  std::string bytes;
  if (xml::read_file_text(file_name, bytes) != platform::kOsOk) {
    MsgStop("Error al  intentar abrir el archivo: " + std::string(file_name));
    return;
  }
  // The file is taken in chunks, each as text: a chunk's text ends at its first zero byte.
  std::size_t chunks = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    std::string_view chunk = std::string_view(bytes).substr(at, kChunk);
    cText += chunk.substr(0, chunk.find('\0'));
    if (++chunks % 1000 == 0) VL_SYSREFRESH();
  }
  std::string text = cText;  // Load keeps its own copy in cText
  Load(text);
}

void CXmlReadDocument::LoadDocument(std::string_view text, std::size_t& position) {
  std::string version, encoding;
  std::size_t at = seek(text, "<?xml", position);
  if (at != npos) {
    position = at + 1;
    std::size_t v = seek(text, "version=\"", position);
    if (v != npos) {
      position = v + 9;
      std::size_t close = seek(text, "\" ", position);
      if (close != npos) version = text.substr(position, close - position);
    }
    std::size_t e = seek(text, "encoding=\"", position);
    if (e != npos) {
      position = e + 10;
      std::size_t close = seek(text, "\"", position);
      if (close != npos) encoding = text.substr(position, close - position);
    }
    std::size_t end = seek(text, "?>", position);
    if (end != npos) position = end + 1;
  }
  oXmlDocument = std::make_unique<CXmlDocument>(std::move(version), std::move(encoding));
}

void CXmlReadDocument::LoadAtributos(std::string_view text,
                                     std::vector<std::pair<std::string, std::string>>& list) {
  while (true) {
    std::size_t eq = text.find('=');
    if (eq == npos) return;
    std::string name(internal::alltrim(text.substr(0, eq)));
    std::size_t open = text.find('"', eq + 1);
    if (open == npos) return;
    std::size_t close = text.find('"', open + 1);
    if (close == npos) {
      list.emplace_back(std::move(name), std::string(text.substr(open + 1)));
      return;
    }
    list.emplace_back(std::move(name), std::string(text.substr(open + 1, close - open - 1)));
    text = internal::alltrim(text.substr(close + 1));
    if (text.empty()) return;
  }
}

// Element content is parsed level by level from a work list rather than by recursion, so that deep
// nesting cannot exhaust the stack. Each parent's children are still added in document order, and
// every content is a view into the one text being read.
void CXmlReadDocument::Load(std::string_view text, const CXmlElement::Ptr& parent) {
  std::size_t start_position = 0;
  if (!oXmlDocument) {
    cText = std::string(text);
    text = cText;
    VL_SYSREFRESH();
    LoadDocument(text, start_position);
    VL_SYSREFRESH();
  }
  struct Work {
    std::string_view text;
    CXmlElement::Ptr parent;
    std::size_t position;
  };
  std::vector<Work> pending{{text, parent, start_position}};
  while (!pending.empty()) {
    Work work = std::move(pending.back());
    pending.pop_back();
    std::string_view t = work.text;
    std::size_t pos = work.position;
    std::size_t passes = 0;
    while (pos < t.size()) {
      if (++passes % 1000 == 0) VL_SYSREFRESH();
      const std::size_t pass_start = pos;
      std::size_t lt = seek(t, "<", pos);
      if (lt == npos) break;
      pos = lt + 1;
      if (t.substr(pos, 3) == "!--") {
        std::size_t end = seek(t, "-->", pos);
        if (end != npos) pos = end;
        pos = std::min(pos + 3, t.size());
        continue;
      }
      std::size_t gt = seek(t, ">", pos);
      if (gt == npos) break;
      std::string_view tag_text = t.substr(pos, gt - pos);
      std::string_view trimmed = internal::alltrim(tag_text);
      bool self_closing = !trimmed.empty() && trimmed.back() == '/';
      if (self_closing) {
        tag_text = trimmed.substr(0, trimmed.size() - 1);
        trimmed = internal::alltrim(tag_text);
      }
      std::size_t blank = trimmed.find(' ');
      std::string name(trimmed.substr(0, blank));
      std::vector<std::pair<std::string, std::string>> attributes;
      if (blank != npos) LoadAtributos(trimmed.substr(blank + 1), attributes);

      std::string_view content;
      const std::string closing = "</" + name + ">";
      if (self_closing) {
        pos = gt + 1;
      } else {
        pos = pass_start;
        const std::string opening = "<" + std::string(tag_text) + ">";
        std::size_t open = seek(t, opening, pos);
        std::size_t from = open == npos ? npos : open + opening.size();
        std::size_t close = from == npos ? npos : seek(t, closing, from);
        if (close != npos) content = t.substr(from, close - from);
      }

      CXmlElement::Ptr element = CXmlElement::New(name, work.parent);
      for (auto& [n, v] : attributes) element->SetAtributo(std::move(n), std::move(v));
      if (!work.parent) oXmlDocument->SetElement(element);  // a later top element replaces it

      if (!content.empty()) {
        if (content.find('<') != npos)
          pending.push_back({content, element, 0});
        else
          element->SetValue(std::string(content));
      }
      if (!self_closing) {
        // Past the first closing tag of that name after the pass's start; without one, reading
        // goes on after this tag (never back before it, which would read the tag again).
        std::size_t close = seek(t, closing, pos);
        pos = close != npos ? std::max(close + closing.size(), gt + 1) : gt + 1;
      }
    }
  }
}

void CXmlReadDocument::End() {
  if (oXmlDocument) oXmlDocument->End();
  oXmlDocument.reset();
}

}  // namespace renova
