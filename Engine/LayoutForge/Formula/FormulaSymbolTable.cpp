#include <mutex>

#include "Engine/LayoutForge/Formula/Header/Formula.h"

namespace {

struct SymbolEntry {
  const char* word;
  uint32_t code;
  bool spaced;
};

constexpr SymbolEntry kSymbols[] = {
#include "Engine/LayoutForge/Formula/FormulaSymbols.inc"
};

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

FormulaSymbolTable::FormulaSymbolTable() {
  for (const char c : {'*', '+', '-', '/', ':', '<', '=', '>'})
    spaced_.insert(static_cast<uint32_t>(c));
  for (const SymbolEntry& e : kSymbols) AddSymbol(e.word, e.code, e.spaced);
}

const FormulaSymbolTable& FormulaSymbolTable::Instance() {
  static std::once_flag once;
  static FormulaSymbolTable* table = nullptr;
  std::call_once(once, [] {
    static FormulaSymbolTable built;
    table = &built;
  });
  return *table;
}

void FormulaSymbolTable::AddSymbol(const char* word, uint32_t code, bool spaced) {
  std::string key(word);
  if (key.size() > longest_) longest_ = key.size();
  words_.emplace(std::move(key), code);
  if (spaced) spaced_.insert(code);
}

bool FormulaSymbolTable::Lookup(const wchar_t* pos, size_t* length, uint32_t* code) const {
  size_t n = 0;
  while (IsAsciiLetter(pos[n])) ++n;
  if (n == 0 || n > longest_) return false;
  char word[64];
  for (size_t i = 0; i < n; ++i) word[i] = static_cast<char>(pos[i]);
  const auto it = words_.find(std::string_view(word, n));
  if (it == words_.end()) return false;
  *length = n;
  *code = it->second;
  return true;
}
