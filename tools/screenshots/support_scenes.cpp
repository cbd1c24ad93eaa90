// Scenes of the support desk and the employee screen: the pages on a real
// AppState against their own local backend, set up through its control
// routes (sign-in without mail, hung or failing requests, staff answers).
#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "api/client.h"
#include "api/endpoints.h"
#include "features/corp/corp_screen.h"
#include "features/support/new_ticket_screen.h"
#include "features/support/support_screen.h"
#include "features/support/ticket_screen.h"
#include "kit/window/title_bar.h"
#include "runtime/async.h"
#include "runtime/pref_store.h"
#include "runtime/process.h"
#include "scenes.h"
#include "kit/overlay/modal.h"
#include "shell/host_services.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel::screenshots {
namespace {

// The mirror hosts, shared by the client's endpoints and faultAll, so a fault reaches every host
// the client may use.
const std::vector<std::string> kMirrors{"m1.localhost", "m2.localhost", "m3.localhost"};

// Polls `done`, running at most one pending main-context event per turn without blocking, then
// sleeping 2 ms. It returns true as soon as `done` holds and false once the deadline passes. The
// deadline is in microseconds: for ms=150, end = now + 150000.
bool waitFor(const std::function<bool()>& done, unsigned ms = 20000) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The predicate is never true, so this always waits `ms` while events keep being handled.
void pause(unsigned ms) {
  waitFor([] { return false; }, ms);
}

// This file's own local backend, with a synchronous client for its control
// routes.
class DeskBackend {
 public:
  // A function-local static: the first call starts the process, and every later call in this
  // process reuses it.
  static DeskBackend& get() {
    static DeskBackend b;
    return b;
  }
  // Other scene files run their own backend: clients of these scenes use this one.
  EndpointConfig endpoints() const { return EndpointConfig{kMirrors, port, caFile}; }
  // The session exists only if the backend became ready. The child is stopped only while it still
  // runs.
  ~DeskBackend() {
    if (session) g_object_unref(session);
    if (child && child->running()) child->terminate();
  }

