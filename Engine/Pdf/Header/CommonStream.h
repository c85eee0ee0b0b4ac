// A byte source over one engine stream: the document's file, a window of it,
// or the whole output of a filter, decoded at once and served from memory.
#pragma once

#include <cstdint>

#include "Engine/Pdf/Header/ICommonStream.h"

class CommonStream : public ICommonStream {
 public:
  // Over an engine stream (owned), with an attached object. codecType 9
  // (JPX) lets the node name the image's colour space.
  CommonStream(IQvStream* engine, OLObject* object, bool ownsObject, int32_t codecType);
  // Over the filter output `filter` (owned) that decodes `parent` (owned);
  // the parent's attached object is attached, not owned.
  CommonStream(IQvStream* filter, int32_t codecType, CommonStream* parent);
  ~CommonStream() override;

  int32_t Open() override;
  int32_t GetState() override;
  int32_t Rewind() override;
  int32_t Close() override;
  int32_t ReadByte() override;
  int32_t PeekByte() override;
  int32_t SkipByte() override;
  int64_t Tell() override { return position_; }
  int32_t Seek(int64_t offset) override;
  ICommonStream* CreateSubStream(int64_t offset, int64_t length, OLObject* object,
                                 bool ownsObject) override;
  bool IsEOF() override;
  int64_t GetSize() override;
  bool Read(void* buffer, int64_t length, int64_t* count) override;
  OLObject* GetObject() override { return object_; }
  ICommonStream* GetSource() override { return nullptr; }
  int32_t GetKind() override { return kCommonStreamKind; }
  IQvStream* GetEngineStream() override { return engine_; }
  int32_t GetImageWidth() override { return imageWidth_; }
  int32_t GetImageHeight() override { return imageHeight_; }
  bool FillBuffer() override { return false; }

  // What opening the engine stream answered at construction (0 or 5502 when
  // it is usable).
  int32_t GetOpenResult() const { return openResult_; }
  CommonStream* GetParent() { return parent_; }
  // Gives up ownership of the attached object, which stays attached; true
  // when it was owned.
  bool ReleaseObjectOwnership() {
    bool owned = ownsObject_ != 0;
    ownsObject_ = 0;
    return owned;
  }

 private:
  void Attach(int32_t codecType);
  // Moves the engine stream to the position unless it stands there.
  bool SyncEngine();

  uint32_t position_ = 0;
  uint8_t* content_ = nullptr;
  IQvStream* engine_ = nullptr;
  OLObject* object_ = nullptr;
  uint8_t ownsObject_ = 0;
  CommonStream* parent_ = nullptr;
  int32_t imageWidth_ = -1;
  int32_t imageHeight_ = -1;
  int32_t openResult_ = 0;
};
