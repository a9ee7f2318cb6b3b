#include "common/path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace paths {

std::string JoinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WorkingFolder() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
}

std::string FromRoot(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string cwd = WorkingFolder();
  if (cwd.empty()) return path;
  return JoinPath(cwd, path);
}

}  // namespace paths
