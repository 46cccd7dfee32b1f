// The application context: the fixed description of the application that start-up builds once,
// on the context thread, and hands to the framework. Every value is a constant of the build.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarvelin/desktop/asset_table.hpp"
#include "quarvelin/desktop/capability.hpp"
#include "quarvelin/desktop/content_security_policy.hpp"
#include "quarvelin/host/window_config.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::desktop {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct Identity {
  std::string product_name;  // also the title of the window "main"
  std::string version;
  SemanticVersion semver;  // the version, parsed
  std::string identifier;  // reverse-domain; names the application-data folder
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An image of 8-bit RGBA pixels (not premultiplied), row by row from the top.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // constant data, width * height * 4 bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ApplicationContext {
  Identity identity;
  // The windows the framework creates when the event loop is ready: only "main".
  std::vector<host::WindowConfig> windows;
  ContentSecurityPolicy policy;
  WindowCapability capability;
  PackageInfo package;
  // The framework gives it to the windows; the tray icon is a copy of it.
  std::optional<WindowIcon> default_window_icon;
  AssetTable assets;
};

// The window "main": hidden, 420 x 380, frameless, transparent, not resizable, no taskbar entry.
host::WindowConfig main_window_config();

// The application context around the asset table. Fails only by memory exhaustion (throws).
ApplicationContext generate_context(AssetTable assets);

// The body of the context thread: the context of generate_context, or the failure's text.
Result<ApplicationContext, std::string> context_thread_main(AssetTable assets) noexcept;

}  // namespace quarvelin::desktop
