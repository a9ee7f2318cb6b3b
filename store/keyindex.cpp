#include "store/keyindex.h"

#include <functional>

namespace store {
namespace {

uint32_t HashKey(std::string_view key) {
  uint64_t h = std::hash<std::string_view>()(key);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

size_t KeyIndex::Probe(std::string_view key, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t pos = slots_[i];
    if (pos == 0) return i;
    const Item& item = items_[pos - 1];
    if (item.hash == hash && KeyOf(item) == key) return i;
  }
}

const keydirEntry* KeyIndex::Find(std::string_view key) const {
  if (items_.empty()) return nullptr;
  uint32_t pos = slots_[Probe(key, HashKey(key))];
  return pos == 0 ? nullptr : &items_[pos - 1].entry;
}

void KeyIndex::Set(std::string_view key, const keydirEntry& entry) {
  if ((items_.size() + 1) * 10 > slots_.size() * 7) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
  const uint32_t hash = HashKey(key);
  const size_t slot = Probe(key, hash);
  if (slots_[slot] != 0) {
    items_[slots_[slot] - 1].entry = entry;
    return;
  }
  if (dead_bytes_ > (1 << 16) && dead_bytes_ * 2 > keys_.size()) DropDeadKeys();
  items_.push_back(Item{keys_.size(), entry, hash, static_cast<uint32_t>(key.size())});
  keys_.append(key);
  slots_[slot] = static_cast<uint32_t>(items_.size());
}

// Linear probing without markers: later members of the probe run move
// back into the hole so that every key stays reachable from its home slot.
// The last item then moves into the erased item's place in items_.
void KeyIndex::Erase(std::string_view key) {
  if (items_.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = Probe(key, HashKey(key));
  const uint32_t pos = slots_[hole];
  if (pos == 0) return;
  dead_bytes_ += items_[pos - 1].key_len;
  for (size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    size_t home = items_[slots_[j] - 1].hash & mask;
    // The slot at j stays unless its home lies cyclically outside (hole, j].
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = 0;

  const uint32_t last = static_cast<uint32_t>(items_.size());
  if (pos != last) {
    const Item& moved = items_[last - 1];
    size_t i = moved.hash & mask;
    while (slots_[i] != last) i = (i + 1) & mask;
    slots_[i] = pos;
    items_[pos - 1] = moved;
  }
  items_.pop_back();
}

void KeyIndex::Reserve(size_t n, size_t key_bytes) {
  items_.reserve(n);
  keys_.reserve(key_bytes);
}

void KeyIndex::Rehash(size_t capacity) {
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  for (size_t k = 0; k < items_.size(); k++) {
    size_t i = items_[k].hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(k + 1);
  }
}

// Copies the live keys into a fresh buffer, leaving erased keys' bytes behind.
void KeyIndex::DropDeadKeys() {
  std::string live;
  live.reserve(keys_.size() - dead_bytes_);
  for (Item& item : items_) {
    uint64_t off = live.size();
    live.append(keys_, item.key_off, item.key_len);
    item.key_off = off;
  }
  keys_.swap(live);
  dead_bytes_ = 0;
}

}  // namespace store
