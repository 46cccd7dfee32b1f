#include "commands/hotkey.hpp"

#include "commands/panel.hpp"
#include "quarvelin/preferences/hotkey.hpp"

namespace quarvelin::desktop {

void apply_hotkey(const host::AppHandle& app, std::string_view text, std::ostream& errors) {
  const auto parsed = prefs::parse_hotkey(text);
  (void)app->remove_all_shortcuts();
  // The framework keeps the handler for as long as it lives; a weak handle lets it go.
  std::weak_ptr<host::Host> weak = app;
  auto registered = app->register_shortcut(
      parsed.shortcut, [weak](const host::Shortcut& shortcut, host::ShortcutState state) {
        if (auto live = weak.lock()) hotkey_handler(*live, shortcut, state);
      });
  if (!registered.ok()) {
    errors << "Quarvelin: hotkey register failed (" << text << "): " << registered.error() << "\n";
    errors.flush();
  }
}

void hotkey_handler(host::Host& app, const host::Shortcut& /*shortcut*/,
                    host::ShortcutState state) {
  if (state != host::ShortcutState::pressed) return;
  (void)open_panel_with_selection(app);
}

}  // namespace quarvelin::desktop
