// A command request from a page as the command bridge hands it over: the name, the parsed JSON
// object of arguments and the responder that answers the page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace quarvelin::host {

// The answer a page receives: its promise resolves with the JSON text, or rejects with the text.
struct CommandAnswer {
  bool ok = false;
  std::string body;  // compact JSON text when ok, the rejection text otherwise
  friend bool operator==(const CommandAnswer&, const CommandAnswer&) = default;
};

// Answers one request, once: every answer after the first is dropped. Copies share the same
// request, so a copy may travel to another thread and answer there.
class Responder {
 public:
  using Deliver = std::function<void(CommandAnswer)>;

  explicit Responder(Deliver deliver);

  void resolve(std::string json) const { answer({true, std::move(json)}); }
  void reject(std::string message) const { answer({false, std::move(message)}); }
  void answer(CommandAnswer answer) const;
  bool answered() const noexcept;

 private:
  struct Shared {
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<Shared> shared_;
};

struct CommandRequest {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  Responder responder;
};

}  // namespace quarvelin::host
