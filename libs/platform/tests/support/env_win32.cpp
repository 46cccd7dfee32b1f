/*
 * Sets or, given no value, removes an environment variable of this process through the wide
 * Windows call, converting the UTF-8 name and value first.
 */
#include <windows.h>

#include "../test_support.hpp"
#include "quarvelin/platform/text.hpp"

void set_env(const std::string& name, const std::optional<std::string>& value) {
  using quarvelin::platform::path_from_utf8;
  const std::wstring wide_name = path_from_utf8(name).native();
  if (value) {
    SetEnvironmentVariableW(wide_name.c_str(), path_from_utf8(*value).c_str());
  } else {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}
