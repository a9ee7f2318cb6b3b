/*
 * Keeps a whole file system in memory behind the FileSystem interface: a tree of shared Nodes
 * reached from one State, guarded by one mutex, and every handle holds that State through a
 * shared_ptr. Each file keeps its current bytes beside a synced copy, and each folder keeps its
 * current entries beside a synced set. Sync and SyncFolder copy the current state into the synced
 * copy, and LosePower copies it back, so tests see what a crash forgets. Paths are resolved from
 * the root by name, with ".", ".." and empty names dropped, so a relative path acts like an
 * absolute one. Handles open for writing are counted on their node and report an arrival to
 * watches of the folder when they close, and so does renaming a file in. A clock that only tests
 * move stamps all times, and folders marked as network make the lease and watch calls unsupported.
 */
#include "common/fs/memfs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace fs {

namespace {

struct Node;
using NodePtr = std::shared_ptr<Node>;
using Entries = std::map<std::string, NodePtr>;

// A file or a folder. What a power loss keeps is beside what is now.
struct Node {
  // Handed out in order from 1 by NewNode, so it is unique within one MemFileSystem; together with
  // the state's device it forms the FileId.
  uint64_t inode = 0;
  bool folder = false;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  // A file's bytes, and what of them is on stable storage.
  std::string data;
  // Set to data by Sync through a handle; LosePower puts it back into data.
  std::string synced;
  // Raised by Writer's constructor and lowered by its Close. IsOpenForWriting reports true while
  // it is above zero.
  int writers = 0;                // handles open for writing
  // Compared by address only, and null means unlocked. Each MemFileLock counts as a separate
  // holder, even when two of them are on the same file.
  const void* locker = nullptr;   // the FileLock handle holding the lock
  // A folder's entries, and those on stable storage.
  Entries entries;
  // Updated by SyncFolder, and by CreateFolders for the folders it makes. Other creations,
  // renames, links and removals change only entries until the folder is synced.
  Entries synced_entries;
};

// The names of a path, with ".", ".." and empty names resolved.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  // start may equal the size, so a last name, or an empty one after a trailing slash, is still
  // read. For "/a/./b/../c/" the pieces give a, then b, then ".." pops b, then c, and the result
  // is {a, c}.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name == "..") {
      // ".." at the root stays at the root instead of failing.
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  return names;
}

// Joins the first n names into an absolute path, and n = 0 gives "/". Because the input comes from
// NamesOf, "a/b" and "/a//b/" give the same key.
std::string Joined(const std::vector<std::string>& names, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) out.append("/").append(names[i]);
  return out.empty() ? "/" : out;
}

}  // namespace

class MemWatch;

struct MemFileSystem::State {
  std::mutex mu;
  // Each MemFileSystem takes a different number from NextDevice, so FileIds from two of them do
  // not compare equal.
  const uint64_t device;
  uint64_t next_inode = 1;
  // The clock for every time stamp; only SetNow and Advance move it, and real time does not.
  int64_t now = kStartNs;
  NodePtr root;
  // Keys are in the absolute form that Joined makes, and KindAt looks for the deepest marked
  // prefix.
  std::map<std::string, FolderKind> kinds;  // by the folder's resolved path
  // Keyed by the folder's node rather than its path, so a watch follows its folder through
  // renames. One folder can have several watches.
  std::multimap<const Node*, MemWatch*> watches;

  explicit State(uint64_t dev) : device(dev) { root = NewNode(true); }

  NodePtr NewNode(bool folder) {
    auto n = std::make_shared<Node>();
    n->inode = next_inode++;
    n->folder = folder;
    n->modified_ns = n->changed_ns = now;
    return n;
  }

  // Used for a file's content changes and for a folder's entry changes alike.
  void Touch(Node* n) { n->modified_ns = n->changed_ns = now; }

