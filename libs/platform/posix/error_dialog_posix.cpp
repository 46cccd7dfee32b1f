#include "quarvelin/platform/error_dialog.hpp"

namespace quarvelin::platform {

// The desktop's own dialogs belong to the GUI toolkit here.
bool show_error_dialog(std::string_view, std::string_view) {
  return false;
}

}  // namespace quarvelin::platform
