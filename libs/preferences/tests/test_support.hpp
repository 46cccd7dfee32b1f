// Shared by the preferences tests: the defaults' file text.
#pragma once

#include <string_view>

#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::prefs::testing {

// The file written for the defaults.
inline constexpr std::string_view kDefaultsFile =
    "{\n"
    "  \"hotkey\": \"Alt+E\",\n"
    "  \"start_with_windows\": false,\n"
    "  \"conflict\": \"rename\",\n"
    "  \"multi_routing\": \"each_own_subfolder\",\n"
    "  \"theme\": \"system\"\n"
    "}";

// Scratch folders: the helper every test program shares.
using quarvelin::test_support::TempFolder;

}  // namespace quarvelin::prefs::testing
