/*
 * Keeps parsed listings in memory, keyed by archive, program and a salted digest of the password,
 * and holds their estimated size under a byte budget. `slots_` is ordered from most to least
 * recently used, `index_` maps each key to its slot, and `footprint_` is the sum of the slots'
 * sizes. Every public method takes `mutex_`, and `erase` expects it to be held already. `find`
 * drops an entry whose file identity no longer matches, and `store` evicts from the least recently
 * used end until the new listing fits.
 */
#include <functional>
#include <random>

#include "password.hpp"
#include "quarvelin/archive/listing.hpp"
#include "quarvelin/archive/seven_zip.hpp"

namespace quarvelin::archive {
namespace {

// Enough for the listings of a few hundred thousand entries.
constexpr std::size_t kCacheBudget = std::size_t{64} << 20;

std::string random_salt() {
  std::random_device random;
  std::string salt(32, '\0');
  for (auto& c : salt)
    c = static_cast<char>(random());
  return salt;
}

}  // namespace

// An estimate built from capacities, not sizes, so reserved but unused space counts too.
// `sizeof(raw_paths[0])` is never evaluated, so it is fine on an empty vector.
std::size_t Listing::footprint() const {
  std::size_t bytes = sizeof(Listing) + entries.capacity() * sizeof(ArchiveEntry) +
                      raw_paths.capacity() * sizeof(raw_paths[0]);
  for (const auto& entry : entries)
    bytes += entry.path.capacity();
  for (const auto& [index, raw] : raw_paths)
    bytes += raw.capacity();
  return bytes;
}

platform::Sha256Digest password_digest(const std::optional<std::string>& password) {
  // Drawn once per process, on the first call, so digests cannot be compared across processes.
  static const std::string salt = random_salt();
  const std::string line =
      password_line(password).value_or(std::string(kPlaceholderPassword) + "\n");
  return platform::Sha256().update(salt).update(line).finish();
}

std::size_t ListingCache::KeyHash::operator()(const Key& key) const {
  std::size_t hash = std::hash<std::string>()(key.archive);
  hash ^= std::hash<std::string>()(key.program) + 0x9e3779b97f4a7c15ull + (hash << 6);
  for (const auto byte : key.password)
    hash = hash * 31 + byte;
  return hash;
}

ListingCache::ListingCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

std::shared_ptr<const Listing> ListingCache::find(const Key& key,
                                                  const platform::FileIdentity& now) {
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  const auto slot = found->second;
  // A changed identity means the archive was replaced or modified, so the stale slot is dropped
  // and the caller lists again.
  if (slot->identity != now) {
    erase(slot);
    return nullptr;
  }
  // `splice` moves the slot to the front without invalidating the iterator kept in `index_`.
  slots_.splice(slots_.begin(), slots_, slot);
  return slot->listing;
}

void ListingCache::store(const Key& key, const platform::FileIdentity& identity,
                         std::shared_ptr<const Listing> listing) {
  // Measured before locking, so the lock is not held while the entries are walked.
  const std::size_t size = listing->footprint();
  const std::lock_guard lock(mutex_);
  if (const auto found = index_.find(key); found != index_.end()) erase(found->second);
  // The old entry for this key is already gone, so a listing larger than the whole budget leaves
  // the key uncached.
  if (size > budget_) return;
  while (footprint_ + size > budget_)
    erase(std::prev(slots_.end()));
  slots_.push_front(Slot{key, identity, std::move(listing), size});
  index_.emplace(key, slots_.begin());
  footprint_ += size;
}

void ListingCache::clear() {
  const std::lock_guard lock(mutex_);
  slots_.clear();
  index_.clear();
  footprint_ = 0;
}

std::size_t ListingCache::footprint() const {
  const std::lock_guard lock(mutex_);
  return footprint_;
}

// The caller must hold `mutex_`, and the slot's key is read before the slot is destroyed.
void ListingCache::erase(std::list<Slot>::iterator slot) {
  footprint_ -= slot->footprint;
  index_.erase(slot->key);
  slots_.erase(slot);
}

ListingCache& listing_cache() {
  // Never destroyed: a job thread may still list while the process ends.
  static ListingCache* const cache = new ListingCache(kCacheBudget);
  return *cache;
}

}  // namespace quarvelin::archive
