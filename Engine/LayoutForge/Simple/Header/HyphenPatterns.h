// Liang hyphenation over TeX-style pattern files, with an exception list for
// English. The files live below the typesetting kit's resource directory
// (LigareKit.h): "Resource/Hyphen/en.pattern", "de.pattern",
// "de-traditional.pattern" and "en.exception".
//
// Known elsewhere as LgHyphenator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Language codes of the pattern sets.
enum : int32_t {
  LG_HYPHEN_NONE = 0,
  LG_HYPHEN_ENGLISH = 2,
  LG_HYPHEN_GERMAN = 3,
  LG_HYPHEN_GERMAN_TRADITIONAL = 4,
};

// One pattern: its letters (digits removed, '.' for a word boundary) and one
// weight before each letter and one after the last.
struct HyphenPattern {
  std::u32string letters;
  std::vector<uint8_t> weights;  // letters.size() + 1 entries

  // Parses one pattern line (a digit sets the weight of its place); false
  // when it holds no letters or more than kMaxPatternLength of them.
  bool Parse(const std::u32string& line);
  bool operator<(const HyphenPattern& other) const { return letters < other.letters; }
};

class CHyphenPatterns {
 public:
  // Only this many characters of a word are hyphenated.
  static constexpr size_t kMaxWordLength = 100;
  // Files larger than this are refused; the largest real set is ~300 KB.
  static constexpr size_t kMaxFileBytes = 8u << 20;
  // Longer pattern lines are skipped; real patterns have at most a dozen.
  static constexpr size_t kMaxPatternLength = 64;
  // Resource directory and file name together must stay below this.
  static constexpr size_t kMaxPathLength = 260;

  // Reads below the kit's resource directory, or below the given one
  // (ending in '/') when it is not empty.
  CHyphenPatterns() = default;
  explicit CHyphenPatterns(std::wstring directory) : directory_(std::move(directory)) {}

  // Makes the set of the language code active, reading its file the first
  // time; 1 when a non-empty list is active afterwards.
  int32_t Load(int32_t code);
  // Reads the English exception list; 1 when it holds at least one word.
  int32_t LoadExceptions();
  // 1 when the word (ASCII letters only, any case) is an English exception;
  // points then holds word length + 1 entries, 1 before each allowed break.
  int32_t FindException(const std::u32string& word, std::vector<uint8_t>* points) const;
  // Entry k is 1 when a hyphen may stand before letter k; word length + 1
  // entries, only the first kMaxWordLength characters considered.
  std::vector<uint8_t> Hyphenate(const std::u32string& word) const;
  void Hyphenate(const char32_t* word, size_t length, std::vector<uint8_t>* points) const;

  int32_t GetCode() const { return code_; }
  size_t GetPatternCount() const { return active_ ? active_->size() : 0; }
  size_t GetExceptionCount() const { return exceptions_.size(); }

 private:
  const wchar_t* Directory() const;
  void Compute(const char32_t* word, size_t length, std::vector<uint8_t>* points) const;

  // The patterns of a list as a letter tree: a node per prefix that some
  // pattern begins with, holding the first pattern that is exactly it.
  struct TrieNode {
    std::vector<std::pair<char32_t, int32_t>> children;  // by letter
    int32_t pattern = -1;
  };
  using Trie = std::vector<TrieNode>;  // the root first
  static Trie BuildTrie(const std::vector<HyphenPattern>& list);

  std::wstring directory_;
  const std::vector<HyphenPattern>* active_ = nullptr;
  const Trie* activeTrie_ = nullptr;
  std::map<int32_t, Trie> tries_;
  // Words already hyphenated with the active list: a book asks for the same
  // words again on every page. Shared by the layouts of all threads.
  static constexpr size_t kMaxMemoWords = 1u << 16;
  mutable std::mutex memoMutex_;
  mutable std::unordered_map<std::u32string, std::vector<uint8_t>> memo_;
  int32_t code_ = LG_HYPHEN_NONE;
  std::map<int32_t, std::vector<HyphenPattern>> lists_;
  std::vector<std::u32string> exceptions_;
};

// Reads a kit resource file as lines of UTF-32 text: a leading byte-order
// mark is dropped, lines end at CR, LF or both, empty lines and lines that
// begin with ';' are skipped. False when the path is too long, the file
// cannot be read, is larger than kMaxFileBytes or is not UTF-8.
bool LG_ReadResourceLines(const std::wstring& relativePath, std::vector<std::u32string>* lines);
// The same below the given directory (ending in '/'); false when it is null.
bool LG_ReadResourceLines(const wchar_t* directory, const std::wstring& relativePath,
                          std::vector<std::u32string>* lines);
