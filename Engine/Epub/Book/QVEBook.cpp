#include "Engine/Epub/Book/Header/QVEBook.h"

#include <new>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEXHTMLNavDocument.h"

QVEBook::QVEBook(const wchar_t* workingDirectory)
    : workingDirectory_(workingDirectory ? workingDirectory : L"") {
  ResetLayoutDefaults();
}

QVEBook::QVEBook(const wchar_t* path, int32_t archiveKind, const wchar_t* workingDirectory,
                 int32_t serialFlag, const QVE_FICTION_TOCINFO* toc, const char* tocText,
                 const QVE_FICTION_EXTINFO* ext)
    : QVEBook(workingDirectory) {
  baseBook_.reset(new (std::nothrow) QVEBaseBook());
  if (!baseBook_) return;
  baseBook_->SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
  baseBook_->OpenFiction(path, archiveKind, serialFlag, toc, tocText, ext);
}

QVEBook::~QVEBook() = default;

void QVEBook::ResetLayoutDefaults() {
  layout_.bodyFontSize = QVE_GetDefaultFontSize();
  layout_.firstLineIndent = QVE_GetDefaultFirstLineIndent();
  layout_.lineGap = QVE_GetDefaultLineGap();
  layout_.paraSpacing = QVE_GetDefaultParaSpacing();
  layout_.tabStop = QVE_GetDefaultTabStop();
  layout_.useBookTextColor = true;
}

int32_t QVEBook::Open(const wchar_t* path, int32_t archiveKind) {
  if (!path || !*path) return QVE_BAD_ARGUMENT;
  ResetLayoutDefaults();
  if (baseBook_ && baseBook_->IsOpened()) return QVE_OK;
  auto base = std::unique_ptr<QVEBaseBook>(new (std::nothrow) QVEBaseBook());
  if (!base) return QVE_NO_MEMORY;
  base->SetNavDocumentFactory(QVEXHTMLNavDocument::Factory());
  const int32_t rc = base->Open(path, archiveKind, 0);
  if (rc != QVE_OK) return rc;
  baseBook_ = std::move(base);
  return QVE_OK;
}

const wchar_t* QVEBook::GetChapterID(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterID(chapter) : nullptr;
}

const wchar_t* QVEBook::GetChapterHref(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterHref(chapter) : nullptr;
}

const QVE_BOOKINFO* QVEBook::GetBookInfo() {
  return baseBook_ ? baseBook_->GetBookInfo() : nullptr;
}

int32_t QVEBook::GetChapterCount() { return baseBook_ ? baseBook_->GetChapterCount() : 0; }

int32_t QVEBook::GetChapterType(int32_t chapter) {
  return baseBook_ ? baseBook_->GetChapterType(chapter) : 0;
}

IQVETocPoint* QVEBook::GetTocRoot() {
  // The book has no style-sheet cache or font engine of its own yet: the
  // navigation file is parsed with its own sheets and no fonts.
  return baseBook_ && baseBook_->IsOpened() ? baseBook_->GetTocRoot(nullptr, nullptr) : nullptr;
}
