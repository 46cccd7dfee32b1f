// Listings as the engine keeps them, and the cache that spares an extraction a second listing
// of an archive that an inspection listed moments before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/result.hpp"
#include "quarvelin/platform/sha256.hpp"

namespace quarvelin::archive {

// One listing: the entries, and for each entry whose listed name is not valid UTF-8 (its
// `path` shows U+FFFD there), the bytes 7-Zip printed.
struct Listing {
  std::vector<ArchiveEntry> entries;
  std::vector<std::pair<std::size_t, std::string>> raw_paths;  // entry index, bytes; ascending
  // What the listing takes in memory, roughly.
  std::size_t footprint() const;
};

// Lists the archive with 7-Zip (a new run every time, as list_entries does) and keeps the
// listing in the cache while the archive stays the same file, unchanged.
Result<std::shared_ptr<const Listing>, ArchiveError> list_archive(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password);

// The cached listing when the archive is still the file that was listed, with the same
// 7-Zip and the same password; a new listing otherwise.
Result<std::shared_ptr<const Listing>, ArchiveError> cached_or_new_listing(
    const std::filesystem::path& seven_zip, const std::filesystem::path& archive,
    const std::optional<std::string>& password);

// The digest under which a password is remembered: SHA-256 over a random salt drawn once per
// process and the password as 7-Zip receives it (trimmed; the placeholder when there is none).
// The password itself is never kept.
platform::Sha256Digest password_digest(const std::optional<std::string>& password);

// Recent listings, bounded by their footprint; the least recently used go first. Safe to use
// from several threads.
class ListingCache {
 public:
  struct Key {
    std::string program;  // the 7-Zip that listed
    std::string archive;  // the archive's absolute path
    platform::Sha256Digest password{};
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit ListingCache(std::size_t budget_bytes);
  // The listing stored under the key while the archive's identity still equals `now`; a
  // listing whose archive has changed is dropped.
  std::shared_ptr<const Listing> find(const Key& key, const platform::FileIdentity& now);
  // A listing larger than the whole budget is not kept.
  void store(const Key& key, const platform::FileIdentity& identity,
             std::shared_ptr<const Listing> listing);
  void clear();
  std::size_t footprint() const;

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Slot {
    Key key;
    platform::FileIdentity identity;
    std::shared_ptr<const Listing> listing;
    std::size_t footprint = 0;
  };
  void erase(std::list<Slot>::iterator slot);

  const std::size_t budget_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;  // most recently used first
  std::unordered_map<Key, std::list<Slot>::iterator, KeyHash> index_;
  std::size_t footprint_ = 0;
};

// The engine's cache, which list_archive fills and cached_or_new_listing reads.
ListingCache& listing_cache();

}  // namespace quarvelin::archive
