// An open PDF file behind IQVPDoc.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Pdf/Header/IQVPDoc.h"

class CommonStream;
class OLObject;
class DLCatalog;
class IQVFontEngine;
class SLResourceCache;
class ILigareFontEngine;
class SLFont;

namespace QVPReflow {
struct FontRecord;
struct FontRecordDeleter {
  void operator()(FontRecord* record) const;
};
class GatherCache;
struct GatherCacheDeleter {
  void operator()(GatherCache* cache) const;
};
}  // namespace QVPReflow

// What opening found about encryption, for callers that show it.
struct QVP_ENCRYPT_INFO {
  bool encrypted;
  char filter[32];
  int32_t V;
  int32_t R;
  int32_t bits;
  PDFCryptMethod streams;
  PDFCryptMethod strings;
  int32_t P;
  bool owner;  // opened with the owner password
};

// One pending change of the document's objects, kept until the document
// goes; nothing writes them to a file.
struct DLChangeRecord {
  OLObject* object;  // not owned
  int32_t reserved;
  int32_t kind;  // the committed state: 1 modified, 2 new, 3 deleted; else 0
};

class DLDoc : public IQVPDoc {
 public:
  DLDoc();
  DLDoc(const DLDoc&) = delete;
  DLDoc& operator=(const DLDoc&) = delete;
  ~DLDoc() override;

  int32_t Open(IQvStream* stream) override { return OpenWithPassword(stream, nullptr, 0); }
  int32_t OpenWithPassword(IQvStream* stream, const uint8_t* password, int32_t length) override;
  void Close() override { --openCount_; }
  int32_t GetPageCount() override;
  // 1 when the request was drawn (a page that does not exist draws
  // nothing); -1 for a request IsDrawableRequest refuses or no surface.
  int32_t RenderPage(QVP_RENDER_REQUEST* request) override;
  IQVPPage* GetPage(int32_t number) override;
  int32_t ReleasePage(IQVPPage* page, int32_t full) override;
  void ReleaseAllPages() override;
  void SetTypesetOption(const QVE_TYPESET_OPTION* option) override {
    if (option != nullptr) typesetOption_ = *option;
  }
  const QVE_TYPESET_OPTION& GetTypesetOption() const { return typesetOption_; }
  int32_t CreateReflowPage(const QV_FLOWPOSITION* position,
                           const QVP_REARRANGE_PARSER_OPTION* option, int32_t request,
                           IQVPPageEx** out) override;
  int32_t ReleaseReflowPage(IQVPPageEx* page, int32_t flag) override;
  IQVPOutline* GetOutline() override;
  int32_t SetFont(const wchar_t* family, int32_t charset) override;
  int32_t GetDocInfo(QVP_DOCINFO** out) override;
  int32_t FreeDocInfo() override;
  int32_t GetReflowMode() override;
  // The typesetting font engine reflowed pages are laid out with (owned).
  ILigareFontEngine* GetReflowFontEngine() const { return reflowEngine_; }
  // The embedded programs reflowed text is measured in, one record per PDF
  // font: the typesetting engine opens a face per record, so they outlive
  // a layout attempt.
  using ReflowFontMap =
      std::map<const SLFont*, std::unique_ptr<QVPReflow::FontRecord, QVPReflow::FontRecordDeleter>>;
  ReflowFontMap& ReflowFonts() { return reflowFonts_; }
  // The pages reflow gathered lately (owned; never null).
  QVPReflow::GatherCache* GetGatherCache() { return gatherCache_.get(); }

  // Gives the record the next free object number, generation 0.
  void AllocateObjectNumber(int32_t* number, int32_t* generation);
  // Appends a record (taken over) to the change list.
  void AddChangeRecord(std::unique_ptr<DLChangeRecord> record);
  const std::vector<std::unique_ptr<DLChangeRecord>>& GetChangeRecords() const { return changes_; }
  DLCatalog* GetCatalog() { return catalog_; }
  PDFParser* GetParser() { return parser_; }
  bool IsOpened() const { return opened_; }
  const QVP_ENCRYPT_INFO& GetEncryptInfo() const { return encryptInfo_; }
  // The cell holding the document's glyph engine (fonts keep it).
  IQVFontEngine** GetFontEngineCell() { return fontEngineCell_; }
  SLResourceCache* GetResourceCache() { return resourceCache_; }

 private:
  void FillEncryptInfo(bool owner);
  void DropResourceCache();

  IQVFontEngine** fontEngineCell_ = nullptr;
  IQVFontEngine* fontEngine_ = nullptr;
  CommonStream* source_ = nullptr;
  PDFParser* parser_ = nullptr;
  DLCatalog* catalog_ = nullptr;
  SLResourceCache* resourceCache_ = nullptr;
  bool opened_ = false;
  IQvStream* stream_ = nullptr;
  int32_t openCount_ = 0;
  std::vector<std::unique_ptr<DLChangeRecord>> changes_;
  int32_t nextObjectNumber_ = 0;
  std::atomic<int32_t> reflowMode_{0};
  ILigareFontEngine* reflowEngine_ = nullptr;
  int32_t reflowEngineMode_ = 0;
  int32_t reflowEngineDpi_ = 96;
  ReflowFontMap reflowFonts_;
  std::unique_ptr<QVPReflow::GatherCache, QVPReflow::GatherCacheDeleter> gatherCache_;
  // What the reflow builders lay text out with.
  QVE_TYPESET_OPTION typesetOption_{1, 0, 0.6, -1.0, 1, 1};
  QVP_DOCINFO* docInfo_ = nullptr;
  QVP_ENCRYPT_INFO encryptInfo_{};
};
