#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {
struct State {
  std::mutex mutex;
  std::string root;
  std::vector<std::function<void()>> hooks;
};
State& state() {
  static auto* s = new State;
  return *s;
}

void makeFolders(const std::string& path, mode_t mode) {
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty()) ::mkdir(partial.c_str(), mode);
    i = slash + 1;
  }
}

std::string folder(const std::string& path, mode_t mode = 0755) {
  // Asked for whenever a path is built: one look when the folder is there.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) makeFolders(path, mode);
  return path;
}

std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return "";
  return buf;
}
}  // namespace

std::string Sandbox::root() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.root.empty()) {
    const char* env = std::getenv("SORVEL_SANDBOX");
    if (env && *env) {
      s.root = env;
    } else {
      const char* tmp = std::getenv("TMPDIR");
      s.root = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvel-sandbox-" +
               std::to_string(::getpid());
      // A folder of this process alone goes with it.
      static std::string made;
      made = s.root;
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
      });
    }
    makeFolders(s.root, 0700);
  }
  return s.root;
}

void Sandbox::setRoot(const std::string& path) {
  relaunch();
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.root = path;
  makeFolders(s.root, 0700);
}

void Sandbox::relaunch() {
  std::vector<std::function<void()>> hooks;
  {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    hooks = s.hooks;
  }
  for (auto& h : hooks) h();
}

void Sandbox::addRelaunchHook(std::function<void()> hook) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hooks.push_back(std::move(hook));
}

std::string Sandbox::homeDirectory() { return folder(root() + "/Home"); }
std::string Sandbox::documentsDirectory() { return folder(homeDirectory() + "/Documents"); }
std::string Sandbox::libraryDirectory() { return folder(homeDirectory() + "/Library"); }
std::string Sandbox::cachesDirectory() { return folder(libraryDirectory() + "/Caches"); }
std::string Sandbox::preferencesDirectory() { return folder(libraryDirectory() + "/Preferences"); }
std::string Sandbox::temporaryDirectory() { return folder(homeDirectory() + "/tmp"); }
std::string Sandbox::keychainDirectory() {
  std::string k = root() + "/Keychain";
  makeFolders(k, 0700);
  ::chmod(k.c_str(), 0700);
  return k;
}

Ref<NSString> Sandbox::confinedPath(const Ref<NSString>& folderPath, const Ref<NSString>& name) {
  if (!folderPath || !name || name->length() == 0) return nullptr;
  const std::u16string& n = name->utf16();
  if (n[0] == u'/') return nullptr;
  for (char16_t c : n)
    if (c == 0 || c == u'\\') return nullptr;
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= n.size()) {
    size_t slash = n.find(u'/', i);
    if (slash == std::u16string::npos) slash = n.size();
    std::u16string part = n.substr(i, slash - i);
    if (part == u"..") return nullptr;
    if (!part.empty() && part != u".") parts.push_back(part);
    i = slash + 1;
  }
  if (parts.empty()) return nullptr;
  std::string base = folderPath->utf8();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string joined = base;
  for (auto& p : parts) {
    joined.push_back('/');
    joined += ns_text::toUtf8(p);
  }
  // The part that exists must resolve inside the folder: a symbolic link
  // on the way may not lead out.
  std::string realBase = realPath(base);
  if (!realBase.empty()) {
    std::string probe = base;
    std::string lastExisting = base;
    for (auto& p : parts) {
      probe.push_back('/');
      probe += ns_text::toUtf8(p);
      struct stat st {};
      if (::lstat(probe.c_str(), &st) != 0) break;
      lastExisting = probe;
    }
    std::string resolved = realPath(lastExisting);
    if (resolved.empty()) return nullptr;  // a dangling link
    if (resolved != realBase && resolved.compare(0, realBase.size() + 1, realBase + "/") != 0 &&
        realBase != "/")
      return nullptr;
  }
  return NSString::fromUTF8(joined);
}

Ref<NSString> NSHomeDirectory() { return NSString::fromUTF8(Sandbox::homeDirectory()); }
Ref<NSString> NSTemporaryDirectory() { return NSString::fromUTF8(Sandbox::temporaryDirectory() + "/"); }