  // The node a path names; op and path name the failure.
  errs::Error Find(const char* op, const std::string& path, NodePtr* out) {
    // An empty path is missing, while "/" or "." has no names and so resolves to the root.
    if (path.empty()) return errs::PathError(op, path, ENOENT);
    NodePtr cur = root;
    for (const std::string& name : NamesOf(path)) {
      // A file partway along the path gives ENOTDIR.
      if (!cur->folder) return errs::PathError(op, path, ENOTDIR);
      auto it = cur->entries.find(name);
      if (it == cur->entries.end()) return errs::PathError(op, path, ENOENT);
      cur = it->second;
    }
    *out = cur;
    return errs::Error();
  }

  // The folder that holds path's last name, and that name. The root has no
  // name of its own: EBUSY, as for changing a mount point.
  errs::Error FindParent(const char* op, const std::string& path, NodePtr* folder, std::string* name) {
    if (path.empty()) return errs::PathError(op, path, ENOENT);
    std::vector<std::string> names = NamesOf(path);
    // A path that resolves to no names is the root, which has no parent folder.
    if (names.empty()) return errs::PathError(op, path, EBUSY);
    *name = names.back();
    NodePtr cur = root;
    for (size_t i = 0; i + 1 < names.size(); i++) {
      if (!cur->folder) return errs::PathError(op, path, ENOTDIR);
      auto it = cur->entries.find(names[i]);
      if (it == cur->entries.end()) return errs::PathError(op, path, ENOENT);
      cur = it->second;
    }
    // The last name need not exist, but the folder meant to hold it has to.
    if (!cur->folder) return errs::PathError(op, path, ENOTDIR);
    *folder = cur;
    return errs::Error();
  }

  // The file (not folder) at path, for reading.
  errs::Error FindFile(const std::string& path, NodePtr* out) {
    if (errs::Error err = Find("open", path, out)) return err;
    // A missing path fails as "open", a folder as "read".
    if ((*out)->folder) return errs::PathError("read", path, EISDIR);
    return errs::Error();
  }

  // The file at path for writing, created when missing and emptied when
  // truncate; *folder and *name say where it lies.
  errs::Error OpenForWriting(const std::string& path, bool truncate, NodePtr* folder, std::string* name,
                             NodePtr* out) {
    if (errs::Error err = FindParent("open", path, folder, name)) return err;
    // operator[] inserts a null entry when the name is missing, and the next branch fills it with
    // a new file. When the name holds a folder nothing is inserted, so no null entry is left
    // behind.
    NodePtr& n = (*folder)->entries[*name];
    if (n == nullptr) {
      n = NewNode(false);
      // A new name changes the folder, so the folder's times move.
      Touch(folder->get());
    } else if (n->folder) {
      return errs::PathError("open", path, EISDIR);
    } else if (truncate) {
      // Only data is emptied; synced keeps the last synced bytes, so LosePower after an unsynced
      // truncate brings them back.
      n->data.clear();
      Touch(n.get());
    }
    *out = n;
    return errs::Error();
  }

  FolderKind KindAt(const std::string& path) {
    std::vector<std::string> names = NamesOf(path);
    // Tries prefixes from the full path down to "/" (n from size down to 0), and the first marked
    // one wins. A mark therefore covers everything below it unless a deeper folder has its own
    // mark. With /mnt marked network, "/mnt/in/a" checks /mnt/in/a, /mnt/in and then /mnt, and
    // answers network.
    for (size_t n = names.size() + 1; n-- > 0;) {
      auto it = kinds.find(Joined(names, n));
      if (it != kinds.end()) return it->second;
    }
    return FolderKind::kLocal;
  }

  FileInfo InfoOf(const Node& n) const {
    FileInfo info;
    info.id = FileId{device, n.inode};
    info.type = n.folder ? FileType::kFolder : FileType::kRegular;
    // Folders report size 0.
    info.size = n.folder ? 0 : static_cast<int64_t>(n.data.size());
    info.modified_ns = n.modified_ns;
    info.changed_ns = n.changed_ns;
    return info;
  }

  void Notify(const Node* folder, const std::string& name);
};

