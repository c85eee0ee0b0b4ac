// The open plain-text book: its file stream, text source, layout context,
// block index and chapter-start tables, and the page requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/QVTLayoutContext.h"
#include "Engine/Txt/QVTTextSource.h"

class QVTPage;

// The chapter-heading kind of a line (1-4), or 0 for none.
int32_t ClassifyHeading(const std::wstring& line);
class ISimpleBlockProcessor;

class QVTBook final : public IQVTBook {
 public:
  // Files of this size or more would wrap the 32-bit offsets.
  static constexpr int64_t kMaxFileLength = int64_t{1} << 32;

  QVTBook(const wchar_t* path, const wchar_t* workingDirectory);
  // A book over a stream it takes (tests and fuzzing read from memory).
  explicit QVTBook(IQvStream* stream);
  ~QVTBook() override;

  void SetBodyFontFamily(const wchar_t* family, int32_t charset) override;
  void SetBodyFontSize(double size) override { context_.bodyFontSize = size; }
  void SetLineGap(double gap) override { context_.lineGap = gap; }
  void SetParaSpacing(double spacing) override { context_.paragraphSpacing = spacing; }
  void SetTabStop(double stop) override { context_.tabStop = stop; }
  void SetFirstLineIndent(double indent) override { context_.firstLineIndent = indent; }
  void SetLayoutSwitch(int32_t value) override { context_.writingMode = value == 1 ? 1 : 0; }
  void SetTextColor(const QVARGB* color) override;
  void SetTypesetOption(const QVE_TYPESET_OPTION* option) override;
  void SetLayoutMode(int32_t mode) override;
  int32_t PrepareContent(int32_t blockSize) override;
  int32_t GetBlockCount() override;
  uint32_t GetBlockOffset(int64_t block) override;
  int32_t CreatePage(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                     IQVTPage** out) override;
  int32_t CreatePageForRange(const QVT_PARSER_OPTION* option, uint32_t first, uint32_t end,
                             IQVTPage** out) override;
  void DestroyPage(IQVTPage* page) override;
  int32_t GetNextPageOffset(const QVT_PARSER_OPTION* option, uint32_t offset,
                            uint32_t* next) override;
  int32_t FindBlock(uint32_t offset) override;
  int32_t SetChapterOffsets(const uint32_t* offsets, int32_t count) override;
  wchar_t* GetText(uint32_t first, uint32_t end) override;
  void FreeText(wchar_t* text) override;
  uint32_t GetFileSize() override;
  // The encoding the file was found in (the bytes read may be its decoded
  // form, see QVTTextSource::GetEncoding).
  int32_t GetEncoding() override { return source_->GetFileEncoding(); }
  int32_t FindText(uint32_t from, const wchar_t* text, int32_t maximum, uint32_t** results,
                   int32_t* count) override;
  void FreeFindResults(uint32_t* results) override;
  int32_t GetFoundTextSnippet(uint32_t offset, const wchar_t* text, const wchar_t* ellipsis,
                              uint32_t length, wchar_t* buffer, int32_t* start,
                              int32_t* end) override;
  int32_t BuildToc(uint32_t** offsets, int32_t* count) override;
  void FreeToc(uint32_t* offsets) override;
  int32_t GetTocTitle(uint32_t offset, wchar_t* buffer) override;

  // Sizes of the queries' reads and limits.
  static constexpr size_t kQueryReadSize = 32768;
  static constexpr size_t kMaxFindChars = 99;
  static constexpr uint32_t kMaxSnippetChars = 199;
  static constexpr size_t kSnippetContextChars = 401;
  static constexpr size_t kMaxHeadingChars = 50;

  // For tests.
  QVTTextSource* Source() { return source_.get(); }
  QVTLayoutContext& Context() { return context_; }
  uint32_t GetTotalChars() const { return totalChars_; }
  uint32_t GetCharsPerPage() const { return charsPerPage_.load(); }
  std::vector<uint32_t> ChapterStarts();
  std::vector<uint32_t> TitleEnds();

  struct Request;
  struct Layout;

 private:
  void Init();
  // The text in the book's encoding: 0 or 3005.
  int32_t EncodePattern(const wchar_t* text, size_t length, std::string* pattern) const;
  bool Prepared() const { return fileLength_ >= 1; }
  int32_t SetUp(const QVT_PARSER_OPTION* option, uint32_t* estimate);
  void FindChapter(uint32_t character, bool forward, bool anyEntry, Request* r) const;
  int32_t ReadPageWindow(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                         uint32_t estimate, Request* r);
  int32_t LayoutLines(const Request& r, double width, double height, bool countOnly,
                      Layout* layout);
  int32_t BuildPage(const QVT_PARSER_OPTION* option, const Request& r, const Layout& layout,
                    std::unique_ptr<QVTPage>* page);
  int32_t MakePage(const QVT_PARSER_OPTION* option, uint32_t offset, int32_t direction,
                   IQVTPage** out);

  std::wstring path_;
  std::wstring workingDirectory_;
  std::unique_ptr<IQvStream> file_;
  int32_t encoding_ = 0;
  QVTLayoutContext context_;
  int64_t fileLength_ = -1;
  int32_t blockSize_ = 0;
  std::atomic<uint32_t> charsPerPage_{0};
  int32_t maxCharBytes_ = 6;
  uint32_t totalChars_ = 0;
  std::unique_ptr<QVTTextSource> source_;
  std::mutex pageMutex_;
  std::vector<uint32_t> chapterStarts_;
  std::vector<uint32_t> titleEnds_;
};
