#include "api/v1/kvo/keyindex.h"

#include <functional>

namespace kvo {
namespace {

uint64_t HashKey(std::string_view key) { return std::hash<std::string_view>()(key); }

}  // namespace

size_t KeyIndex::Probe(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.used || (s.hash == hash && KeyOf(s) == key)) return i;
  }
}

const keydirEntry* KeyIndex::Find(std::string_view key) const {
  if (size_ == 0) return nullptr;
  const Slot& s = slots_[Probe(key, HashKey(key))];
  return s.used ? &s.entry : nullptr;
}

void KeyIndex::Set(std::string_view key, const keydirEntry& entry) {
  // Grow at 70% full, and drop erased keys' bytes once they are the most.
  if ((size_ + 1) * 10 > slots_.size() * 7) {
    Rebuild(slots_.empty() ? 64 : slots_.size() * 2);
  } else if (dead_bytes_ > (1 << 16) && dead_bytes_ * 2 > keys_.size()) {
    Rebuild(slots_.size());
  }
  const uint64_t hash = HashKey(key);
  Slot& s = slots_[Probe(key, hash)];
  if (!s.used) {
    s.used = true;
    s.hash = hash;
    s.key_off = keys_.size();
    s.key_len = static_cast<uint32_t>(key.size());
    keys_.append(key);
    size_++;
  }
  s.entry = entry;
}

// Linear probing without markers: later members of the probe run move
// back into the hole so that every key stays reachable from its home slot.
void KeyIndex::Erase(std::string_view key) {
  if (size_ == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = Probe(key, HashKey(key));
  if (!slots_[hole].used) return;
  dead_bytes_ += slots_[hole].key_len;
  size_--;
  for (size_t j = (hole + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
    size_t home = slots_[j].hash & mask;
    // Move the slot at j unless its home lies cyclically in (hole, j].
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole].used = false;
}

void KeyIndex::Rebuild(size_t capacity) {
  std::vector<Slot> old(capacity, Slot{0, 0, keydirEntry{0, 0, 0}, 0, false});
  old.swap(slots_);
  std::string old_keys;
  old_keys.swap(keys_);
  keys_.reserve(old_keys.size() - dead_bytes_);
  dead_bytes_ = 0;
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (!s.used) continue;
    size_t i = s.hash & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = s;
    slots_[i].key_off = keys_.size();
    keys_.append(old_keys, s.key_off, s.key_len);
  }
}

}  // namespace kvo
