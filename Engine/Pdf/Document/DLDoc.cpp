#include "Engine/Pdf/Header/DLDoc.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Pdf/Header/SLResourceCache.h"
#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/QVPReflow.h"

namespace {

// Streams this long or longer do not fit the engine's 32-bit offsets.
constexpr int64_t kMaxPdfFileBytes = 2147483646;

void FreeRecord(QVP_DOCINFO* r) {
  if (r == nullptr) return;
  for (wchar_t* s : {r->Title, r->Author, r->Subject, r->Keywords, r->Creator, r->Producer,
                     r->CreationDate, r->ModDate})
    std::free(s);
  std::free(r);
}

}  // namespace

DLDoc::DLDoc() : gatherCache_(new QVPReflow::GatherCache) {
  fontEngineCell_ = new IQVFontEngine*(nullptr);
  if (IQVFontManager* manager = QVP_GetFontManager()) {
    fontEngine_ = CreateFontEngine(manager);
    if (fontEngine_ != nullptr) fontEngine_->Initialize();
  }
  *fontEngineCell_ = fontEngine_;
}

DLDoc::~DLDoc() {
  delete catalog_;
  catalog_ = nullptr;
  DropResourceCache();
  delete parser_;
  parser_ = nullptr;
  FreeDocInfo();
  LG_DestroyFontEngine(reflowEngine_);
  reflowEngine_ = nullptr;
  if (fontEngine_ != nullptr) {
    fontEngine_->Shutdown();
    delete fontEngine_;
  }
  delete fontEngineCell_;
  delete source_;
}

int32_t DLDoc::OpenWithPassword(IQvStream* stream, const uint8_t* password, int32_t length) {
  stream_ = stream;
  ++openCount_;
  if (stream == nullptr) return QVP_FAILED;
  if (stream->GetSize() > kMaxPdfFileBytes) return QVP_FAILED;
  // A later attempt starts over from the file.
  delete catalog_;
  catalog_ = nullptr;
  DropResourceCache();
  delete parser_;
  parser_ = nullptr;
  opened_ = false;
  delete source_;
  source_ = nullptr;
  IQvStream* clone = stream->Clone();
  if (clone == nullptr) return QVP_FAILED;
  source_ = new CommonStream(clone, nullptr, false, 0);
  parser_ = new PDFParser;
  parser_->Open(source_, password, length);
  bool owner = false;
  IQVPDrmDecrypt* handler = parser_->GetSecurityHandler();
  if (parser_->IsEncrypted() && handler != nullptr) {
    bool ok = false;
    handler->Reset();
    handler->SetUserPassword(nullptr, 0);
    if (handler->AuthenticateUser() == 0) ok = true;
    if (!ok && password != nullptr && length >= 1) {
      handler->Reset();
      handler->SetUserPassword(password, length);
      if (handler->AuthenticateUser() == 0) ok = true;
      if (!ok) {
        handler->Reset();
        handler->SetOwnerPassword(password, length);
        if (handler->AuthenticateOwner() == 0) ok = owner = true;
      }
    }
    if (!ok) {
      delete parser_;
      parser_ = nullptr;
      return password != nullptr && length != 0 ? QVP_WRONG_PASSWORD : QVP_NEED_PASSWORD;
    }
  }
  // Encrypted in a way this engine cannot decrypt: its pages would be
  // ciphertext, so the file does not open.
  if (!parser_->IsValid() || (parser_->IsEncrypted() && parser_->IsEncryptionUnsupported())) {
    delete parser_;
    parser_ = nullptr;
    return QVP_FAILED;
  }
  FillEncryptInfo(owner);
  DropResourceCache();
  resourceCache_ = new SLResourceCache(parser_, fontEngineCell_);
  catalog_ = new DLCatalog(this);
  if (!catalog_->Load(parser_, resourceCache_)) return QVP_FAILED;
  opened_ = true;
  nextObjectNumber_ = parser_->GetEntryCount();
  return QVP_OK;
}

void DLDoc::DropResourceCache() {
  // Gathered text points at this cache's fonts.
  gatherCache_->Clear();
  // The reflow engine's faces read the programs of this cache's fonts.
  LG_DestroyFontEngine(reflowEngine_);
  reflowEngine_ = nullptr;
  reflowFonts_.clear();
  if (resourceCache_ == nullptr) return;
  // Colour tables of this document's images hold its colour spaces.
  SLImageCache::Clear(resourceCache_);
  delete resourceCache_;
  resourceCache_ = nullptr;
}

