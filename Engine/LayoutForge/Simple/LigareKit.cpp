#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

#include <unistd.h>

#include <cerrno>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"
#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"
#include "Engine/LayoutForge/Simple/SimpleBlockProcessor.h"
#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"

namespace {

constexpr int32_t kFirstCode = LG_HYPHEN_ENGLISH;
constexpr int32_t kLastCode = LG_HYPHEN_GERMAN_TRADITIONAL;
constexpr int kSets = kLastCode - kFirstCode + 1;

struct KitState {
  int32_t refCount = 0;
  std::wstring directory;  // empty while not stored
  std::unique_ptr<CHyphenPatterns> patterns[kSets];
  bool loaded[kSets] = {};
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
    if (kit.patterns[i]) continue;
    kit.patterns[i].reset(new (std::nothrow) CHyphenPatterns());
    kit.loaded[i] = kit.patterns[i] && kit.patterns[i]->Load(kFirstCode + i) == 1;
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
    for (auto& p : kit.patterns) p.reset();
  }
  return 1;
}

const wchar_t* LG_GetResourceDirectory() {
  const KitState& kit = Kit();
  return kit.directory.empty() ? nullptr : kit.directory.c_str();
}

CHyphenPatterns* LG_GetHyphenPatterns(int32_t code) {
  if (code < kFirstCode || code > kLastCode) return nullptr;
  return Kit().patterns[code - kFirstCode].get();
}

bool LG_IsHyphenationLoaded(int32_t code) {
  if (code < kFirstCode || code > kLastCode) return false;
  return Kit().loaded[code - kFirstCode];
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