  // A control or API call on 127.0.0.1; the answer's JSON (null on failure).
  nlohmann::json call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
                      const std::string& token = "") {
    // Port 0 means the backend never reported ready, so every call returns null without sending
    // anything.
    if (port <= 0) return nullptr;
    std::string url = "https://127.0.0.1:" + std::to_string(port) + path;
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    // soup_message_new gives null for a URL it cannot parse.
    if (!msg) return nullptr;
    // The bearer header is added only for calls on behalf of a user. Control routes are called
    // without a token.
    if (!token.empty())
      soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization", ("Bearer " + token).c_str());
    // A null body sends no request body. An empty object still sends "{}", as /__dev/reset does.
    if (!body.is_null()) {
      std::string text = body.dump();
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session, msg, nullptr, &error);
    nlohmann::json out;
    if (answer) {
      gsize n = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(answer, &n));
      // Parsing does not throw. An answer that is not JSON becomes null here, the same as a
      // transport failure.
      out = nlohmann::json::parse(std::string(data, n), nullptr, false);
      if (out.is_discarded()) out = nullptr;
      g_bytes_unref(answer);
    } else {
      std::fprintf(stderr, "support scenes: %s %s failed: %s\n", method.c_str(), path.c_str(), error->message);
      g_error_free(error);
    }
    g_object_unref(msg);
    return out;
  }
  // Returns an empty token when the answer is not an object or has no "token" field.
  std::string tokenFor(const std::string& email) {
    auto t = call("POST", "/__dev/token", {{"email", email}});
    return t.is_object() ? t.value("token", "") : "";
  }
  void faultAll(const std::string& fault) {
    for (const auto& d : kMirrors) call("POST", "/__dev/fault", {{"domain", d}, {"fault", fault}});
  }

 private:
  // Starts the server with port 0 and reads its output through onLine, which sets port and caFile.
  // If the start fails or no ready line comes within 30 s, port stays 0 and `session` stays null,
  // so call() returns null for every request.
  DeskBackend() {
    std::string program = devserverPath();
    try {
      child = ChildProcess::start(ProcessSpec{{program, "--port", "0"}}, [this](const std::string& line) { onLine(line); },
                                  [](int) {});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "support scenes: cannot start %s: %s\n", program.c_str(), e.what());
      return;
    }
    if (!waitFor([&] { return port > 0; }, 30000)) {
      std::fprintf(stderr, "support scenes: the local backend did not get ready\n");
      return;
    }
    session = soup_session_new();
    GError* error = nullptr;
    // Loads the CA file named in the ready line so the session accepts the local server's
    // certificate. If it cannot be loaded, the error is cleared and the session keeps its default
    // database.
    if (GTlsDatabase* db = g_tls_file_database_new(caFile.c_str(), &error)) {
      soup_session_set_tls_database(session, db);
      g_object_unref(db);
    } else {
      g_clear_error(&error);
    }
  }

  // The environment variable wins. Otherwise two paths relative to the executable's directory are
  // tried, and last the bare name for a PATH lookup. For an executable at /b/tools/screenshots/x
  // this tries /b/tools/screenshots/tools/devserver/quorvel-devserver, then
  // /b/tools/screenshots/../devserver/quorvel-devserver.
  static std::string devserverPath() {
    if (const char* p = g_getenv("QUORVEL_DEVSERVER")) return p;
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    char* dirName = exe ? g_path_get_dirname(exe) : g_strdup(".");
    std::string dir = dirName;
    g_free(dirName);
    g_free(exe);
    for (const char* rel : {"/tools/devserver/quorvel-devserver", "/../devserver/quorvel-devserver"}) {
      std::string path = dir + rel;
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return path;
    }
    return "quorvel-devserver";
  }

  void onLine(const std::string& line) {
    // "ready https://api.m1.localhost:PORT /path/to/ca.pem"
    if (line.rfind("ready ", 0) != 0) return;
    auto space = line.find(' ', 6);
    auto colon = line.rfind(':', space);
    if (colon == std::string::npos || space == std::string::npos) return;
    caFile = line.substr(space + 1);
    port = std::atoi(line.substr(colon + 1, space - colon - 1).c_str());
  }

  std::shared_ptr<ChildProcess> child;
  SoupSession* session = nullptr;
  int port = 0;
  std::string caFile;
};

// Each engine call finishes at once, so AppState can run its connect and cleanup paths without
// touching the system.
class StillEngine : public VpnEngine {
 public:
  Task<void> connect(std::string, bool, std::vector<std::string>) override { co_return; }
  Task<void> disconnect() override { co_return; }
  Task<void> cleanupAtLaunch() override { co_return; }
};

// A signed-in client with its page stack in the window frame. Never freed:
// requests may still run when the picture is taken.
class DeskScene : public SceneView {
 public:
  // The order matters. The keyring is switched off before anything stores a token. /__dev/reset
  // gives every scene the same backend data. The token is saved before ApiClient is made. With an
  // empty e-mail the client stays signed out.
  explicit DeskScene(const std::string& email) : frame(control) {
    g_setenv("QUORVEL_NO_KEYRING", "1", TRUE);
    DeskBackend& backend = DeskBackend::get();
    backend.call("POST", "/__dev/reset", nlohmann::json::object());
    char* dir = g_dir_make_tmp("quorvel-desk-XXXXXX", nullptr);
    prefs = new PrefStore(std::string(dir ? dir : "/tmp") + "/prefs.json");
    g_free(dir);
    // Marks the tour as done, so no tour covers the support pages.
    prefs->setBool("tour_done_v2", true);
    if (!email.empty()) {
      token = backend.tokenFor(email);
      prefs->setString("auth_token", token);
    }
    api = new ApiClient(*prefs, DeskBackend::get().endpoints());
    state = new AppState(*api, *prefs, std::make_unique<StillEngine>());
    if (!email.empty()) {
      bool done = false;
      // The pointers are passed as arguments, not captured, so they live in the coroutine frame
      // and outlive the temporary lambda.
      spawn([](AppState* st, bool* d) -> Task<void> {
        co_await st->refreshAccount();
        *d = true;
      }(state, &done));
      // Pumps the loop until the account refresh is over. After the 20 s default it goes on with
      // whatever has loaded.
      waitFor([&] { return done; });
    }
    host = new HostServices();
    pages = new PageStack();
    router = new Router(*state, *pages, *host);
    // The page stack sits inside the desktop frame, so the picture includes the window's title
    // bar.
    frame.setChild(*pages);
  }
  PageContext& context() { return router->context(); }
  Gtk::Widget& root() override { return frame; }
  // The builder's steps run first, then a 400 ms pause.
  void shown() override {
    if (after) after();
    // Whatever the page loads on opening arrives before the picture.
    pause(400);
  }

