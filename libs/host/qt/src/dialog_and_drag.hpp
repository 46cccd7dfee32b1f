// The framework operations the page uses that the windowing system carries out: the file and
// folder dialog, and moving a window with the pointer.
#pragma once

#include <QWidget>
#include <nlohmann/json.hpp>
#include <string>

#include "quarvelin/host/command.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::host::qt {

// Opens the file or folder dialog that `options` describes ({title, multiple, directory,
// filters: [{name, extensions}]}) over the window without waiting for it; the responder gets
// null when it is cancelled, the chosen path, or the list of paths when several may be
// chosen. Fails at once when the options cannot be read.
Result<void, std::string> open_file_dialog(QWidget* parent, const nlohmann::json& options,
                                           const Responder& responder);

// Moves the window with the pointer until the left button is let go: through the window
// manager where there is one, by following the pointer otherwise.
void start_window_drag(QWidget& window);

}  // namespace quarvelin::host::qt
