/*
 * Maps a request's URL path to an entry of the asset table. The path is percent-decoded, made
 * valid UTF-8 and normalised, then up to four candidate keys are looked up in turn. The first one
 * that decodes is returned with a content type chosen by its extension, and HTML bodies get the
 * page's content security policy inserted as a meta element.
 */
#include "quarvelin/desktop/asset_server.hpp"

#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

constexpr std::string_view kPageShell = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" with two hexadecimal digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present: "%4" at the end and "%zz" are copied unchanged, while "%2F"
    // becomes "/".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text after the last "." of the last path component; empty when that name has no "." or
// only a leading one.
std::string_view extension(std::string_view key) {
  // With no "/" rfind gives npos, and npos + 1 wraps to 0, so the whole key is the name. Example:
  // "/a.tar.gz" gives "gz" and "/.hidden" gives empty.
  const std::string_view name = key.substr(key.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
  const std::string_view ext = extension(key);
  // Comparisons are case-sensitive, so ".HTML" falls through to application/octet-stream.
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "png") return "image/png";
  if (ext == "woff2") return "font/woff2";
  return "application/octet-stream";
}

std::string page_policy(const ApplicationContext& context, std::string_view page) {
  return compose_policy(context.policy, context.assets.page_hashes(page));
}

std::optional<ServedAsset> serve_asset(const ApplicationContext& context,
                                       std::string_view raw_path) {
  std::string path = platform::utf8_lossy(percent_decode(raw_path));
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = kPageShell;
  // Example: "/about/" becomes "/about" and tries "/about", "/about.html", "/about/index.html",
  // then "/index.html". The page shell comes last, so any path that matches no key gets the shell.
  for (std::string key : {path, path + ".html", path + "/index.html", std::string(kPageShell)}) {
    auto body = context.assets.get(key);
    if (!body) continue;
    // The policy uses the hashes of the key actually served, not of the requested path.
    if (key.ends_with(".html")) *body = insert_policy_meta(*body, page_policy(context, key));
    std::string type(content_type_for(key));
    return ServedAsset{std::move(key), std::move(type), std::move(*body)};
  }
  return std::nullopt;
}

}  // namespace quarvelin::desktop