  std::function<void()> after;
  // Empty when signed out. Used for direct API calls made on the user's behalf, as in ticketWith
  // and chatScene.
  std::string token;
  PrefStore* prefs;
  ApiClient* api;
  AppState* state;
  HostServices* host;
  PageStack* pages;
  Router* router;

 private:
  // Declared before `frame`, so it is built first and is a finished object when the constructor
  // passes it to `frame`.
  StillWindowControl control;
  DesktopFrame frame;
};

// A support page for `email`, pushed over an empty bottom page.
template <class Page, class... Args>
std::unique_ptr<SceneView> deskPage(const std::string& email, std::function<void(DeskScene&, Page&)> drive,
                                    Args... args) {
  // Builds the scene, gives it an empty bottom page and pushes one `Page`, made from the context
  // plus `args`. `raw` stays valid while the stack owns the page, and `drive` runs only from the
  // after hook.
  auto scene = std::make_unique<DeskScene>(email);
  scene->pages->setBottom(std::make_unique<Gtk::Box>());
  auto page = std::make_unique<Page>(scene->context(), args...);
  Page* raw = page.get();
  scene->pages->push(std::move(page));
  DeskScene* s = scene.get();
  if (drive) scene->after = [s, raw, drive] { drive(*s, *raw); };
  return scene;
}

// Answers the desktop's file chooser with `path`, as a person would.
void chooseFile(const std::string& path) {
  // Polls the toplevel windows until a visible file chooser appears; when several match, the last
  // one in the list is used. If none appears before the timeout, nothing is chosen.
  GtkWidget* dialog = nullptr;
  waitFor([&] {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
    g_list_free(tops);
    return dialog != nullptr;
  });
  if (!dialog) return;
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), path.c_str());
  // Selection may take effect later, so this waits until the chooser reports `path` before
  // accepting.
  waitFor([&] {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    bool same = chosen && path == chosen;
    g_free(chosen);
    return same;
  });
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

// A screenshot-like picture to attach: the kit's colours in bands.
std::string samplePicture() {
  // Built once per process and reused by every scene: 640×400 in five bands of 80 rows each, so
  // band i fills rows i*80 to i*80+79.
  static std::string path = [] {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 640, 400);
    const guint32 bands[] = {0x070B14FF, 0x131C33FF, 0x5B8CFFFF, 0x8B5BFFFF, 0x2FD483FF};
    for (int i = 0; i < 5; ++i) {
      GdkPixbuf* sub = gdk_pixbuf_new_subpixbuf(p, 0, i * 80, 640, 80);
      gdk_pixbuf_fill(sub, bands[i]);
      g_object_unref(sub);
    }
    char* dir = g_dir_make_tmp("quorvel-desk-picture-XXXXXX", nullptr);
    // Falls back to /tmp if no temp dir could be made.
    std::string file = std::string(dir ? dir : "/tmp") + "/screenshot.png";
    g_free(dir);
    gdk_pixbuf_save(p, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
    return file;
  }();
  return path;
}

