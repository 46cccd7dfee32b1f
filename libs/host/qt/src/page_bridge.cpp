/*
 * Tracks one page's subscriptions and load count: each load start raises the generation and
 * forgets every listener count, and invocations go on to the handler given at construction.
 */
#include "page_bridge.hpp"

namespace quarvelin::host::qt {

PageBridge::PageBridge(std::string window_label, QWebEnginePage* page, InvokeHandler on_invoke)
    : QObject(page),
      window_label_(std::move(window_label)),
      page_(page),
      on_invoke_(std::move(on_invoke)) {
  connect(page, &QWebEnginePage::loadStarted, this, &PageBridge::page_reloaded);
}

void PageBridge::unlisten(const std::string& event) {
  auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  // Listeners are counted, so two listens need two unlistens before the event stops reaching the
  // page; an unlisten with no match does nothing.
  if (--found->second <= 0) listeners_.erase(found);
}

bool PageBridge::listens_to(const std::string& event) const {
  return listeners_.find(event) != listeners_.end();
}

void PageBridge::invoke(int id, const QString& command, const QString& argsJson) {
  if (on_invoke_) on_invoke_(*this, id, command, argsJson);
}

void PageBridge::page_reloaded() {
  ++generation_;
  listeners_.clear();
}

}  // namespace quarvelin::host::qt
