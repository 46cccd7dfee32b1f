/*
 * Answers the page's commands. A fixed table maps each command name to a body that reads its
 * arguments through Arguments, reaches the shared AppState where it needs to, and either resolves
 * with JSON text or rejects with a message. Bodies flagged as tasks are moved onto the host's
 * asynchronous runtime together with their arguments and responder; the others run on the calling
 * thread. Inspection passes and extraction start on detached threads that report later through
 * events, so their commands resolve null as soon as the thread exists. Every body runs inside
 * run_body, which turns an escaping std::exception into a rejection.
 */
#include "commands/dispatcher.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "commands/app_state.hpp"
#include "commands/arguments.hpp"
#include "commands/extraction.hpp"
#include "commands/hotkey.hpp"
#include "commands/inspection.hpp"
#include "commands/json_text.hpp"
#include "commands/panel.hpp"
#include "commands/payloads.hpp"
#include "commands/plan_reader.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"
#include "quarvelin/preferences/preferences.hpp"
#include "quarvelin/selection/items.hpp"

namespace quarvelin::desktop {
namespace {

using host::AppHandle;
using host::Responder;

// Commands with no result resolve with this text, and the page receives JSON null.
constexpr const char* kNull = "null";

// The state registered at start-up; the request is rejected when there is none yet.
std::shared_ptr<AppState> app_state(const AppHandle& app, const Responder& responder) {
  auto state = app->states().get<AppState>();
  // The rejection is already sent here, so every caller must return on an empty pointer without
  // answering a second time.
  if (!state) responder.reject("application state is not registered");
  return state;
}

// Answers null or the failure's text.
void answer_void(const Responder& responder, const Result<void, std::string>& outcome) {
  if (outcome.ok()) {
    responder.resolve(kNull);
  } else {
    responder.reject(outcome.error());
  }
}

// Starts a job thread that is never joined; a refused thread rejects the request.
template <class Body, class... Args>
bool start_job(const Responder& responder, Body body, Args&&... args) {
  try {
    // detach lets the command answer at once. std::thread decay-copies or moves the body's
    // arguments, so the thread owns its own copies.
    std::thread(body, std::forward<Args>(args)...).detach();
    return true;
  } catch (const std::system_error& e) {
    // std::thread reports a refused start with std::system_error. This rejection is then the only
    // answer, which is why callers resolve only when start_job returns true.
    responder.reject(std::string("failed to start a job thread: ") + e.what());
    return false;
  }
}

void get_preferences(const AppHandle& app, const Json&, const Responder& responder) {
  auto state = app_state(app, responder);
  if (!state) return;
  std::optional<prefs::Preferences> copy;
  // The preferences are copied while the lock is held and serialised after it is released. An
  // empty lock result means the lock is poisoned, which leaves copy empty.
  if (auto stored = state->prefs.lock()) copy = **stored;
  if (!copy) return responder.reject(kPoisonedLockText);
  responder.resolve(prefs::preferences_to_json(*copy));
}

void set_preferences(const AppHandle& app, const Json& args, const Responder& responder) {
  // The argument is read before the state is looked up, so a malformed request is rejected even
  // when no state is registered.
  auto read = prefs::read_prefs_argument(args);
  if (!read.ok()) {
    const Arguments arguments(args, "set_preferences");
    // A missing prefs key gets the standard missing text. Any other read error is wrapped as a
    // rejection of the prefs argument.
    return responder.reject(read.error().kind == prefs::PrefsArgumentError::Kind::Missing
                                ? arguments.missing("prefs")
                                : arguments.rejection("prefs", read.error().message));
  }
  auto state = app_state(app, responder);
  if (!state) return;
  const prefs::Preferences& next = read.value();
  // Saving comes before the in-memory update. A failed save rejects before the stored preferences
  // or the hotkey are touched.
  if (auto saved = prefs::save_preferences(state->prefs_path, next); !saved.ok()) {
    return responder.reject(prefs::preferences_error_text(saved.error()));
  }
  {
    auto stored = state->prefs.lock();
    if (!stored) return responder.reject(kPoisonedLockText);
    **stored = next;
  }
  (void)app->remove_all_shortcuts();
  // If the hotkey fails to register, that is only written to the error stream, and the command
  // still resolves null.
  apply_hotkey(app, next.hotkey);
  responder.resolve(kNull);
}

void inspect_archives(const AppHandle& app, const Json& args, const Responder& responder) {
  const Arguments arguments(args, "inspect_archives");
  // The arguments are read in the order paths, passwords, pass, and the first failure is the
  // answer.
  auto paths = arguments.required("paths", read_texts);
  if (!paths.ok()) return responder.reject(paths.error());
  auto passwords = arguments.required("passwords", read_password_map);
  if (!passwords.ok()) return responder.reject(passwords.error());
  auto pass = arguments.required("pass", read_u64);
  if (!pass.ok()) return responder.reject(pass.error());
  auto state = app_state(app, responder);
  if (!state) return;

  // The new pass number is stored before the job starts, so workers of any earlier pass stop being
  // current, drop their results, and end after their current archive.
  state->inspect_pass->exchange(pass.value());
  // The count is taken here because paths is moved into the job on the next line.
  const std::size_t count = paths.value().size();
  PassJob job{app,
              std::move(paths).value(),
              std::move(passwords).value(),
              state->inspect_pass,
              inspection_worker_count(count, processor_cap()),
              pass.value(),
              count};
  if (start_job(responder, coordinate_inspection, std::move(job))) responder.resolve(kNull);
}

void inspect_archive_task(const AppHandle&, const Json& args, const Responder& responder) {
  const Arguments arguments(args, "inspect_archive");
  auto path = arguments.required("path", read_text);
  if (!path.ok()) return responder.reject(path.error());
  // An absent key reads like null, so the listing runs without a password.
  auto password = arguments.optional("password", read_optional_text);
  if (!password.ok()) return responder.reject(password.error());
  // This runs as a runtime task, so the two 7-Zip listings do not block the caller. An archive
  // that needs a password resolves as a locked summary, not as a rejection.
  auto summary = summarize_archive(path.value(), password.value());
  if (!summary.ok()) return responder.reject(summary.error());
  responder.resolve(archive_summary_json(summary.value()));
}

void cancel_inspect(const AppHandle& app, const Json&, const Responder& responder) {
  auto state = app_state(app, responder);
  if (!state) return;
  // Zero makes every running pass with a non-zero number stale. Its workers stop after their
  // current archive, and its done event reports cancelled.
  state->inspect_pass->exchange(0);
  responder.resolve(kNull);
}

void start_extract(const AppHandle& app, const Json& args, const Responder& responder) {
  auto plan = Arguments(args, "start_extract").required("plan", read_extract_plan);
  if (!plan.ok()) return responder.reject(plan.error());
  // The plan is moved into the thread. The job reports only through its events, and nothing here
  // keeps a handle to it.
  if (start_job(responder, extraction_worker, app, std::move(plan).value())) {
    responder.resolve(kNull);
  }
}

void cancel_extract(const AppHandle&, const Json&, const Responder& responder) {
  responder.resolve(kNull);
}

void show_panel(const AppHandle& app, const Json&, const Responder& responder) {
  answer_void(responder, show_panel_window(*app));
}

void hide_panel(const AppHandle& app, const Json&, const Responder& responder) {
  auto panel = panel_window(*app);
  // Having no panel window is not an error: hide_panel resolves null.
  if (!panel) return responder.resolve(kNull);
  if (auto hidden = panel->hide(); !hidden.ok()) return responder.reject(hidden.error().text);
  responder.resolve(kNull);
}

void set_panel_height_command(const AppHandle& app, const Json& args, const Responder& responder) {
  // read_f64 accepts any number, so an integer height such as 300 is read as 300.0.
  auto height = Arguments(args, "set_panel_height").required("height", read_f64);
  if (!height.ok()) return responder.reject(height.error());
  set_panel_height(*app, height.value());
  responder.resolve(kNull);
}

void get_selection_task(const AppHandle&, const Json&, const Responder& responder) {
  auto items = selection::current_selection();
  if (!items.ok()) return responder.reject(items.error());
  // compact replaces invalid UTF-8 in item names with U+FFFD instead of failing the answer.
  responder.resolve(compact(selection::selection_items_json(items.value())));
}

void open_path_task(const AppHandle& app, const Json& args, const Responder& responder) {
  auto text = Arguments(args, "open_path").required("path", read_text);
  if (!text.ok()) return responder.reject(text.error());
  const auto path = platform::path_from_utf8(text.value());
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  if (ec) return responder.reject(platform::io_error_from(ec).text());
  answer_void(responder, app->open_path(path));
}

using Body = void (*)(const AppHandle&, const Json&, const Responder&);

struct Command {
  std::string_view name;
  Body body;
  bool task;  // runs on the asynchronous runtime, arguments read there
};

// dispatch_command searches this table linearly. Each name appears once, so the first match is the
// only match.
constexpr Command kCommands[] = {
    {"get_preferences", get_preferences, false},
    {"set_preferences", set_preferences, false},
    {"inspect_archives", inspect_archives, false},
    {"inspect_archive", inspect_archive_task, true},
    {"cancel_inspect", cancel_inspect, false},
    {"start_extract", start_extract, false},
    {"cancel_extract", cancel_extract, false},
    {"show_panel", show_panel, false},
    {"hide_panel", hide_panel, false},
    {"set_panel_height", set_panel_height_command, false},
    {"get_selection", get_selection_task, true},
    {"open_path", open_path_task, true},
};

// Runs a body; an exception that escapes it answers the page instead of ending the program.
void run_body(const Command& command, const AppHandle& app, const Json& args,
              const Responder& responder) {
  try {
    // Only std::exception is caught; exceptions of other types pass through.
    command.body(app, args, responder);
  } catch (const std::exception& e) {
    responder.reject(std::string("command failed: ") + e.what());
  }
}

}  // namespace

bool dispatch_command(const AppHandle& app, host::CommandRequest request) {
  for (const Command& command : kCommands) {
    if (command.name != request.name) continue;
    if (command.task) {
      // Capturing the table entry by reference is valid because kCommands has static storage. args
      // and responder are moved into the task, so it owns them after request is gone.
      app->spawn_task(
          [&command, app, args = std::move(request.args),
           responder = std::move(request.responder)] { run_body(command, app, args, responder); });
    } else {
      // Synchronous bodies run on the calling thread and answer before dispatch_command returns.
      run_body(command, app, request.args, request.responder);
    }
    return true;
  }
  // For an unknown name the request is not answered here; the caller receives false.
  return false;
}

}  // namespace quarvelin::desktop
