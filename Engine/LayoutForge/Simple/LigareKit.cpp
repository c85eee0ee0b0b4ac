#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

#include <unistd.h>

#include <cerrno>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"
#include "Engine/LayoutForge/Simple/SimpleBlockProcessor.h"
#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"

namespace {

constexpr int32_t kFirstCode = LG_HYPHEN_ENGLISH;
constexpr int32_t kLastCode = LG_HYPHEN_GERMAN_TRADITIONAL;
constexpr int kSets = kLastCode - kFirstCode + 1;

// One pattern set of a start, read the first time a layout asks for it:
// reading every set at start-up cost each process tens of milliseconds.
struct PatternSet {
  PatternSet(std::wstring dir, int32_t language) : directory(std::move(dir)), code(language) {}
  std::once_flag once;
  const std::wstring directory;
  const int32_t code;
  std::unique_ptr<CHyphenPatterns> patterns;
  bool loaded = false;
  // Set by the stop: a set first asked for afterwards only answers whether
  // it would have loaded.
  bool stopped = false;

  void Resolve() {
    std::call_once(once, [this] {
      patterns.reset(new (std::nothrow) CHyphenPatterns(directory));
      loaded = patterns && patterns->Load(code) == 1;
      if (stopped) patterns.reset();
    });
  }
};

struct KitState {
  int32_t refCount = 0;
  std::wstring directory;  // empty while not stored
  // The sets of the running start, or of the last one after a stop (their
  // flags outlive it).
  std::unique_ptr<PatternSet> sets[kSets];
};

KitState& Kit() {
  static KitState state;
  return state;
}

std::wstring CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
  std::unique_ptr<wchar_t[]> wide(
      IconvCodeConvert::MultiByteToWide(buffer.data(), LG_CODECONVERT_UTF8));
  return wide ? std::wstring(wide.get()) : std::wstring();
}

}  // namespace

int32_t LG_Initialize(const wchar_t* resourceDirectory) {
  KitState& kit = Kit();
  if (kit.refCount > 0) {
    ++kit.refCount;
    return 1;
  }
  kit.refCount = 0;
  if (kit.directory.empty()) {
    if (resourceDirectory != nullptr && resourceDirectory[0] != 0) {
      kit.directory = resourceDirectory;
    } else {
      kit.directory = CurrentDirectory();
    }
    if (!kit.directory.empty() && kit.directory.back() != L'/') kit.directory.push_back(L'/');
  }
  if (kit.directory.empty()) return 0;
  for (int i = 0; i < kSets; ++i) {
    kit.sets[i].reset(new (std::nothrow) PatternSet(kit.directory, kFirstCode + i));
  }
  ++kit.refCount;
  return 1;
}

int32_t LG_Uninitialize() {
  KitState& kit = Kit();
  if (kit.refCount <= 0) {
    kit.refCount = 0;
    return 0;
  }
  if (--kit.refCount == 0) {
    kit.directory.clear();
    kit.directory.shrink_to_fit();
    for (auto& set : kit.sets) {
      if (!set) continue;
      set->stopped = true;
      set->patterns.reset();
    }
  }
  return 1;
}

const wchar_t* LG_GetResourceDirectory() {
  const KitState& kit = Kit();
  return kit.directory.empty() ? nullptr : kit.directory.c_str();
}

CHyphenPatterns* LG_GetHyphenPatterns(int32_t code) {
  if (code < kFirstCode || code > kLastCode) return nullptr;
  KitState& kit = Kit();
  PatternSet* set = kit.sets[code - kFirstCode].get();
  if (kit.refCount <= 0 || set == nullptr) return nullptr;
  set->Resolve();
  return set->patterns.get();
}

bool LG_IsHyphenationLoaded(int32_t code) {
  if (code < kFirstCode || code > kLastCode) return false;
  PatternSet* set = Kit().sets[code - kFirstCode].get();
  if (set == nullptr) return false;
  set->Resolve();
  return set->loaded;
}
ISimpleBlockProcessor* LG_CreateSimpleBlockProcessor(ILigareFontEngine* engine) {
  CSimpleBlockProcessor* processor = nullptr;
  try {
    processor = new CSimpleBlockProcessor();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  CInnerFontEngineDecorator* decorator = processor->GetDecorator();
  decorator->SetEngine(engine);
  if (!decorator->Start()) {
    delete processor;
    return nullptr;
  }
  return processor;
}

int32_t LG_DestroySimpleBlockProcessor(ISimpleBlockProcessor* processor) {
  if (processor == nullptr) return 0;
  // The processor's destructor deletes its decorator (once).
  delete processor;
  return 1;
}
