#include "Engine/LayoutForge/Simple/Header/HyphenPatterns.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Unicode/Header/IconvCodeConvert.h"

namespace {

const wchar_t* PatternFile(int32_t code) {
  switch (code) {
    case LG_HYPHEN_ENGLISH: return L"Resource/Hyphen/en.pattern";
    case LG_HYPHEN_GERMAN: return L"Resource/Hyphen/de.pattern";
    case LG_HYPHEN_GERMAN_TRADITIONAL: return L"Resource/Hyphen/de-traditional.pattern";
    default: return nullptr;
  }
}

// A-Z and the German capital umlauts to lower case.
char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c == 0xC4 || c == 0xD6 || c == 0xDC) return c + 32;
  return c;
}

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Whether a folded character takes part in patterns as a letter.
bool IsPatternLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC ||
         c == U'\'' || c == U'^';
}

}  // namespace

bool LG_ReadResourceLines(const std::wstring& relativePath, std::vector<std::u32string>* lines) {
  return LG_ReadResourceLines(LG_GetResourceDirectory(), relativePath, lines);
}

bool LG_ReadResourceLines(const wchar_t* dir, const std::wstring& relativePath,
                          std::vector<std::u32string>* lines) {
  lines->clear();
  if (dir == nullptr) return false;
  const std::wstring path = std::wstring(dir) + relativePath;
  // A longer path would be cut by the platform's path buffers: refuse it.
  if (path.size() >= CHyphenPatterns::kMaxPathLength) return false;
  std::unique_ptr<char[]> native(IconvCodeConvert::WideToMultiByte(path.c_str(), 0));
  if (!native) return false;
  FILE* file = std::fopen(native.get(), "rb");
  if (file == nullptr) return false;
  std::string bytes;
  char chunk[16384];
  size_t got = 0;
  bool tooLarge = false;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (bytes.size() + got > CHyphenPatterns::kMaxFileBytes) {
      tooLarge = true;
      break;
    }
    bytes.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || tooLarge || bytes.size() <= 3) return false;
  size_t start = 0;
  if (static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    start = 3;
  }
  UnicodeString text;
  if (bytes.size() > start && !text.SetUtf8(bytes.data() + start, bytes.size() - start)) return false;
  const wchar_t* w = text.GetBuffer();
  const size_t n = static_cast<size_t>(text.GetLength());
  std::u32string line;
  auto flush = [&] {
    if (!line.empty() && line[0] != U';') lines->push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = static_cast<char32_t>(w[i]);
    if (c == U'\r' || c == U'\n') {
      flush();
    } else {
      line.push_back(c);
    }
  }
  flush();
  return true;
}

bool HyphenPattern::Parse(const std::u32string& line) {
  letters.clear();
  weights.assign(1, 0);
  for (char32_t c : line) {
    if (c >= U'0' && c <= U'9') {
      weights.back() = static_cast<uint8_t>(c - U'0');
    } else {
      if (letters.size() >= CHyphenPatterns::kMaxPatternLength) return false;
      letters.push_back(c);
      weights.push_back(0);
    }
  }
  return !letters.empty();
}

const wchar_t* CHyphenPatterns::Directory() const {
  return directory_.empty() ? LG_GetResourceDirectory() : directory_.c_str();
}

CHyphenPatterns::Trie CHyphenPatterns::BuildTrie(const std::vector<HyphenPattern>& list) {
  Trie trie(1);
  for (size_t k = 0; k < list.size(); ++k) {
    size_t node = 0;
    for (char32_t c : list[k].letters) {
      std::vector<std::pair<char32_t, int32_t>>& kids = trie[node].children;
      auto at = std::lower_bound(kids.begin(), kids.end(), c,
                                 [](const std::pair<char32_t, int32_t>& e, char32_t v) {
                                   return e.first < v;
                                 });
      if (at == kids.end() || at->first != c) {
        const int32_t added = static_cast<int32_t>(trie.size());
        kids.insert(at, {c, added});
        trie.emplace_back();
        node = static_cast<size_t>(added);
      } else {
        node = static_cast<size_t>(at->second);
      }
    }
    // The list is sorted: the first of equal patterns is the one kept.
    if (trie[node].pattern < 0) trie[node].pattern = static_cast<int32_t>(k);
  }
  return trie;
}

int32_t CHyphenPatterns::Load(int32_t code) {
  if (Directory() == nullptr || code == LG_HYPHEN_NONE) return 0;
  if (code == code_ && active_ != nullptr) return active_->empty() ? 0 : 1;
  code_ = code;
  active_ = nullptr;
  activeTrie_ = nullptr;
  {
    std::lock_guard<std::mutex> lock(memoMutex_);
    memo_.clear();
  }
  auto found = lists_.find(code);
  if (found != lists_.end()) {
    active_ = &found->second;
    activeTrie_ = &tries_[code];
    return 1;
  }
  if (code == LG_HYPHEN_ENGLISH) LoadExceptions();
  const wchar_t* file = PatternFile(code);
  if (file == nullptr) return 0;
  std::vector<std::u32string> lines;
  if (!LG_ReadResourceLines(Directory(), file, &lines)) return 0;
  std::vector<HyphenPattern> list;
  list.reserve(lines.size());
  HyphenPattern pattern;
  for (const std::u32string& line : lines) {
    if (pattern.Parse(line)) list.push_back(pattern);
  }
  if (list.empty()) return 0;
  std::sort(list.begin(), list.end());
  auto stored = lists_.emplace(code, std::move(list)).first;
  active_ = &stored->second;
  activeTrie_ = &(tries_[code] = BuildTrie(stored->second));
  return 1;
}

