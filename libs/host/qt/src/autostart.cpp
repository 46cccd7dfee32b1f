#include "qt_host.hpp"

namespace quarvelin::host::qt {

void QtHost::run_autostart(const std::string& operation, const Responder& responder) {
  responder.reject("plugin:" + operation + " is not available in this program");
}

}  // namespace quarvelin::host::qt