namespace {

using State = MemFileSystem::State;

uint64_t NextDevice() {
  // One counter for all MemFileSystems in the process, atomic so that file systems made on
  // different threads still get different numbers.
  static std::atomic<uint64_t> next{1};
  return next++;
}

// The mark of a handle open for writing: the file counts as open for
// writing until Close, and its folder hears of it as an arrival then.
class Writer {
 public:
  Writer(std::shared_ptr<State> st, NodePtr node, NodePtr folder, std::string name)
      : st_(std::move(st)), node_(std::move(node)), folder_(std::move(folder)), name_(std::move(name)) {
    node_->writers++;
  }
  // With st_->mu held.
  void Close() {
    // A null folder_ marks a Writer that is already closed, so a second Close neither lowers the
    // count again nor reports again.
    if (folder_ == nullptr) return;
    node_->writers--;
    auto it = folder_->entries.find(name_);
    // An arrival is reported only while the name the file was opened under still names this node;
    // after a rename away or a removal nothing is reported.
    if (it != folder_->entries.end() && it->second == node_) st_->Notify(folder_.get(), name_);
    folder_.reset();
  }

 private:
  std::shared_ptr<State> st_;
  NodePtr node_;
  NodePtr folder_;
  std::string name_;
};

class MemSequentialFile : public SequentialFile {
 public:
  MemSequentialFile(std::shared_ptr<State> st, NodePtr node) : st_(std::move(st)), node_(std::move(node)) {}

  errs::Error Read(char* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> l(st_->mu);
    const std::string& data = node_->data;
    *got = pos_ < data.size() ? std::min(n, data.size() - pos_) : 0;
    std::memcpy(buf, data.data() + pos_, *got);
    pos_ += *got;
    return errs::Error();
  }

 private:
  std::shared_ptr<State> st_;
  NodePtr node_;
  size_t pos_ = 0;
};

class MemWritableFile : public WritableFile {
 public:
  MemWritableFile(std::shared_ptr<State> st, std::string path, NodePtr node, NodePtr folder, std::string name)
      : st_(st), path_(std::move(path)), node_(node), writer_(st, node, std::move(folder), std::move(name)) {}
  // Destroying an unclosed handle closes it, so the writer count drops and the arrival is still
  // reported.
  ~MemWritableFile() override { Close(); }

  errs::Error Append(std::string_view data, size_t* written) override {
    *written = 0;
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("write", path_, EBADF);
    // Always appends at the current end, after whatever other handles wrote. All of data is taken,
    // so *written is never short here.
    node_->data.append(data);
    st_->Touch(node_.get());
    *written = data.size();
    return errs::Error();
  }

  errs::Error Sync() override {
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("sync", path_, EBADF);
    // Copies the whole current content, including what other handles on the node wrote.
    node_->synced = node_->data;
    return errs::Error();
  }

  errs::Error Close() override {
    std::lock_guard<std::mutex> l(st_->mu);
    // Only the first Close ends the writer; later Closes succeed and do nothing.
    if (!closed_) writer_.Close();
    closed_ = true;
    return errs::Error();
  }

 private:
  std::shared_ptr<State> st_;
  std::string path_;
  NodePtr node_;
  Writer writer_;
  bool closed_ = false;
};

class MemDataFile : public DataFile {
 public:
  // writer is null for a read-only handle.
  MemDataFile(std::shared_ptr<State> st, std::string path, NodePtr node, std::unique_ptr<Writer> writer)
      : st_(std::move(st)), path_(std::move(path)), node_(std::move(node)), writer_(std::move(writer)) {}
  ~MemDataFile() override { Close(); }

  errs::Error Append(std::string_view data, int64_t* offset, size_t* written) override {
    *written = 0;
    std::lock_guard<std::mutex> l(st_->mu);
    if (errs::Error err = Writable("write")) return err;
    *offset = static_cast<int64_t>(node_->data.size());
    node_->data.append(data);
    st_->Touch(node_.get());
    *written = data.size();
    return errs::Error();
  }

  errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("read", path_, EBADF);
    // Negative offsets are refused before the cast to size_t, which would turn them into huge
    // values.
    if (offset < 0) return errs::PathError("read", path_, EINVAL);
    const std::string& data = node_->data;
    const size_t at = static_cast<size_t>(offset);
    *got = at < data.size() ? std::min(n, data.size() - at) : 0;
    std::memcpy(buf, data.data() + at, *got);
    return errs::Error();
  }

  errs::Error Size(int64_t* size) override {
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("stat", path_, EBADF);
    *size = static_cast<int64_t>(node_->data.size());
    return errs::Error();
  }

  errs::Error Sync() override {
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("sync", path_, EBADF);
    node_->synced = node_->data;
    return errs::Error();
  }

  errs::Error Truncate(int64_t size) override {
    std::lock_guard<std::mutex> l(st_->mu);
    if (errs::Error err = Writable("truncate")) return err;
    // Writable is checked first, so a read-only handle reports EBADF even for a negative size.
    // resize also grows the file, filling with zero bytes.
    if (size < 0) return errs::PathError("truncate", path_, EINVAL);
    node_->data.resize(static_cast<size_t>(size));
    st_->Touch(node_.get());
    return errs::Error();
  }

  errs::Error Close() override {
    std::lock_guard<std::mutex> l(st_->mu);
    // A read-only handle has no Writer, so Close only marks it closed.
    if (!closed_ && writer_ != nullptr) writer_->Close();
    closed_ = true;
    return errs::Error();
  }

  errs::Error Id(FileId* id) override {
    std::lock_guard<std::mutex> l(st_->mu);
    if (closed_) return errs::PathError("stat", path_, EBADF);
    *id = FileId{st_->device, node_->inode};
    return errs::Error();
  }

 private:
  // Closed handles and read-only handles both fail writes with EBADF.
  errs::Error Writable(const char* op) const {
    if (closed_ || writer_ == nullptr) return errs::PathError(op, path_, EBADF);
    return errs::Error();
  }

  std::shared_ptr<State> st_;
  std::string path_;
  NodePtr node_;
  std::unique_ptr<Writer> writer_;
  bool closed_ = false;
};

class MemFileLock : public FileLock {
 public:
  MemFileLock(std::shared_ptr<State> st, NodePtr node)
      : st_(std::move(st)), node_(std::move(node)), id_{st_->device, node_->inode} {}
  ~MemFileLock() override { Unlock(); }

  errs::Error TryLock(bool* taken) override {
    std::lock_guard<std::mutex> l(st_->mu);
    *taken = node_->locker == nullptr || node_->locker == this;
    if (*taken) node_->locker = this;
    return errs::Error();
  }

  errs::Error Unlock() override {
    std::lock_guard<std::mutex> l(st_->mu);
    // Unlock from a handle that does not hold the lock does nothing, so the destructor can always
    // call it.
    if (node_->locker == this) node_->locker = nullptr;
    return errs::Error();
  }

  errs::Error IsAt(const std::string& path, bool* same, int64_t* size) override {
    std::lock_guard<std::mutex> l(st_->mu);
    NodePtr at;
    // A missing path is an error here, not same=false.
    if (errs::Error err = st_->Find("stat", path, &at)) return err;
    *same = at == node_;
    *size = st_->InfoOf(*at).size;
    return errs::Error();
  }

  FileId id() const override { return id_; }

 private:
  std::shared_ptr<State> st_;
  NodePtr node_;
  const FileId id_;
};

}  // namespace

class MemWatch : public FolderWatch {
 public:
  MemWatch(std::shared_ptr<State> st, NodePtr folder) : st_(std::move(st)), folder_(std::move(folder)) {
    // Registering needs st_->mu; WatchFolder holds it while it constructs the watch, and the
    // destructor takes it itself.
    st_->watches.emplace(folder_.get(), this);  // with st_->mu held
  }
  ~MemWatch() override {
    std::lock_guard<std::mutex> l(st_->mu);
    // Only this watch's entry is removed; other watches on the same folder stay.
    auto [first, last] = st_->watches.equal_range(folder_.get());
    for (auto it = first; it != last; ++it) {
      if (it->second == this) {
        st_->watches.erase(it);
        break;
      }
    }
  }

