// The PDF engine's entry points and its document interface.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/PDFParser.h"

class IQvStream;
class IQVPOutline;
class IQVPPageEx;
class IQVFontManager;
struct QVP_RENDER_REQUEST;
struct QVP_RENDER_BATCH;
struct QVP_REARRANGE_PARSER_OPTION;
struct QV_FLOWPOSITION;

// Results of opening a document.
enum QVPDocResult : int32_t {
  QVP_OK = 0,
  QVP_FAILED = 1,
  QVP_NOT_STARTED = 10,
  QVP_NEED_PASSWORD = 1012,
  QVP_WRONG_PASSWORD = 1013,
};

class IQVPDoc {
 public:
  virtual int32_t Open(IQvStream* stream) = 0;
  virtual int32_t OpenWithPassword(IQvStream* stream, const uint8_t* password, int32_t length) = 0;
  virtual void Close() = 0;
  virtual int32_t GetPageCount() = 0;
  virtual int32_t RenderPage(QVP_RENDER_REQUEST* request) = 0;
  virtual IQVPPage* GetPage(int32_t number) = 0;
  virtual int32_t ReleasePage(IQVPPage* page, int32_t full) = 0;
  virtual void ReleaseAllPages() = 0;
  virtual void SetTypesetOption(const QVE_TYPESET_OPTION* option) = 0;
  // request 0: the page that ends at the position, 1 the page that holds
  // it, 2 the page that starts at it. 0 with a page; 1 no such page; 5 an
  // invalid option or a null output; 6 a null output building backwards.
  virtual int32_t CreateReflowPage(const QV_FLOWPOSITION* position,
                                   const QVP_REARRANGE_PARSER_OPTION* option, int32_t request,
                                   IQVPPageEx** out) = 0;
  virtual int32_t ReleaseReflowPage(IQVPPageEx* page, int32_t flag) = 0;
  virtual IQVPOutline* GetOutline() = 0;
  virtual int32_t SetFont(const wchar_t* family, int32_t charset) = 0;
  virtual int32_t GetDocInfo(QVP_DOCINFO** out) = 0;
  virtual int32_t FreeDocInfo() = 0;
  virtual int32_t GetReflowMode() = 0;
  virtual ~IQVPDoc() = default;
};

// A runner of page-render batches. The engine calls only Run.
class IThreadMediator {
 public:
  virtual int32_t Run(QVP_RENDER_BATCH* batch) = 0;
  virtual int32_t Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual int32_t Reserved3() = 0;
  virtual ~IThreadMediator() = default;
};

class IThreadMediatorManager {
 public:
  virtual bool Register(const void* key, IThreadMediator* mediator) = 0;
  virtual bool Unregister(const void* key) = 0;
  virtual IThreadMediator* Find(const void* key) = 0;
  virtual bool Contains(const void* key) = 0;
  virtual int32_t Barrier() = 0;
  virtual ~IThreadMediatorManager() = default;
};

// The registry of job runners; owns the mediators it registers, but leaves
// those still registered at its end to their makers.
class ThreadMediatorManager : public IThreadMediatorManager {
 public:
  bool Register(const void* key, IThreadMediator* mediator) override;
  bool Unregister(const void* key) override;
  IThreadMediator* Find(const void* key) override;
  bool Contains(const void* key) override;
  int32_t Barrier() override;

 private:
  std::mutex mutex_;
  std::map<const void*, IThreadMediator*> map_;
};

// Reference-counted start and stop; both 0.
int32_t QVP_Initialize(const wchar_t* resourceDirectory);
int32_t QVP_Destroy();
int32_t QVP_RegisterFont(const wchar_t* family, const wchar_t* path);
// 3: the engine converts no Chinese script.
int32_t QVP_SetGBToBig5(int32_t on);
// 0 with a new empty document; 10 while the engine is stopped.
int32_t QVP_OpenDoc(IQVPDoc** out);
int32_t QVP_CloseDoc(IQVPDoc** doc);
void QVP_ReleaseEncodingCaches(std::mutex* mutex);

// Engine-wide state the start makes (null while stopped).
IQVFontManager* QVP_GetFontManager();
IThreadMediatorManager* QVP_GetThreadMediatorManager();
int32_t QVP_GetStartCount();
