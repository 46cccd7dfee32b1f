// The page's operations: each invocation a page sends over its bridge is answered once,
// either by a framework operation ("plugin:<service>|<operation>", after the permission check
// of the application context) or by the program's command handler.
#include "dialog_and_drag.hpp"
#include "qt_host.hpp"

namespace quarvelin::host::qt {
namespace {

using nlohmann::json;

// Empty both when the key is absent and when it holds anything but a string, so callers reject the
// two cases with one message.
std::optional<std::string> text_argument(const json& args, const char* key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Responder QtHost::responder_for(PageBridge& bridge, int id) const {
  // The answer is posted to the GUI thread and dropped there if the bridge is gone or its page has
  // loaded again since the invocation: a call made in generation 3 gets no reply once the page is
  // in generation 4.
  QPointer<PageBridge> target(&bridge);
  const std::uint64_t generation = bridge.generation();
  GuiThread gui = gui_;
  return Responder([gui, target, generation, id](CommandAnswer answer) {
    (void)gui.post([target, generation, id, answer = std::move(answer)] {
      PageBridge* live = target.data();
      if (live == nullptr || live->generation() != generation) return;
      // A rejection travels as a JSON string, so that any text arrives as it is.
      const std::string body =
          answer.ok ? answer.body
                    : json(answer.body).dump(-1, ' ', false, json::error_handler_t::replace);
      Q_EMIT live->reply(id, answer.ok, QString::fromStdString(body));
    });
  });
}

void QtHost::handle_invoke(PageBridge& bridge, int id, const QString& command,
                           const QString& args_json) {
  const Responder responder = responder_for(bridge, id);
  const std::string name = command.toStdString();
  // Parsed without exceptions: malformed text gives a discarded value, and valid JSON that is not
  // an object, such as an array or a number, is refused as well.
  json args = json::parse(args_json.toStdString(), nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    return responder.reject("the arguments of " + name + " are not a JSON object");
  }
  const bool own_origin = is_own_origin(bridge.page()->url());

  static constexpr std::string_view kPlugin = "plugin:";
  if (name.starts_with(kPlugin)) {
    const std::string operation = name.substr(kPlugin.size());
    // Without a permission check no framework operation is allowed.
    if (context_.check_permission) {
      if (auto refusal = context_.check_permission(bridge.window_label(), own_origin, operation)) {
        return responder.reject(*refusal);
      }
    } else {
      return responder.reject(name + " is not allowed: no operation is granted");
    }
    return run_plugin(bridge, operation, args, responder);
  }

  if (!own_origin) {
    return responder.reject("the command " + name +
                            " is refused: the page is not of the application's origin");
  }
  auto self = shared_from_this();
  // The task holds the host alive until it has run; having no handler, or a handler that returns
  // false, both count as an unknown command.
  const bool queued = commands_.spawn([self, name, args = std::move(args), responder]() mutable {
    if (!self->handler_ || !self->handler_(self, {name, std::move(args), responder})) {
      responder.reject("command " + name + " not found");
    }
  });
  // The responder was copied into the task, so if the pool does not take it the rejection is sent
  // from here instead.
  if (!queued) responder.reject("the command " + name + " could not be started");
}

void QtHost::run_plugin(PageBridge& bridge, const std::string& operation, const json& args,
                        const Responder& responder) {
  // The page's parent is the view it was made with; the cast gives null when that parent is not a
  // widget.
  auto* view = qobject_cast<QWidget*>(bridge.page()->parent());
  if (operation == "event|listen" || operation == "event|unlisten") {
    const auto event = text_argument(args, "event");
    if (!event) return responder.reject("plugin:" + operation + " needs the text argument event");
    if (operation == "event|listen") {
      bridge.listen(*event);
    } else {
      bridge.unlisten(*event);
    }
    return responder.resolve("null");
  }
  // An operation whose service was not registered falls through to the final rejection;
  // open_file_dialog answers through the responder itself, so only a failure to open the dialog is
  // rejected here.
  if (operation == "dialog|open" && services_.dialogs) {
    auto opened = open_file_dialog(view, args.value("options", json::object()), responder);
    if (!opened.ok()) responder.reject("plugin:dialog|open: " + opened.error());
    return;
  }
  if (operation == "window|start_dragging") {
    if (view != nullptr) start_window_drag(*view);
    return responder.resolve("null");
  }
  if (operation.starts_with("autostart|") && services_.autostart) {
    return run_autostart(operation, responder);
  }
  responder.reject("plugin:" + operation + " is not available in this program");
}

}  // namespace quarvelin::host::qt