  errs::Error Wait(std::chrono::milliseconds timeout, std::vector<std::string>* names) override {
    std::unique_lock<std::mutex> l(st_->mu);
    // Returns when names are pending, when Wake has been called, or when the timeout passes. A
    // Wake before the Wait is still seen, because woken_ stays set until this point.
    cv_.wait_for(l, timeout, [this] { return !pending_.empty() || woken_; });
    // Cleared either way, so one Wake ends at most one wait.
    woken_ = false;
    // Appends, keeping what the caller's vector already held.
    names->insert(names->end(), pending_.begin(), pending_.end());
    pending_.clear();
    return errs::Error();
  }

  void Wake() override {
    std::lock_guard<std::mutex> l(st_->mu);
    woken_ = true;
    cv_.notify_all();
  }

  // With st_->mu held.
  void Arrived(const std::string& name) {
    // Duplicates are kept: a name that arrives twice is reported twice.
    pending_.push_back(name);
    cv_.notify_all();
  }

 private:
  std::shared_ptr<State> st_;
  NodePtr folder_;
  std::condition_variable cv_;
  std::vector<std::string> pending_;
  bool woken_ = false;
};

void MemFileSystem::State::Notify(const Node* folder, const std::string& name) {
  auto [first, last] = watches.equal_range(folder);
  // Runs with mu held, called from Writer::Close and Move; every watch on the folder gets the
  // name.
  for (auto it = first; it != last; ++it) it->second->Arrived(name);
}

MemFileSystem::MemFileSystem() : state_(std::make_shared<State>(NextDevice())) {}
MemFileSystem::~MemFileSystem() = default;

int64_t MemFileSystem::Now() const {
  std::lock_guard<std::mutex> l(state_->mu);
  return state_->now;
}

void MemFileSystem::SetNow(int64_t ns) {
  std::lock_guard<std::mutex> l(state_->mu);
  state_->now = ns;
}

void MemFileSystem::Advance(std::chrono::nanoseconds d) {
  std::lock_guard<std::mutex> l(state_->mu);
  // Moves the clock forward by d; real time never moves it.
  state_->now += d.count();
}

void MemFileSystem::SetFolderKind(const std::string& path, FolderKind kind) {
  std::lock_guard<std::mutex> l(state_->mu);
  // The mark is keyed by the normalised path, so "/a/b/" and "a/b" mark the same folder, and the
  // folder need not exist yet.
  state_->kinds[Joined(NamesOf(path), NamesOf(path).size())] = kind;
}

void MemFileSystem::LosePower() {
  std::lock_guard<std::mutex> l(state_->mu);
  std::set<const Node*> seen;
  // Walks from the root. Each folder's entries are reset to its synced set before its children are
  // queued, so only names that survive are followed, and seen keeps a file with two names from
  // being handled twice.
  std::vector<NodePtr> todo = {state_->root};
  while (!todo.empty()) {
    NodePtr n = std::move(todo.back());
    todo.pop_back();
    if (!seen.insert(n.get()).second) continue;
    if (!n->folder) {
      // A file's bytes go back to the last Sync, and a file that was never synced becomes empty.
      n->data = n->synced;
      continue;
    }
    n->entries = n->synced_entries;
    for (const auto& [name, child] : n->entries) todo.push_back(child);
  }
}

errs::Error MemFileSystem::NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* out) {
  // out is cleared first, so after a failure it is null, as the tests check.
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->FindFile(path, &n)) return err;
  *out = std::make_unique<MemSequentialFile>(state_, n);
  return errs::Error();
}

errs::Error MemFileSystem::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) {
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr folder, n;
  std::string name;
  if (errs::Error err = state_->OpenForWriting(path, true, &folder, &name, &n)) return err;
  *out = std::make_unique<MemWritableFile>(state_, path, n, folder, name);
  return errs::Error();
}

