// Path texts shared by every package: joining and taking the last part.
#ifndef TOVI_COMMON_PATH_H_
#define TOVI_COMMON_PATH_H_

#include <string>
#include <string_view>

namespace paths {

// a + "/" + b, without doubling a slash that ends a.
std::string JoinPath(std::string_view a, std::string_view b);

// What follows the last slash of path; all of path when it has none.
std::string BaseName(std::string_view path);

// The working folder, at any length; empty when it can not be had.
std::string WorkingFolder();

// path itself when it starts at the root (or is empty); otherwise path
// joined to the working folder. Stored folders are absolute, because the
// runner resolves them from its own working folder.
std::string FromRoot(const std::string& path);

}  // namespace paths

#endif  // TOVI_COMMON_PATH_H_