void DLDoc::FillEncryptInfo(bool owner) {
  encryptInfo_ = QVP_ENCRYPT_INFO{};
  if (parser_ == nullptr || !parser_->IsEncrypted()) return;
  encryptInfo_.encrypted = true;
  encryptInfo_.owner = owner;
  encryptInfo_.V = parser_->GetEncryptV();
  encryptInfo_.streams = parser_->GetStreamMethod();
  encryptInfo_.strings = parser_->GetStringMethod();
  OLObject* t = parser_->GetTrailer();
  OLDict* trailer = t != nullptr && t->GetType() == OL_DICT ? static_cast<OLDict*>(t) : nullptr;
  OLObject* e = trailer != nullptr ? trailer->Get(pdfname::Encrypt) : nullptr;
  if (e == nullptr || e->GetType() != OL_DICT) return;
  auto* enc = static_cast<OLDict*>(e);
  auto intOf = [enc](const char* key, int32_t fallback) {
    OLObject* o = enc->Get(key);
    return o != nullptr && o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue() : fallback;
  };
  encryptInfo_.R = intOf(pdfname::R, 0);
  encryptInfo_.P = intOf(pdfname::P, 0);
  int32_t bits = intOf(pdfname::Length, 0);
  if (encryptInfo_.V >= 5) bits = 256;
  else if (bits <= 0) bits = encryptInfo_.V == 4 ? 128 : 40;
  encryptInfo_.bits = bits;
  OLObject* f = enc->Get(pdfname::Filter);
  if (f != nullptr && f->GetType() == OL_NAME)
    SafeStrCopy(encryptInfo_.filter, static_cast<OLName*>(f)->GetName(), sizeof(encryptInfo_.filter));
}

int32_t DLDoc::GetPageCount() { return catalog_ != nullptr ? catalog_->GetPageCount() : 0; }

IQVPPage* DLDoc::GetPage(int32_t number) {
  if (catalog_ == nullptr || number < 1) return nullptr;
  return catalog_->GetPage(number - 1);
}

int32_t DLDoc::ReleasePage(IQVPPage* page, int32_t full) {
  if (page == nullptr) return 0;
  return full != 0 ? page->Release() : page->UnloadContent();
}

void DLDoc::ReleaseAllPages() {
  if (catalog_ != nullptr) catalog_->ReleaseAllPages();
  gatherCache_->Clear();
}

void DLDoc::AddChangeRecord(std::unique_ptr<DLChangeRecord> record) {
  changes_.push_back(std::move(record));
  // A changed object may be drawn on a page gathered before.
  gatherCache_->Clear();
}

int32_t DLDoc::SetFont(const wchar_t* family, int32_t charset) {
  if (fontEngine_ == nullptr) return 0;
  fontEngine_->SetDefaultFont(family, charset, 0);
  return fontEngine_->SwitchToFallback(charset);
}

int32_t DLDoc::GetDocInfo(QVP_DOCINFO** out) {
  if (out == nullptr) return 0;
  if (docInfo_ != nullptr) {
    *out = docInfo_;
    return 1;
  }
  QVP_DOCINFO* record = nullptr;
  if (parser_ == nullptr || parser_->GetDocInfo(&record) != 1) {
    record = nullptr;
    if (catalog_ != nullptr && !catalog_->ReadXmpInfo(&record)) record = nullptr;
  }
  if (record == nullptr) return 0;
  docInfo_ = record;
  *out = record;
  return 1;
}

int32_t DLDoc::FreeDocInfo() {
  FreeRecord(docInfo_);
  docInfo_ = nullptr;
  return 1;
}

void DLDoc::AllocateObjectNumber(int32_t* number, int32_t* generation) {
  if (number != nullptr) *number = nextObjectNumber_;
  if (generation != nullptr) *generation = 0;
  ++nextObjectNumber_;
}

IQVPOutline* DLDoc::GetOutline() {
  return catalog_ != nullptr && catalog_->IsLoaded() ? catalog_->GetOutline() : nullptr;
}
