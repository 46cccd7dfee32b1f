/*
 * Carries out the page's start-at-login operations on the command pool, away from the GUI thread.
 * Each operation settles the responder exactly once, with "true"/"false", "null" or an error text.
 */
#include "quarvelin/platform/autostart.hpp"

#include "qt_host.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::host::qt {

// Start-at-login reads and writes the system's settings: off the GUI thread, in the order the
// page asked.
void QtHost::run_autostart(const std::string& operation, const Responder& responder) {
  auto self = shared_from_this();
  // The pool starts tasks in the order queued, so enable and disable requests take effect in the
  // order the page sent them. self keeps the host alive until the task has run.
  const bool queued = commands_.spawn([self, operation, responder] {
    const std::string& name = self->context_.product_name;
    if (operation == "autostart|is_enabled") {
      auto enabled = platform::autostart_enabled(name);
      if (!enabled.ok()) return responder.reject(enabled.error().text());
      return responder.resolve(enabled.value() ? "true" : "false");
    }
    if (operation == "autostart|enable") {
      auto program = platform::current_exe();
      if (!program.ok()) return responder.reject(program.error().text());
      auto enabled =
          platform::enable_autostart({name, program.value(), self->services_.autostart_args});
      if (!enabled.ok()) return responder.reject(enabled.error().text());
      return responder.resolve("null");
    }
    if (operation == "autostart|disable") {
      auto disabled = platform::disable_autostart(name);
      if (!disabled.ok()) return responder.reject(disabled.error().text());
      return responder.resolve("null");
    }
    // An operation name outside the three above is refused here, on the worker.
    responder.reject("plugin:" + operation + " is not available in this program");
  });
  // When the pool could not start a thread, the task never runs, so it is refused here instead.
  if (!queued) responder.reject("plugin:" + operation + " could not be started");
}

}  // namespace quarvelin::host::qt
