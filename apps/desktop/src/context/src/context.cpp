/*
 * Assembles the application's whole startup description: identity, the "main" window settings, the
 * content policy, the window capability, package data, the 32 x 32 default icon from the embedded
 * data, and the asset table passed in. context_thread_main wraps this assembly so that any
 * std::exception becomes an error string.
 */
#include "quarvelin/desktop/context.hpp"

#include <exception>

#include "embedded_data.hpp"

namespace quarvelin::desktop {
namespace {

constexpr std::string_view kProductName = "Quarvelin";
// The semantic version is written separately from the "0.1.1" string in the identity, so the two
// must be changed together.
constexpr SemanticVersion kVersion{0, 1, 1};

}  // namespace

host::WindowConfig main_window_config() {
  host::WindowConfig config;
  config.label = "main";
  config.url = "index.html";
  config.title = std::string(kProductName);
  config.width = 420;
  config.height = 380;
  config.resizable = false;
  config.transparent = true;
  // The window is created hidden, without decorations or a taskbar entry, and it takes focus.
  config.visible = false;
  config.decorations = false;
  config.skip_taskbar = true;
  config.shadow = false;
  config.always_on_top = false;
  config.center = false;
  config.focus = true;
  return config;
}

ApplicationContext generate_context(AssetTable assets) {
  const auto icon = embedded::default_window_icon();
  // The icon span holds 4096 bytes, which is 32 × 32 pixels × 4 RGBA bytes; this matches the width
  // and height stated below.
  return ApplicationContext{
      .identity = {.product_name = std::string(kProductName),
                   .version = "0.1.1",
                   .semver = kVersion,
                   .identifier = "com.quarvelin.desktop"},
      .windows = {main_window_config()},
      .policy = application_policy(),
      .capability = window_capability(),
      .package = {.name = std::string(kProductName),
                  .version = kVersion,
                  .authors = "Quarvelin",
                  .description = "Quarvelin - fast tray-resident ZIP/RAR extractor",
                  .package_name = "quarvelin"},
      .default_window_icon = WindowIcon{.rgba = icon, .width = 32, .height = 32},
      .assets = std::move(assets),
  };
}

Result<ApplicationContext, std::string> context_thread_main(AssetTable assets) noexcept {
  try {
    return generate_context(std::move(assets));
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
}

}  // namespace quarvelin::desktop
