// Decoder libraries loaded the first time a picture needs them, rather than
// mapped and relocated at every start of every program that links the
// decoders (most of which never meet an SVG or a TIFF).
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace imagecodecs {

// The library's functions as one table: Fill resolves them through find
// and answers false when one is missing.
template <typename Api>
class CodecLibrary {
 public:
  using Find = void* (*)(void* library, const char* name);
  using Fill = bool (*)(void* library, Find find, Api* api);

  CodecLibrary(const char* file, Fill fill) : file_(file), fill_(fill) {}

  // Null when the library or one of its functions is missing.
  const Api* get() {
    if (const Loaded* t = test_.load(std::memory_order_acquire)) return t->ok ? &t->api : nullptr;
    std::call_once(once_, [this] { default_ = Load(file_); });
    return default_->ok ? &default_->api : nullptr;
  }

  // Another file instead (each loaded once and kept); null restores the
  // usual one. For tests.
  void SetForTesting(const char* file) {
    std::lock_guard<std::mutex> lock(testMutex_);
    if (file == nullptr) {
      test_.store(nullptr, std::memory_order_release);
      return;
    }
    for (const auto& [name, loaded] : tried_) {
      if (name == file) {
        test_.store(loaded, std::memory_order_release);
        return;
      }
    }
    tried_.emplace_back(file, Load(file));
    test_.store(tried_.back().second, std::memory_order_release);
  }

 private:
  struct Loaded {
    Api api{};
    bool ok = false;
  };

  // Where the library's own calls to `name` bind: the program's global
  // scope first (a program exporting its own copy of a library below serves
  // the loaded one with it), then the library and what it loaded.
  static void* FindFunction(void* library, const char* name) {
    void* f = dlsym(RTLD_DEFAULT, name);
    return f != nullptr ? f : dlsym(library, name);
  }

  // Never unloaded: loaded libraries may keep process-wide state (glib's
  // type system does not survive being unloaded).
  Loaded* Load(const char* file) const {
    auto* loaded = new Loaded();
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) loaded->ok = fill_(library, FindFunction, &loaded->api);
    return loaded;
  }

  const char* file_;
  Fill fill_;
  std::once_flag once_;
  Loaded* default_ = nullptr;
  std::atomic<const Loaded*> test_{nullptr};
  std::mutex testMutex_;
  std::vector<std::pair<std::string, const Loaded*>> tried_;
};

// Fills the table member of each name in the list of X(name).
#define SORVEL_CODEC_MEMBER(name) decltype(&::name) name = nullptr;
#define SORVEL_CODEC_RESOLVE(name) \
  ok = (api->name = reinterpret_cast<decltype(&::name)>(find(library, #name))) != nullptr && ok;

}  // namespace imagecodecs
