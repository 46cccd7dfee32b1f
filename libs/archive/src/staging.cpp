#include "staging.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <random>
#include <unordered_map>

#include "quarvelin/archive/stop.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

constexpr std::string_view kPrefix = ".quarvelin-staging-";
constexpr std::size_t kRandomChars = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_part() {
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string out(kRandomChars, ' ');
  for (char& c : out)
    c = kAlphabet[pick(engine)];
  return out;
}

// The runs in progress: their staging folders by name, and the 7-Zip each is waiting for.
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
  bool contains(const std::string& name) {
    std::lock_guard lock(mutex_);
    return runs_.contains(name);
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
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  bool stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (auto& [name, child] : runs_) {
      if (child != nullptr) (void)child->kill();
    }
    return ended_.wait_for(lock, wait, [this] { return runs_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool stopping_ = false;
  std::unordered_map<std::string, platform::Child*> runs_;
};

// The process id in a staging folder's name: ".quarvelin-staging-<id>-<random>".
std::optional<std::int64_t> staging_process(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != kRandomChars) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, id);
  if (ec != std::errc() || end != name.data() + dash) return std::nullopt;
  const std::string_view random = name.substr(dash + 1);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return kAlphabet.find(c) != std::string_view::npos; })) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

bool is_staging_name(std::string_view name) {
  return staging_process(name).has_value();
}

Staging::Staging(const platform::Folder& destination, std::string name, platform::Folder folder)
    : destination_(&destination), name_(std::move(name)), folder_(std::move(folder)) {}

Staging::Staging(Staging&& other) noexcept
    : destination_(other.destination_),
      name_(std::move(other.name_)),
      folder_(std::move(other.folder_)) {
  other.folder_.reset();
  other.name_.clear();
}

Staging::~Staging() {
  if (name_.empty()) return;
  folder_.reset();
  (void)destination_->remove_tree(platform::path_from_utf8(name_));
  Register::instance().remove(name_);
}

Result<Staging, ArchiveError> Staging::create(const platform::Folder& destination) {
  const std::string own =
      std::string(kPrefix) + std::to_string(platform::current_process_id()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = own + random_part();
    if (!Register::instance().add(name)) {
      return err(ArchiveError::other(std::string(kQuittingText)));
    }
    const auto path = platform::path_from_utf8(name);
    auto made = destination.make_folder(path, true);
    if (!made) {
      Register::instance().remove(name);
      if (platform::is_already_exists(made.error())) continue;
      return err(ArchiveError::io(made.error()));
    }
    auto opened = destination.open_folder(path);
    if (!opened) {
      (void)destination.remove_tree(path);
      Register::instance().remove(name);
      return err(ArchiveError::io(opened.error()));
    }
    return Staging(destination, std::move(name), std::move(opened).value());
  }
  return err(
      ArchiveError::io(platform::IoError::with_message("no free name for a staging folder")));
}

bool Staging::attach(platform::Child& child) {
  return Register::instance().attach(name_, &child);
}

void Staging::detach() {
  Register::instance().detach(name_);
}

void Staging::remove_stale_beside() const {
  const platform::Folder& destination = *destination_;
  auto reader = destination.list();
  if (!reader) return;
  // Only this user's, which are made like this one: another's is not ours to touch.
  const auto own = destination.look_up(platform::path_from_utf8(name_));
  std::vector<std::filesystem::path> stale;
  for (auto next = reader->next(); next && *next; next = reader->next()) {
    const auto& entry = **next;
    if (entry.kind != platform::EntryKind::folder) continue;
    const std::string name = platform::path_to_utf8(entry.name);
    const auto process = staging_process(name);
    if (!process) continue;
    const bool ours = *process == platform::current_process_id();
    if (ours ? Register::instance().contains(name) : platform::process_running(*process)) continue;
    const auto found = destination.look_up(entry.name);
    if (!found || !*found || (*found)->kind != platform::EntryKind::folder) continue;
    if (!own || !*own || (*found)->owner != (*own)->owner || (*found)->mode != (*own)->mode) {
      continue;
    }
    stale.push_back(entry.name);
  }
  for (const auto& name : stale)
    (void)destination.remove_tree(name);
}

bool extractions_stopping() {
  return Register::instance().stopping();
}

bool stop_extractions(std::chrono::milliseconds wait) {
  return Register::instance().stop(wait);
}

}  // namespace quarvelin::archive