int32_t CHyphenPatterns::LoadExceptions() {
  exceptions_.clear();
  {
    std::lock_guard<std::mutex> lock(memoMutex_);
    memo_.clear();
  }
  std::vector<std::u32string> lines;
  LG_ReadResourceLines(Directory(), L"Resource/Hyphen/en.exception", &lines);
  for (std::u32string& line : lines) {
    for (char32_t& c : line) c = FoldCase(c);
    exceptions_.push_back(std::move(line));
  }
  return exceptions_.empty() ? 0 : 1;
}

int32_t CHyphenPatterns::FindException(const std::u32string& word,
                                       std::vector<uint8_t>* points) const {
  if (code_ != LG_HYPHEN_ENGLISH || exceptions_.empty() || word.empty()) return 0;
  std::u32string lower(word);
  for (char32_t& c : lower) {
    if (!IsAsciiLetter(c)) return 0;
    c = FoldCase(c);
  }
  // <0 when the word sorts before the entry, >0 after, 0 equal; '-' in the
  // entry is not compared.
  auto compare = [&lower](const std::u32string& entry) {
    size_t e = 0;
    for (size_t k = 0;; ++k) {
      while (e < entry.size() && entry[e] == U'-') ++e;
      const bool wordEnds = k == lower.size();
      const bool entryEnds = e == entry.size();
      if (wordEnds || entryEnds) return wordEnds && entryEnds ? 0 : (wordEnds ? -1 : 1);
      if (lower[k] != entry[e]) return lower[k] < entry[e] ? -1 : 1;
      ++e;
    }
  };
  size_t lo = 0, hi = exceptions_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int order = compare(exceptions_[mid]);
    if (order == 0) {
      if (points != nullptr) {
        points->assign(word.size() + 1, 0);
        size_t letters = 0;
        for (char32_t c : exceptions_[mid]) {
          if (c == U'-') {
            if (letters <= word.size()) (*points)[letters] = 1;
          } else {
            ++letters;
          }
        }
      }
      return 1;
    }
    if (order < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}

std::vector<uint8_t> CHyphenPatterns::Hyphenate(const std::u32string& word) const {
  std::vector<uint8_t> points;
  Hyphenate(word.data(), word.size(), &points);
  return points;
}

void CHyphenPatterns::Hyphenate(const char32_t* word, size_t length,
                                std::vector<uint8_t>* points) const {
  const std::u32string key(word, length);
  {
    std::lock_guard<std::mutex> lock(memoMutex_);
    auto hit = memo_.find(key);
    if (hit != memo_.end()) {
      *points = hit->second;
      return;
    }
  }
  Compute(word, length, points);
  std::lock_guard<std::mutex> lock(memoMutex_);
  if (memo_.size() >= kMaxMemoWords) memo_.clear();
  memo_.emplace(key, *points);
}

void CHyphenPatterns::Compute(const char32_t* word, size_t length,
                              std::vector<uint8_t>* points) const {
  points->assign(length + 1, 0);
  const size_t n = std::min(length, kMaxWordLength);
  if (n == 0) return;
  const std::u32string capped(word, n);
  std::vector<uint8_t> found;
  if (FindException(capped, &found)) {
    std::copy(found.begin(), found.end(), points->begin());
    return;
  }
  std::u32string padded;
  padded.reserve(n + 2);
  padded.push_back(U'.');
  std::vector<bool> isLetter(n);
  for (size_t k = 0; k < n; ++k) {
    const char32_t c = FoldCase(capped[k]);
    isLetter[k] = IsPatternLetter(c);
    padded.push_back(isLetter[k] ? c : U'.');
  }
  padded.push_back(U'.');
  const size_t m = padded.size();
  std::vector<uint8_t> w(m + 1, 0);
  if (active_ != nullptr && !active_->empty() && activeTrie_ != nullptr) {
    const std::vector<HyphenPattern>& list = *active_;
    const Trie& trie = *activeTrie_;
    for (size_t i = 0; i + 3 <= m; ++i) {
      size_t node = 0;
      for (size_t j = 1; j <= m - i; ++j) {
        const std::vector<std::pair<char32_t, int32_t>>& kids = trie[node].children;
        const char32_t c = padded[i + j - 1];
        auto at = std::lower_bound(kids.begin(), kids.end(), c,
                                   [](const std::pair<char32_t, int32_t>& e, char32_t v) {
                                     return e.first < v;
                                   });
        // No pattern begins with this piece: none begins with a longer one.
        if (at == kids.end() || at->first != c) break;
        node = static_cast<size_t>(at->second);
        if (trie[node].pattern >= 0) {
          const HyphenPattern& found = list[static_cast<size_t>(trie[node].pattern)];
          for (size_t k = 0; k <= j; ++k) w[i + k] = std::max(w[i + k], found.weights[k]);
        }
      }
    }
  }
  for (size_t k = 0; k < n; ++k) (*points)[k] = w[k + 1] & 1;
  const std::u32string_view text(capped);
  std::vector<uint8_t> raw(points->begin(), points->begin() + n + 1);
  for (size_t k = 0; k <= n; ++k) {
    bool keep = false;
    if (k >= 2 && k + 2 <= n && isLetter[k - 2] && isLetter[k - 1] && isLetter[k] &&
        isLetter[k + 1]) {
      keep = raw[k] != 0;
    }
    // Right after an explicit hyphen a break is always allowed.
    if (k >= 3 && k + 1 < n && text[k - 1] == U'-') {
      auto ok = [&](size_t i) { return isLetter[i] || text[i] == U'-'; };
      keep = ok(k - 3) && ok(k - 2) && ok(k) && ok(k + 1);
    }
    (*points)[k] = keep ? 1 : 0;
  }
}