std::string base64File(const std::string& path) {
  gchar* data = nullptr;
  gsize n = 0;
  // An unreadable file gives an empty string, not an error.
  if (!g_file_get_contents(path.c_str(), &data, &n, nullptr)) return "";
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(data), n);
  std::string out = b;
  g_free(b);
  g_free(data);
  return out;
}

// The id and subject of the user's first ticket in `status`.
std::pair<long long, std::string> ticketWith(DeskScene& s, const std::string& status) {
  // Takes the first match in the order the API lists the tickets. If nothing matches or the
  // request fails, it returns id 0 and an empty subject.
  auto list = DeskBackend::get().call("GET", "/support/tickets", nullptr, s.token);
  if (list.is_array())
    for (const auto& t : list)
      if (t.value("status", "") == status) return {t.value("id", 0LL), t.value("subject", "")};
  return {0, ""};
}

// ---- the ticket list ----

SceneRegistration regListTickets({"support-list-tickets", 480, 900, [] {
                                    // The same page for two accounts: one whose backend data has
                                    // tickets, and one used for the empty list.
                                    return deskPage<SupportScreen>("user@quorvel.test", {});
                                  }});
SceneRegistration regListEmpty({"support-list-empty", 480, 900, [] {
                                  return deskPage<SupportScreen>("fresh@quorvel.test", {});
                                }});
SceneRegistration regListLoading({"support-list-loading", 480, 900, [] {
                                    auto scene = std::make_unique<DeskScene>("user@quorvel.test");
                                    // The fault is set after the constructor's account refresh has
                                    // succeeded and before the page is pushed, so only the page's
                                    // own requests are affected and the list stays loading.
                                    DeskBackend::get().faultAll("hang");
                                    scene->pages->setBottom(std::make_unique<Gtk::Box>());
                                    scene->pages->push(std::make_unique<SupportScreen>(scene->context()));
                                    return std::unique_ptr<SceneView>(std::move(scene));
                                  }});
SceneRegistration regListError({"support-list-error", 480, 900, [] {
                                  auto scene = std::make_unique<DeskScene>("user@quorvel.test");
                                  DeskBackend::get().faultAll("error500detail");
                                  scene->pages->setBottom(std::make_unique<Gtk::Box>());
                                  scene->pages->push(std::make_unique<SupportScreen>(scene->context()));
                                  // An extra 1.5 s, on top of the usual 400 ms, gives the failed
                                  // request time to reach its error view.
                                  scene->after = [] { waitFor([] { return false; }, 1500); };
                                  return std::unique_ptr<SceneView>(std::move(scene));
                                }});

// ---- the new ticket form ----

SceneRegistration regNewTicket({"support-new-ticket", 480, 900, [] {
                                  return deskPage<NewTicketScreen>("fresh@quorvel.test", {});
                                }});
SceneRegistration regNewTicketPicture(
    {"support-new-ticket-picture", 480, 1000, [] {
       return deskPage<NewTicketScreen>("fresh@quorvel.test", [](DeskScene&, NewTicketScreen& form) {
         // Clicks the topic chip whose label matches, looking at each child of the chip row.
         if (auto* chips = findNamed(form, "topic-chips"))
           for (auto* w : static_cast<Gtk::Container*>(chips)->get_children())
             if (auto* b = dynamic_cast<Gtk::ToggleButton*>(findNamed(*w, "topic-chip"));
                 b && b->get_label() == "Не подключается")
               b->clicked();
         if (auto* t = dynamic_cast<Gtk::TextView*>(findNamed(form, "ticket-text")))
           t->get_buffer()->set_text(
               "После обновления не подключается к Франкфурту: кольцо крутится и через полминуты пишет ошибку. "
               "Со вчерашнего вечера.");
         // The attach button opens the desktop chooser, which chooseFile answers. The preview
         // appearing shows the picture was accepted.
         if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(form, "attach-button"))) b->clicked();
         chooseFile(samplePicture());
         waitFor([&] { return findNamed(form, "image-preview") != nullptr; });
       });
     }});
