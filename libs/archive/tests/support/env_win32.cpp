/*
 * Sets a process environment variable, or removes it when the value is none, converting both UTF-8
 * texts to Windows wide strings.
 */
#include <windows.h>

#include "../support.hpp"

namespace quarvelin::archive::testing {

void set_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = u8(name).native();
  SetEnvironmentVariableW(wide_name.c_str(), value ? u8(*value).c_str() : nullptr);
}

}  // namespace quarvelin::archive::testing
