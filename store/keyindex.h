// The key directory's table: an open-addressing hash table from key to
// keydirEntry whose keys live in one shared buffer, so that loading a file
// allocates per table growth, never per key.
#ifndef TOVI_STORE_KEYINDEX_H_
#define TOVI_STORE_KEYINDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Where one live value lies, and the last day it is valid (0: never
// expires), so that compaction can carry the expiry over. A key whose
// latest record is damaged has an entry too, with vsz kDamagedValue and
// vpos the offset of that record.
struct keydirEntry {
  static constexpr int32_t kDamagedValue = -1;

  int64_t vpos;
  int32_t vsz;
  int32_t expiry;

  bool damaged() const { return vsz == kDamagedValue; }
};

class KeyIndex {
 public:
  size_t size() const { return items_.size(); }

  // The entry of key, or null. Valid until the next change of the table.
  const keydirEntry* Find(std::string_view key) const;
  void Set(std::string_view key, const keydirEntry& entry);
  void Erase(std::string_view key);
  // Room for about n keys of key_bytes bytes in all. Memory reserved and
  // never used costs address space only.
  void Reserve(size_t n, size_t key_bytes);

  // Calls fn(key, entry) for every key, in no defined order, until fn
  // returns false. fn must not change the table.
  template <class F>
  void ForEach(F&& fn) const {
    for (const Item& item : items_) {
      if (!fn(KeyOf(item), item.entry)) return;
    }
  }

 private:
  // The entries lie densely in items_; the hash table proper holds only
  // 4-byte positions into it (1 + index, 0 for an empty slot), so that it
  // stays small and cheap to grow.
  struct Item {
    uint64_t key_off;
    keydirEntry entry;
    uint32_t hash;
    uint32_t key_len;
  };

  std::string_view KeyOf(const Item& it) const { return std::string_view(keys_.data() + it.key_off, it.key_len); }
  // The slot holding key, or the empty slot where it would go.
  size_t Probe(std::string_view key, uint32_t hash) const;
  void Rehash(size_t capacity);
  void DropDeadKeys();

  std::vector<uint32_t> slots_;  // capacity is zero or a power of two
  std::vector<Item> items_;
  std::string keys_;  // the bytes of every key, back to back
  size_t dead_bytes_ = 0;  // bytes of erased keys still in keys_
};

}  // namespace store

#endif  // TOVI_STORE_KEYINDEX_H_