SceneRegistration regNewTicketFailed(
    {"support-new-ticket-failed", 480, 900, [] {
       return deskPage<NewTicketScreen>("fresh@quorvel.test", [](DeskScene& s, NewTicketScreen& form) {
         if (auto* t = dynamic_cast<Gtk::TextView*>(findNamed(form, "ticket-text")))
           t->get_buffer()->set_text("Не открываются сайты банков");
         // Arms a single failure for the ticket route before sending, so the form's own request
         // receives it.
         DeskBackend::get().call("POST", "/__dev/fail-next",
                                 {{"path", "/support/tickets"}, {"times", 1}, {"status", 429},
                                  {"detail", "Слишком много обращений, попробуйте через минуту"}});
         if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(form, "send-button"))) b->clicked();
         // Waits until the page stack's message area shows the failure.
         waitFor([&] { return s.pages->messages().shown(); });
       });
     }});

// ---- the chat ----

std::unique_ptr<SceneView> chatScene(const std::string& email, const std::string& status,
                                     std::function<void(DeskScene&, TicketScreen&)> drive = {}) {
  // The ticket is looked up after the constructor's reset, so it comes from fresh backend data.
  // For "in_progress", a user message with a picture and a staff reply are added before the page
  // opens, so the chat loads them.
  auto scene = std::make_unique<DeskScene>(email);
  auto [id, subject] = ticketWith(*scene, status);
  if (status == "in_progress") {
    // The user answers with a screenshot, and support answers again.
    DeskBackend::get().call("POST", "/support/tickets/" + std::to_string(id) + "/messages",
                            {{"text", "Не помогло, вот что на экране:"}, {"image", base64File(samplePicture())}},
                            scene->token);
    DeskBackend::get().call("POST", "/__dev/support/reply",
                            {{"ticket", id}, {"text", "Спасибо, видим. Переключили вас на соседний узел — попробуйте ещё раз."}});
  }
  scene->pages->setBottom(std::make_unique<Gtk::Box>());
  auto page = std::make_unique<TicketScreen>(scene->context(), id, subject);
  TicketScreen* raw = page.get();
  scene->pages->push(std::move(page));
  DeskScene* s = scene.get();
  scene->after = [s, raw, drive] {
    // Waits for the thread to exist, then 600 ms more for messages and pictures, before `drive`
    // runs.
    waitFor([&] { return raw->chat().thread() != nullptr; });
    pause(600);
    if (drive) drive(*s, *raw);
  };
  return scene;
}

SceneRegistration regChatUser({"support-chat-user", 480, 900, [] { return chatScene("user@quorvel.test", "in_progress"); }});
SceneRegistration regChatWide({"support-chat-wide", 1280, 720, [] { return chatScene("user@quorvel.test", "in_progress"); }});
SceneRegistration regChatResolved({"support-chat-resolved", 480, 760, [] { return chatScene("user@quorvel.test", "resolved"); }});
SceneRegistration regChatNew({"support-chat-new-ticket", 480, 760, [] { return chatScene("expired@quorvel.test", "open"); }});
SceneRegistration regViewer({"support-picture-viewer", 480, 900, [] {
                               return chatScene("user@quorvel.test", "in_progress", [](DeskScene&, TicketScreen& t) {
                                 if (auto* image = findNamed(t.chat(), "support-image")) {
                                   auto children = static_cast<Gtk::Container*>(image)->get_children();
                                   if (!children.empty()) {
                                     // Enter on the focused picture opens it, as a click does.
                                     children[0]->grab_focus();
                                     GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
                                     // The window is referenced because gdk_event_free releases
                                     // the window held by the event.
                                     key->key.window = GDK_WINDOW(g_object_ref(children[0]->get_window()->gobj()));
                                     key->key.keyval = GDK_KEY_Return;
                                     gtk_widget_event(children[0]->gobj(), key);
                                     gdk_event_free(key);
                                   }
                                 }
                               });
                             }});

// ---- employees ----

