#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Source/Internal.h"

namespace ns_files {

namespace {
std::mutex& injectorMutex() {
  static std::mutex m;
  return m;
}
std::function<bool(WriteStage, const std::string&)>& injector() {
  static std::function<bool(WriteStage, const std::string&)> f;
  return f;
}
bool injected(WriteStage stage, const std::string& path) {
  std::lock_guard<std::mutex> lock(injectorMutex());
  return injector() && injector()(stage, path);
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

void setWriteFailureInjector(std::function<bool(WriteStage, const std::string&)> f) {
  std::lock_guard<std::mutex> lock(injectorMutex());
  injector() = std::move(f);
}

bool writeAtomically(const std::string& path, const void* bytes, size_t length,
                     int* error_number, unsigned mode) {
  auto fail = [&](int e, const std::string& tmp, int fd) {
    if (fd >= 0) ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    if (error_number) *error_number = e;
    return false;
  };
  if (path.empty()) return fail(ENOENT, "", -1);
  std::string folder = folderOf(path);
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = folder + "/." + base + ".tmp-XXXXXX";
  if (injected(WriteStage::Open, path)) return fail(EIO, "", -1);
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail(errno, "", -1);
  if (::fchmod(fd, mode) != 0) return fail(errno, tmp, fd);
  const auto* p = static_cast<const char*>(bytes);
  size_t left = length;
  if (injected(WriteStage::Write, path)) return fail(ENOSPC, tmp, fd);
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, tmp, fd);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (injected(WriteStage::Sync, path)) return fail(EIO, tmp, fd);
  if (::fsync(fd) != 0) return fail(errno, tmp, fd);
  if (::close(fd) != 0) return fail(errno, tmp, -1);
  if (injected(WriteStage::Rename, path)) return fail(EIO, tmp, -1);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno, tmp, -1);
  // The rename itself reaches the disk with the folder's entry.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool readFile(const std::string& path, std::string* out, int* error_number, size_t cap) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error_number) *error_number = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    if (error_number) *error_number = e ? e : EINVAL;
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > cap) {
    ::close(fd);
    if (error_number) *error_number = EFBIG;
    return false;
  }
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == data.size()) data.resize(data.size() + 65536);
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      if (error_number) *error_number = e;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > cap) {
      ::close(fd);
      if (error_number) *error_number = EFBIG;
      return false;
    }
  }
  ::close(fd);
  data.resize(got);
  *out = std::move(data);
  return true;
}

}  // namespace ns_files

namespace ns_env {
std::string homeDirectory() { return Sandbox::homeDirectory(); }
}  // namespace ns_env
