/*
 * Builds the application's Content-Security-Policy, turns it into policy text, and places that
 * text in an HTML page as a meta element. application_policy lists ten directives in their output
 * order. compose_policy joins them with "; " and adds any extra script sources to script-src.
 * insert_policy_meta escapes the text for an attribute and inserts the element right after the
 * first head, html or doctype start tag, or at the very start when none is found. It searches a
 * lower-cased copy and uses the offsets it finds on the original, so the copy must keep the
 * original's length.
 */
#include "quarvelin/desktop/content_security_policy.hpp"

#include <array>
#include <optional>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

// The policy as an attribute value between double quotes.
std::string attribute_text(std::string_view text) {
  // Each character is mapped on its own, so an "&" that an escape produces is never escaped again.
  // Single quotes stay as they are because the value is wrapped in double quotes: `a "b"` becomes
  // `a &quot;b&quot;`.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool is_tag_name_end(char c) {
  // These are the characters that can end a tag name, so "<head" matches in "<head>" or "<head
  // profile=…>" but not in "<header>".
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The offset just past the first start tag `<name ...>` in the lower-cased HTML, or none.
std::optional<std::size_t> after_start_tag(std::string_view lower, std::string_view name) {
  const std::string opening = "<" + std::string(name);
  // Resuming at at + 1 skips a near miss such as "<header" and goes on looking for the real tag
  // further along.
  for (std::size_t at = lower.find(opening); at != std::string::npos;
       at = lower.find(opening, at + 1)) {
    const std::size_t end = at + opening.size();
    // A match that ends exactly at the end of the text has no following character, so it does not
    // count as a tag.
    if (end < lower.size() && is_tag_name_end(lower[end])) {
      const std::size_t close = lower.find('>', end);
      // A matching tag with no ">" after it ends the whole search with none; later matches are not
      // tried.
      if (close == std::string::npos) return std::nullopt;
      // The offset just past the ">": for "<head>" at offset 0, end is 5, close is 5, and 6 is
      // returned.
      return close + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

// The directives are emitted in exactly this order. connect-src allows only the "ipc:" scheme and
// the IPC HTTP origin.
ContentSecurityPolicy application_policy() {
  return {{
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"font-src", {"'self'"}},
      {"connect-src", {"ipc:", std::string(kIpcHttpOrigin)}},
      {"object-src", {"'none'"}},
      {"frame-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
  }};
}

std::string compose_policy(const ContentSecurityPolicy& policy,
                           std::span<const std::string> extra_script_sources) {
  std::string out;
  for (const auto& directive : policy.directives) {
    // The separator goes only between directives, so the text neither starts nor ends with "; ".
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources)
      out += " " + source;
    // Extra sources go after script-src's own sources. If the policy has no script-src, they are
    // dropped.
    if (directive.name == "script-src")
      for (const auto& source : extra_script_sources)
        out += " " + source;
  }
  return out;
}

std::string insert_policy_meta(std::string_view html, std::string_view policy) {
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attribute_text(policy) + "\">";
  const std::string lower = platform::ascii_lower(html);
  std::size_t at = 0;
  // The tags are tried in preference order, and the first one found wins. If none is found, at
  // stays 0 and the element goes in front of everything.
  for (const std::string_view tag : {"head", "html", "!doctype"}) {
    if (const auto end = after_start_tag(lower, tag)) {
      at = *end;
      break;
    }
  }
  // For "<html><body>", the html tag ends at 6, so the result is "<html>" + meta + "<body>".
  std::string out(html.substr(0, at));
  out += meta;
  out += html.substr(at);
  return out;
}

}  // namespace quarvelin::desktop
