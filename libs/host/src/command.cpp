/*
 * Responder delivers a command's answer at most once. Its copies share one state, so only the
 * first answer from any copy is delivered.
 */
#include "quarvelin/host/command.hpp"

namespace quarvelin::host {

Responder::Responder(Deliver deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

void Responder::answer(CommandAnswer answer) const {
  if (shared_->answered.exchange(true)) return;
  if (shared_->deliver) shared_->deliver(std::move(answer));
}

bool Responder::answered() const noexcept {
  return shared_->answered.load();
}

}  // namespace quarvelin::host
