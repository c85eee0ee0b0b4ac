#include "Engine/Kernel/Lang/Header/WordSegment.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Platform/WordSeg/Header/WordSegKit.h"

struct WordSegCell {
  scws_t segmenter;
};

namespace {

constexpr char kDictFile[] = "/Resource/WordSeg/dict.utf8.xdb";
constexpr char kRulesFile[] = "/Resource/WordSeg/rules.utf8.ini";
// The host always gets room for this many word ends, more for longer texts.
constexpr uint64_t kMinCallbackEntries = 256;
// The callback counts in 32-bit entries and the segmenter in int bytes.
constexpr uint64_t kMaxCallbackEntries = INT32_MAX;
constexpr size_t kMaxDictTextBytes = INT_MAX;

std::atomic<WordSegmentCallback> g_callback{nullptr};

bool SegmentWithCallback(WordSegmentCallback callback, const char* utf8, uint64_t length,
                         std::vector<uint32_t>& out) {
  uint64_t capacity = std::max(kMinCallbackEntries, length);
  if (capacity > kMaxCallbackEntries) return false;
  std::unique_ptr<int32_t[]> ends(new (std::nothrow) int32_t[capacity]);
  if (!ends) return false;
  std::fill_n(ends.get(), capacity, -1);
  int32_t count = 0;
  if (callback(utf8, ends.get(), static_cast<int32_t>(capacity), &count) == 0) return false;
  // A count beyond the array would read past it.
  uint64_t limit = count < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(count), capacity);
  for (uint64_t i = 0; i < limit && ends[i] >= 1; ++i) {
    out.push_back(static_cast<uint32_t>(ends[i]));
  }
  return true;
}

void SegmentWithDict(WordSegHandle* slot, const char* utf8, std::vector<uint32_t>& out) {
  std::vector<uint32_t> offsets;
  if (SegmentWordsWithDict(slot, utf8, offsets) != 0) return;
  size_t bytes = strlen(utf8);
  std::unique_ptr<CharIter> it(CreateCharIter(utf8, static_cast<uint32_t>(bytes), KE_UTF8));
  if (!it) return;
  const auto* start = reinterpret_cast<const uint8_t*>(utf8);
  uint32_t chars = 0;
  for (uint32_t offset : offsets) {
    while (it->Position() - start < static_cast<ptrdiff_t>(offset)) {
      if (it->Next(1, nullptr) == 0) return;  // the text ran out
      ++chars;
    }
    out.push_back(chars);
  }
}

}  // namespace

bool SetWordSegmentCallback(WordSegmentCallback callback) {
  g_callback.store(callback);
  return callback != nullptr;
}

void LoadWordSegmentDict(const UnicodeString& resourceDir, WordSegHandle* slot) {
  if (slot == nullptr || *slot != nullptr) return;
  UnicodeString dir(resourceDir);
  const char* base = dir.GetUtf8();
  if (base == nullptr) return;
  std::string dict;
  std::string rules;
  try {
    dict = std::string(base) + kDictFile;
    rules = std::string(base) + kRulesFile;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!FileExists(dict.c_str()) || !FileExists(rules.c_str())) return;
  auto* cell = new (std::nothrow) WordSegCell{nullptr};
  if (cell == nullptr) return;
  *slot = cell;
  cell->segmenter = scws_new();
  if (cell->segmenter == nullptr) {
    delete cell;
    *slot = nullptr;
    return;
  }
  scws_set_charset(cell->segmenter, "utf8");
  scws_set_dict(cell->segmenter, dict.c_str(), SCWS_XDICT_XDB);
  scws_set_rule(cell->segmenter, rules.c_str());
}

void FreeWordSegmentDict(WordSegHandle* slot) {
  if (slot == nullptr || *slot == nullptr) return;
  scws_free((*slot)->segmenter);
  delete *slot;
  *slot = nullptr;
}

int32_t SegmentWordsWithDict(WordSegHandle* slot, const char* utf8, std::vector<uint32_t>& out) {
  if (slot == nullptr || *slot == nullptr || (*slot)->segmenter == nullptr) return -1;
  if (utf8 == nullptr) utf8 = "";
  size_t bytes = strlen(utf8);
  if (bytes > kMaxDictTextBytes) return -1;
  scws_t s = (*slot)->segmenter;
  scws_send_text(s, utf8, static_cast<int>(bytes));
  while (scws_res_t batch = scws_get_result(s)) {
    try {
      for (scws_res_t r = batch; r != nullptr; r = r->next) {
        if (r->off < 0 || r->len < 0 || static_cast<size_t>(r->off) + r->len > bytes) continue;
        if (r->len == 3 && memcmp(utf8 + r->off, "\xEF\xBB\xBF", 3) == 0) continue;
        out.push_back(static_cast<uint32_t>(r->off) + static_cast<uint32_t>(r->len));
      }
    } catch (const std::bad_alloc&) {
      scws_free_result(batch);
      return -1;
    }
    scws_free_result(batch);
  }
  return 0;
}

bool SegmentWords(const UnicodeString& text, std::vector<uint32_t>& out, WordSegHandle* slot) {
  if (text.GetLength() == 0) return false;
  out.clear();
  UnicodeString copy(text);
  const char* utf8 = copy.GetUtf8();
  if (utf8 == nullptr) return false;
  try {
    if (WordSegmentCallback callback = g_callback.load()) {
      SegmentWithCallback(callback, utf8, copy.GetLength(), out);
    } else if (slot != nullptr) {
      SegmentWithDict(slot, utf8, out);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return !out.empty();
}