errs::Error MemFileSystem::OpenDataFile(const std::string& path, bool truncate, std::unique_ptr<DataFile>* out) {
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr folder, n;
  std::string name;
  if (errs::Error err = state_->OpenForWriting(path, truncate, &folder, &name, &n)) return err;
  *out = std::make_unique<MemDataFile>(state_, path, n, std::make_unique<Writer>(state_, n, folder, name));
  return errs::Error();
}

errs::Error MemFileSystem::OpenDataFileReadOnly(const std::string& path, std::unique_ptr<DataFile>* out) {
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->FindFile(path, &n)) return err;
  *out = std::make_unique<MemDataFile>(state_, path, n, nullptr);
  return errs::Error();
}

errs::Error MemFileSystem::OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) {
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  // Find rather than FindFile, because folders can be locked too.
  if (errs::Error err = state_->Find("open", path, &n)) return err;
  *out = std::make_unique<MemFileLock>(state_, n);
  return errs::Error();
}

errs::Error MemFileSystem::Move(const std::string& from, const std::string& to, bool replace) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr from_folder, to_folder;
  std::string from_name, to_name;
  if (errs::Error err = state_->FindParent("rename", from, &from_folder, &from_name)) return err;
  auto it = from_folder->entries.find(from_name);
  // from's folder has to exist and hold the name.
  if (it == from_folder->entries.end()) return errs::PathError("rename", from, ENOENT);
  const NodePtr n = it->second;
  if (errs::Error err = state_->FindParent("rename", to, &to_folder, &to_name)) return err;
  auto at = to_folder->entries.find(to_name);
  if (at != to_folder->entries.end()) {
    const NodePtr& old = at->second;
    if (!replace) return errs::PathError("rename", to, EEXIST);
    if (old == n) return errs::Error();  // two names of one file: nothing happens
    // A file can not replace a folder, and a folder can replace only another folder that is empty.
    if (old->folder && !n->folder) return errs::PathError("rename", from, EISDIR);
    if (!old->folder && n->folder) return errs::PathError("rename", from, ENOTDIR);
    if (old->folder && !old->entries.empty()) return errs::PathError("rename", from, ENOTEMPTY);
  }
  if (n->folder) {
    // A folder can not move below itself.
    const std::vector<std::string> a = NamesOf(from), b = NamesOf(to);
    // Compares resolved names, so moving /a to /a/b is refused while moving /a to /ab is not.
    if (b.size() > a.size() && std::equal(a.begin(), a.end(), b.begin())) {
      return errs::PathError("rename", from, EINVAL);
    }
  }
  // Erasing before inserting lets a rename within one folder work. Any node that stood at to loses
  // this name through the assignment.
  from_folder->entries.erase(from_name);
  to_folder->entries[to_name] = n;
  state_->Touch(from_folder.get());
  state_->Touch(to_folder.get());
  // changed_ns moves but modified_ns does not, so a rename leaves the content's time as it was.
  n->changed_ns = state_->now;
  // Only a file moved in counts as an arrival; a folder moved in is not reported.
  if (!n->folder) state_->Notify(to_folder.get(), to_name);
  return errs::Error();
}

errs::Error MemFileSystem::Rename(const std::string& from, const std::string& to) { return Move(from, to, true); }

errs::Error MemFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  return Move(from, to, false);
}

errs::Error MemFileSystem::Link(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n, folder;
  std::string name;
  if (errs::Error err = state_->Find("link", from, &n)) return err;
  // Folders can not get a second name.
  if (n->folder) return errs::PathError("link", from, EPERM);
  if (errs::Error err = state_->FindParent("link", to, &folder, &name)) return err;
  if (folder->entries.count(name) > 0) return errs::PathError("link", to, EEXIST);
  // Both names now share one node, so a write through either shows under both.
  folder->entries[name] = n;
  state_->Touch(folder.get());
  n->changed_ns = state_->now;
  return errs::Error();
}

