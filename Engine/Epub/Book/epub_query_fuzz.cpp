// Reads arbitrary bytes as a zipped EPUB and runs the book's queries over
// it: book search with a limit, a snippet per match in a buffer of exactly
// the documented size (a write past it traps), text of matches and
// chapters, style-sheet families, anchors and node records.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"

namespace {

// Larger inputs only slow the run down; the archive reader has its own caps.
constexpr size_t kMaxInput = 1 << 20;
constexpr int32_t kMaxMatches = 64;
constexpr int32_t kSnippetLength = 20;
constexpr wchar_t kEllipsis[] = L"...";
constexpr wchar_t kGuard = 0x2603;

void Query(IQVEBook* book, const wchar_t* text) {
  const QV_FLOWPOSITION start{0, 0, 0};
  QV_FLOWPOSITION* results = nullptr;
  int32_t count = 0;
  if (book->FindTextInBook(&start, text, kMaxMatches, &results, &count) != 0) return;
  if (count > kMaxMatches) __builtin_trap();
  const size_t capacity = kSnippetLength + 2 * (sizeof(kEllipsis) / sizeof(wchar_t) - 1) + 1;
  for (int32_t i = 0; i < count; ++i) {
    const QV_FLOWPOSITION& from = results[2 * i];
    const QV_FLOWPOSITION& to = results[2 * i + 1];
    if (!(from < to) || from.chapter != to.chapter) __builtin_trap();
    std::vector<wchar_t> buffer(capacity + 4, kGuard);
    int32_t first = 0, last = 0;
    if (book->GetFoundTextSnippet(&from, text, kEllipsis, kSnippetLength, buffer.data(), &first,
                                  &last) == 0) {
      for (size_t k = capacity; k < buffer.size(); ++k)
        if (buffer[k] != kGuard) __builtin_trap();
      if (first < 0 || last < first || static_cast<size_t>(last) >= capacity) __builtin_trap();
    }
    wchar_t* between = nullptr;
    if (book->GetTextBetween(&from, &to, &between) == 0) book->FreeString(between);
    QVENodeInfo info;
    if (book->GetNodeInfoAtPosition(&from, &info) == 0) book->FreeNodeInfo(&info);
    // Matches carried to file offsets and back.
    int32_t sc = 0, ec = 0;
    int64_t so = 0, eo = 0;
    if (book->FlowRangeToChapterOffsets(&from, &to, &sc, &so, &ec, &eo) == 0) {
      if (sc != from.chapter || ec != to.chapter || so < 0 || eo < so) __builtin_trap();
      QV_FLOWPOSITION back{}, backEnd{};
      if (eo > so) book->ChapterOffsetsToFlowRange(sc, so, ec, eo, &back, &backEnd);
    }
  }
  book->FreeFindResults(results);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    if (QVE_Initialize(L"") != 1) return false;
    std::atexit([] { QVE_Destroy(); });
    return true;
  }();
  if (!started || size > kMaxInput) return 0;
  char name[] = "/tmp/epub-query-fuzz-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    const std::string path(name);
    const std::wstring wide(path.begin(), path.end());
    IQVEBook* book = QVE_OpenBook(wide.c_str(), 1, nullptr);
    if (book && book->PrepareParseContent(nullptr) == 0 && book->GetChapterCount() > 0) {
      Query(book, L"the");
      Query(book, L"o");
      wchar_t* text = nullptr;
      if (book->GetChapterText(0, &text) == 0) book->FreeString(text);
      wchar_t** families = nullptr;
      int32_t count = 0;
      if (book->GetBookFontFamilies(&families, &count) == 0)
        book->FreeBookFontFamilies(families, count);
      QV_FLOWPOSITION at{};
      book->GetAnchorPosition(0, L"a", &at);
      QVE_BLOCK_GROUP* groups = nullptr;
      if (book->GetChapterBlockGroups(0, &groups, &count) == 0)
        book->FreeChapterBlockGroups(groups, count);
    }
    QVE_CloseBook(book);
  }
  unlink(name);
  return 0;
}
