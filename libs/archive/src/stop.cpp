// The extractions in progress, and ending them for a program that quits.
#include "quarvelin/archive/stop.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "live_runs.hpp"

namespace quarvelin::archive {
namespace {

// The runs in progress by the names of their staging folders, and the 7-Zip each is waiting
// for.
class Register {
 public:
  static Register& instance() {
    static Register* r = new Register();  // outlives every thread that may still use it
    return *r;
  }

  bool add(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    runs_.emplace(name, nullptr);
    return true;
  }
  void remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    runs_.erase(name);
    ended_.notify_all();
  }
  bool attach(const std::string& name, platform::Child* child) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      (void)child->kill();
      return false;
    }
    runs_[name] = child;
    return true;
  }
  void detach(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto found = runs_.find(name); found != runs_.end()) found->second = nullptr;
  }
  // Read between every two entries that placing moves: no lock.
  bool stopping() const { return stopping_flag_.load(std::memory_order_acquire); }
  bool stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    stopping_flag_.store(true, std::memory_order_release);
    for (auto& [name, child] : runs_) {
      if (child != nullptr) (void)child->kill();
    }
    return ended_.wait_for(lock, wait, [this] { return runs_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool stopping_ = false;
  std::atomic<bool> stopping_flag_ = false;
  std::unordered_map<std::string, platform::Child*> runs_;
};

}  // namespace

std::optional<LiveRun> LiveRun::start(std::string name) {
  if (!Register::instance().add(name)) return std::nullopt;
  return LiveRun(std::move(name));
}

LiveRun::LiveRun(LiveRun&& other) noexcept : name_(std::move(other.name_)) {
  other.name_.clear();
}

LiveRun::~LiveRun() {
  if (!name_.empty()) Register::instance().remove(name_);
}

bool LiveRun::attach(platform::Child& child) {
  return Register::instance().attach(name_, &child);
}

void LiveRun::detach() {
  Register::instance().detach(name_);
}

bool extractions_stopping() {
  return Register::instance().stopping();
}

bool stop_extractions(std::chrono::milliseconds wait) {
  return Register::instance().stop(wait);
}

}  // namespace quarvelin::archive
