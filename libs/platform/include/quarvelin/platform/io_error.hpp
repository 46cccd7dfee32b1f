// The operating system's I/O error as the program shows it: the system's message for the
// code, then " (os error N)"; an error made with a message of its own shows that message.
#pragma once

#include <optional>
#include <string>

namespace quarvelin::platform {

class IoError {
 public:
  // An error of the operating system (errno on POSIX, GetLastError/HRESULT codes on Windows).
  static IoError from_os(int code);
  // The calling thread's last operating-system error (errno, or GetLastError on Windows).
  static IoError last_os_error();
  // An error that carries a message of its own, shown as it is.
  static IoError with_message(std::string message);

  // The display text: "message (os error N)", or the custom message.
  const std::string& text() const noexcept { return text_; }
  // The operating-system code, none for an error with a custom message.
  std::optional<int> os_code() const noexcept { return code_; }

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(std::string text, std::optional<int> code) : text_(std::move(text)), code_(code) {}
  std::string text_;
  std::optional<int> code_;
};

// The system's message for an error code, without the " (os error N)" suffix.
std::string system_message(int code);
// "message (os error N)".
std::string os_error_text(int code);

}  // namespace quarvelin::platform