SceneRegistration regCorpOwner({"corp-owner", 480, 1240, [] { return deskPage<CorpScreen>("corp@quorvel.test", {}); }});
// The manager account at 640 px high.
SceneRegistration regCorpManager({"corp-device-manager", 480, 640, [] {
                                    return deskPage<CorpScreen>("manager@quorvel.test", {});
                                  }});

std::unique_ptr<SceneView> corpDriven(std::function<void(DeskScene&, CorpScreen&)> drive, int height = 900) {
  // Waits until at least one ward card is shown, so `drive` finds cards to act on.
  return deskPage<CorpScreen>("corp@quorvel.test", [drive](DeskScene& s, CorpScreen& page) {
    waitFor([&] { return findNamed(page, "ward-card") != nullptr; });
    drive(s, page);
  });
}

// Runs the menu entry `label` of the first card that has it.
void wardMenu(CorpScreen& page, const std::string& title, const std::string& label) {
  // Collects every ward card depth-first. For the first card whose title equals `title` and whose
  // menu has a popover, it clicks every entry whose accessible name equals `label`, then stops.
  // Cards that do not match are skipped.
  std::vector<Gtk::Widget*> cards;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (w.get_name() == "ward-card") cards.push_back(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) walk(*child);
  };
  walk(page);
  for (auto* card : cards) {
    auto* t = dynamic_cast<Gtk::Label*>(findNamed(*card, "ward-title"));
    auto* m = dynamic_cast<Gtk::MenuButton*>(findNamed(*card, "ward-menu"));
    if (!t || !m || t->get_text() != title || !m->get_popover()) continue;
    std::function<void(Gtk::Widget&)> press = [&](Gtk::Widget& w) {
      if (w.get_name() == "ward-menu-entry" && w.get_accessible() && w.get_accessible()->get_name() == label)
        static_cast<Gtk::Button&>(w).clicked();
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) press(*child);
    };
    press(*m->get_popover());
    return;
  }
}

SceneRegistration regCorpAdd({"corp-add-dialog", 480, 900, [] {
                                return corpDriven([](DeskScene&, CorpScreen& page) {
                                  if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(page, "add-employee-button")))
                                    b->clicked();
                                });
                              }});
SceneRegistration regCorpAddError({"corp-add-dialog-error", 480, 900, [] {
                                     return corpDriven([](DeskScene& s, CorpScreen& page) {
                                       if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(page, "add-employee-button")))
                                         b->clicked();
                                       // The add dialog is the top layer. An address is entered
                                       // and confirmed, then 800 ms lets the answer appear in the
                                       // dialog.
                                       if (auto* layer = s.pages->topLayer()) {
                                         if (auto* e = dynamic_cast<Gtk::Entry*>(findNamed(*layer, "employee-email")))
                                           e->set_text("user@quorvel.test");
                                         if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(*layer, "dialog-confirm")))
                                           b->clicked();
                                       }
                                       pause(800);
                                     });
                                   }});
SceneRegistration regCorpOff({"corp-confirm-switch-off", 480, 900, [] {
                                return corpDriven([](DeskScene&, CorpScreen& page) {
                                  wardMenu(page, "Отдел продаж", "Отключить");
                                });
                              }});
SceneRegistration regCorpDelete({"corp-confirm-delete", 480, 900, [] {
                                   return corpDriven([](DeskScene&, CorpScreen& page) {
                                     wardMenu(page, "Дизайн", "Удалить");
                                   });
                                 }});
SceneRegistration regCorpDetach({"corp-confirm-detach", 480, 900, [] {
                                   return corpDriven([](DeskScene&, CorpScreen& page) {
                                     if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(page, "detach-button")))
                                       b->clicked();
                                   });
                                 }});
SceneRegistration regCorpMenu({"corp-ward-menu", 480, 900, [] {
                                 return corpDriven([](DeskScene&, CorpScreen& page) {
                                   // Opens the first ward menu found in the page.
                                   if (auto* m = dynamic_cast<Gtk::MenuButton*>(findNamed(page, "ward-menu")))
                                     m->set_active(true);
                                 });
                               }});

}  // namespace
}  // namespace quorvel::screenshots
