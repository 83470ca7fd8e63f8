/*
 * Keeps a numbered list of messages read from an XML file and shows them in the environment's
 * message box, with placeholders filled in and the answer passed back. Until a list is loaded, a
 * request for a catalogue message ends in one fixed box text. Showing and asking run through one
 * shared function, which picks the style and decides whether the run ends. A smaller set of texts
 * is built into the code and needs no loaded file.
 */
#include "environment/messages.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "environment/bounded_xml.h"
#include "environment/environment.h"
#include "environment/text.h"
#include "platform/codepage.h"

namespace xfr {
namespace {

// The whole text has to be a number, apart from blanks around it: "48 " gives 48, while "48x",
// "abc" and a missing attribute give 0.
int32_t NumberOrZero(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  if (end == text || end == nullptr || *end != '\0') return 0;
  return static_cast<int32_t>(value);
}


}  // namespace

MessageCatalogue::LoadResult MessageCatalogue::Load(const std::string& host_path) {
  LoadResult result;
  // Cleared before the file is tried, so a failed load leaves no entries of an earlier catalogue
  // behind.
  messages_.clear();
  pugi::xml_document doc;
  // No external entities: pugixml never resolves them.
  if (!LoadBoundedXmlFile(doc, host_path, pugi::parse_default | pugi::parse_ws_pcdata).ok) return result;
  result.opened = true;
  for (const pugi::xpath_node& node : doc.select_nodes("//Messaggio")) {
    pugi::xml_node element = node.node();
    ClsMsg msg;
    msg.Id = NumberOrZero(element.attribute("Id").as_string());
    msg.Buttons = NumberOrZero(element.attribute("Btns").as_string());
    msg.Msg = platform::Utf8ToCp1252(element.text().get());
    std::string key = std::to_string(msg.Id);
    // The first entry wins. Ids that are not numbers become 0, so a second one of these is
    // reported as a repeat of 0; an id met three times is listed twice.
    if (messages_.count(key) != 0) {
      result.duplicates.push_back(msg.Id);
      continue;
    }
    messages_.emplace(std::move(key), std::move(msg));
  }
  return result;
}

// The key is built as Load builds it, from the parsed number, so an Id written "007" is found
// under 7. The pointer refers into the map and is good only until the next Load.
const ClsMsg* MessageCatalogue::Find(int32_t id) const {
  auto it = messages_.find(std::to_string(id));
  return it == messages_.end() ? nullptr : &it->second;
}

void LoadMessageCatalogue(Environment& env, const std::string& windows_path) {
  std::string host = env.HostPathOrEmpty(windows_path);
  MessageCatalogue::LoadResult result = env.catalogue().Load(host);
  if (!result.opened) {
    ShowMessage(env, 90028, windows_path);
    return;
  }
  if (!result.duplicates.empty()) {
    std::string ids;
    for (int32_t id : result.duplicates) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    env.box().Show(windows_path + ": Id ripetuti (vale il primo): " + ids, kIconWarning, 0);
  }
}

namespace {

int ShowCatalogueMessage(Environment& env, int32_t number, const std::string* const (&values)[5], int caller_style,
                         int stop_answer) {
  MessageCatalogue& catalogue = env.catalogue();
  if (catalogue.empty()) {
    env.box().Show("File Messaggi non aperto", kStyleOk, number);
    return 0;
  }
  const ClsMsg* msg = catalogue.Find(number);
  if (msg == nullptr) {
    env.box().Show("Id " + std::to_string(number) + " del messaggio non trovato", kStyleOk, number);
    return 0;
  }
  int style = msg->Buttons;
  if (caller_style > 0) {
    // A Btns value of -2 marks a message that leaves the style to the caller. With any other value
    // a caller's style is refused: message 90067 appears in its place and the answer is 0.
    if (msg->Buttons != -2) {
      if (const ClsMsg* refusal = catalogue.Find(90067)) {
        env.box().Show(refusal->Msg, refusal->Buttons, 90067);
        if (refusal->Buttons == kIconError) env.FatalShutdown();
      } else {
        env.box().Show("Id " + std::to_string(number) + " del messaggio non trovato", kStyleOk, number);
      }
      return 0;
    }
    style = caller_style;
  }
  // A copy is filled in, since the stored text must keep its placeholders for the next showing.
  std::string text = msg->Msg;
  for (int i = 0; i < 5; ++i) text = ReplaceAll(text, "%" + std::to_string(i + 1), *values[i]);
  int answer = env.box().Show(text, style, number, stop_answer);
  // Equality, not a bit test: 48 also contains the bit of 16, yet a warning must let the run go
  // on. The box comes first, so the text is out before the shutdown.
  if (style == kIconError) env.FatalShutdown();
  return answer;
}

}  // namespace

int ShowMessage(Environment& env, int32_t number, const std::string& p1, const std::string& p2,
                const std::string& p3, const std::string& p4, const std::string& p5, int caller_style) {
  const std::string* const values[5] = {&p1, &p2, &p3, &p4, &p5};
  return ShowCatalogueMessage(env, number, values, caller_style, kAnswerNone);
}

int AskMessage(Environment& env, int32_t number, int stop_answer) {
  const std::string none;
  const std::string* const values[5] = {&none, &none, &none, &none, &none};
  return ShowCatalogueMessage(env, number, values, 0, stop_answer);
}

// The switch that holds a number decides its severity: the first gives a warning, the second an
// error. A number in neither keeps the error icon and is therefore fatal when shown. `icon` is
// written without a check and must not be null.
std::string UserManagementText(int32_t number, int* icon) {
  *icon = kIconWarning;
  const char* utf8 = nullptr;
  switch (number) {
    case 90012: utf8 = "Funzione non attivabile. Ci sono altri utenti!"; break;
    case 95052: utf8 = "E' in corso un'operazione esclusiva sugli archivi dall'utente: %1"; break;
    case 95183: utf8 = "l 'utente %1 non è abilitato ad utilizzare il programma %2.\r\n(Gestione Utenti - Sezione Programmi)"; break;
    case 95187: utf8 = "L'utente %1 non ha l'accesso %2 nella Gestione Utenti."; break;
    case 95223: utf8 = "L'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti."; break;
    case 95226:
      utf8 = "l'utente %1 non ha l'autorizzazione a %2 nella Gestione Utenti\r\n(i dati trasferiti da/verso altre procedure non sono inseriti/aggiornati).";
      break;
    case 95255: utf8 = "%1 è in uso dall'utente %2"; break;
    default: break;
  }
  if (utf8 == nullptr) {
    *icon = kIconError;
    switch (number) {
      case 95158: utf8 = "Errore chiamata %1\r\n(%2)"; break;
      case 95179: utf8 = "Il valore della proprietà App.Title <%1> è diverso dal valore <%2> presente nella Gestione Utenti."; break;
      case 95180: utf8 = "Errore di scrittura nella Gestione Utenti del campo %1 , Valore [%2]"; break;
      case 95184: utf8 = "Il programma %1 non è presente nella Gestione Utenti."; break;
      case 95185: utf8 = "Numero utenti superiore a 99."; break;
      default: utf8 = ""; break;
    }
  }
  return platform::Utf8ToCp1252(utf8);
}

void ShowUserManagementMessage(Environment& env, int32_t number, const std::string& p1, const std::string& p2) {
  int icon = 0;
  std::string text = UserManagementText(number, &icon);
  text = ReplaceAll(ReplaceAll(text, "%1", p1), "%2", p2);
  env.box().Show(text, icon | kStyleOk, number);
  if (icon == kIconError) env.FatalShutdown();
}

}  // namespace xfr
