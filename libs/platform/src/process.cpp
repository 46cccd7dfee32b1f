#include "quarvelin/platform/process.hpp"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "process_impl.hpp"  // the system's own part of Child, from posix/ or win32/
#include "quarvelin/platform/files.hpp"

namespace quarvelin::platform {

std::string exit_code_text(const ExitStatus& status) {
  return status.code ? "Some(" + std::to_string(*status.code) + ")" : std::string("None");
}

ReadPipe::ReadPipe(std::intptr_t native) : native_(native) {}
ReadPipe::ReadPipe(ReadPipe&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}
ReadPipe& ReadPipe::operator=(ReadPipe&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kClosed);
  }
  return *this;
}
ReadPipe::~ReadPipe() {
  close();
}

Result<std::string, IoError> ReadPipe::read_to_end(std::string* partial) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    auto n = read(buffer, sizeof buffer);
    if (!n) {
      if (partial != nullptr) *partial = std::move(bytes);
      return err(std::move(n).error());
    }
    if (*n == 0) return bytes;
    bytes.append(buffer, *n);
  }
}

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::int64_t Child::id() const noexcept {
  return impl_->id;
}

std::optional<ReadPipe> Child::take_stdout() {
  return std::exchange(impl_->out, std::nullopt);
}
std::optional<ReadPipe> Child::take_stderr() {
  return std::exchange(impl_->err, std::nullopt);
}

Result<std::optional<ExitStatus>, IoError> Child::try_wait() {
  const std::lock_guard held(impl_->lock);
  if (impl_->status) return impl_->status;
  auto polled = collect_exit(*impl_);
  if (polled && *polled) impl_->status = *polled;
  return polled;
}

Result<ExitStatus, IoError> Child::wait() {
  for (;;) {
    {
      const std::lock_guard held(impl_->lock);
      if (impl_->status) return *impl_->status;
    }
    // The waiting happens without the lock, so that kill() can end the child meanwhile; the
    // status is collected with it.
    auto ended = await_exit(*impl_);
    const std::lock_guard held(impl_->lock);
    if (impl_->status) return *impl_->status;  // collected by another thread
    if (!ended) return err(std::move(ended).error());
    auto polled = collect_exit(*impl_);
    if (!polled) return err(std::move(polled).error());
    if (*polled) {
      impl_->status = *polled;
      return *impl_->status;
    }
  }
}

Result<void, IoError> Child::kill() {
  const std::lock_guard held(impl_->lock);
  if (impl_->status) return {};
  return terminate(*impl_);
}

Result<Output, IoError> run_and_collect(const Command& command) {
  auto spawned = spawn(command);
  if (!spawned) return err(std::move(spawned).error());
  Child& child = *spawned;
  std::optional<ReadPipe> out = child.take_stdout();
  std::optional<ReadPipe> errs = child.take_stderr();

  // Standard error on a thread of its own, standard output here: neither pipe can fill up
  // while the other is being read.
  std::optional<Result<std::string, IoError>> err_result;
  std::thread err_reader;
  if (errs) {
    try {
      err_reader = std::thread([&] { err_result.emplace(errs->read_to_end()); });
    } catch (const std::system_error& e) {
      out.reset();
      errs.reset();
      (void)child.kill();
      (void)child.wait();
      return err(io_error_from(e.code()));
    }
  }
  Result<std::string, IoError> out_result = std::string();
  if (out) out_result = out->read_to_end();
  // A failed read closes our end, so the child cannot block on a full pipe before it exits.
  if (!out_result) out.reset();
  if (err_reader.joinable()) err_reader.join();
  if (err_result && !*err_result) errs.reset();

  auto status = child.wait();
  if (!status) return err(std::move(status).error());
  if (!out_result) return err(std::move(out_result).error());
  if (err_result && !*err_result) return err(std::move(*err_result).error());
  return Output{*status, std::move(out_result).value(),
                err_result ? std::move(*err_result).value() : std::string()};
}

}  // namespace quarvelin::platform
