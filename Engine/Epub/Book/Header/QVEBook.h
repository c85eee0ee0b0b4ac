#pragma once
// The EPUB book object behind IQVEBook.
#include <cstdint>
#include <memory>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/QvOutputTypes.h"

// The values every chapter copies into its paginator at each parse.
struct QVELayoutValues {
  double bodyFontSize = 16;
  double lineGap = 1.12;
  double paraSpacing = 1.0;
  double tabStop = 2.0;
  double firstLineIndent = 0.0;
  bool useBookTextColor = true;
  QVARGB textColor{255, 0, 0, 0};
};

class QVEBook : public IQVEBook {
 public:
  explicit QVEBook(const wchar_t* workingDirectory);
  // A serial-fiction book built from the host's descriptions; it exists
  // (with no chapters) also when building its package failed.
  QVEBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory,
          int32_t serialFlag, const QVE_FICTION_TOCINFO* toc, const char* tocText,
          const QVE_FICTION_EXTINFO* ext);
  ~QVEBook() override;
  QVEBook(const QVEBook&) = delete;
  QVEBook& operator=(const QVEBook&) = delete;

  // 5 for an empty path; resets the layout defaults; 0 when already open;
  // else the package's opening code.
  int32_t Open(const wchar_t* path, int32_t archiveKind);

  const wchar_t* GetChapterID(int32_t chapter) override;
  const wchar_t* GetChapterHref(int32_t chapter) override;
  const QVE_BOOKINFO* GetBookInfo() override;
  int32_t GetChapterCount() override;
  int32_t GetChapterType(int32_t chapter) override;
  IQVETocPoint* GetTocRoot() override;

  // The package level, null until opened.
  QVEBaseBook* GetBaseBook() const { return baseBook_.get(); }
  const QVELayoutValues& GetLayoutValues() const { return layout_; }
  const UnicodeString& GetWorkingDirectory() const { return workingDirectory_; }

 private:
  void ResetLayoutDefaults();

  UnicodeString workingDirectory_;
  std::unique_ptr<QVEBaseBook> baseBook_;
  QVELayoutValues layout_;
};