errs::Error MemFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr folder;
  std::string name;
  if (errs::Error err = state_->FindParent("remove", path, &folder, &name)) return err;
  auto it = folder->entries.find(name);
  if (it == folder->entries.end()) return errs::PathError("remove", path, ENOENT);
  if (it->second->folder) return errs::PathError("remove", path, EISDIR);
  // The node's entry change is stamped before it loses its name; open handles keep the node alive.
  it->second->changed_ns = state_->now;
  folder->entries.erase(it);
  state_->Touch(folder.get());
  return errs::Error();
}

errs::Error MemFileSystem::CreateFolders(const std::string& path) {
  std::lock_guard<std::mutex> l(state_->mu);
  if (path.empty()) return errs::PathError("create folder", path, ENOENT);
  NodePtr cur = state_->root;
  for (const std::string& name : NamesOf(path)) {
    // operator[] either finds the next name or inserts an empty entry, which the branch below
    // fills.
    NodePtr& next = cur->entries[name];
    if (next == nullptr) {
      next = state_->NewNode(true);
      // New folders also go into synced_entries at once, so they survive LosePower without a
      // SyncFolder.
      cur->synced_entries[name] = next;
      state_->Touch(cur.get());
    }
    // A file on the way fails the call, but the folders already made before it stay.
    if (!next->folder) return errs::PathError("create folder", path, ENOTDIR);
    cur = next;
  }
  return errs::Error();
}

errs::Error MemFileSystem::SyncFolder(const std::string& path) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("open", path, &n)) return err;
  if (!n->folder) return errs::PathError("open", path, ENOTDIR);
  // Covers only this folder's entries; file bytes and subfolders' entries need their own syncs.
  n->synced_entries = n->entries;
  return errs::Error();
}

errs::Error MemFileSystem::ListFolder(const std::string& path, std::vector<std::string>* names) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("list", path, &n)) return err;
  if (!n->folder) return errs::PathError("list", path, ENOTDIR);
  // Adds in map order, which is sorted, to whatever names already held.
  for (const auto& [name, child] : n->entries) names->push_back(name);
  return errs::Error();
}

errs::Error MemFileSystem::Stat(const std::string& path, FileInfo* info) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("stat", path, &n)) return err;
  *info = state_->InfoOf(*n);
  return errs::Error();
}

// This file system has no symbolic links, so LinkStat is the same as Stat.
errs::Error MemFileSystem::LinkStat(const std::string& path, FileInfo* info) { return Stat(path, info); }

errs::Error MemFileSystem::IsOpenForWriting(const std::string& path, bool* open) {
  *open = false;
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("open", path, &n)) return err;
  if (n->folder) return errs::PathError("lease", path, ENOTSUP);
  std::vector<std::string> names = NamesOf(path);
  // The kind comes from the parent folder's path, the names without the last one. names is not
  // empty here, because a path that resolves to the root names a folder and has returned above.
  if (state_->KindAt(Joined(names, names.size() - 1)) == FolderKind::kNetwork) {
    return errs::PathError("lease", path, ENOTSUP);
  }
  *open = n->writers > 0;
  return errs::Error();
}

errs::Error MemFileSystem::KindOfFolder(const std::string& path, FolderKind* kind) {
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("stat", path, &n)) return err;
  *kind = state_->KindAt(path);
  return errs::Error();
}

errs::Error MemFileSystem::WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) {
  out->reset();
  std::lock_guard<std::mutex> l(state_->mu);
  NodePtr n;
  if (errs::Error err = state_->Find("watch", path, &n)) return err;
  if (!n->folder) return errs::PathError("watch", path, ENOTDIR);
  // A folder below a network mark can not be watched, just as the interface says of network
  // folders.
  if (state_->KindAt(path) == FolderKind::kNetwork) return errs::PathError("watch", path, ENOTSUP);
  *out = std::make_unique<MemWatch>(state_, n);
  return errs::Error();
}

}  // namespace fs
