// The content security policy of every page, and its delivery inside a served HTML page.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvelin::desktop {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;

  friend bool operator==(const CspDirective&, const CspDirective&) = default;
};

struct ContentSecurityPolicy {
  std::vector<CspDirective> directives;

  friend bool operator==(const ContentSecurityPolicy&, const ContentSecurityPolicy&) = default;
};

// The command bridge's HTTP origin, allowed to pages beside the "ipc:" scheme.
inline constexpr std::string_view kIpcHttpOrigin = "http://ipc.localhost";

// The application's policy: ten directives, in their order.
ContentSecurityPolicy application_policy();

// The policy text: each directive as its name and its sources separated by blanks, joined by
// "; ", with the extra script sources appended to the sources of "script-src".
std::string compose_policy(const ContentSecurityPolicy& policy,
                           std::span<const std::string> extra_script_sources = {});

// The HTML with <meta http-equiv="Content-Security-Policy" content="..."> placed first inside
// its <head> (where the page has no head element: after <html>, else after the doctype, else at
// the start, which the parser reads as the head's beginning all the same).
std::string insert_policy_meta(std::string_view html, std::string_view policy);

}  // namespace quarvelin::desktop
