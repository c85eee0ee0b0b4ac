#include "Engine/Pdf/Header/OLObject.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/CommonStream.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFParser.h"
#include "Engine/Pdf/Header/PDFUtil.h"

OLObject::OLObject() : indirect_(0), owner_(nullptr), number_(-1), generation_(-1) {}

OLObject::OLObject(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation)
    : indirect_(indirect), owner_(owner), number_(number), generation_(generation) {}

OLObject::~OLObject() = default;
PDFParser* OLObject::GetOwner() { return owner_; }
void OLObject::Release() {}
int32_t OLObject::GetType() { return OL_BASE; }

namespace {

// Disposes of a tree of objects without recursion: containers hand their
// values to the work list before they are deleted, so depth costs no stack.
void DisposeIteratively(std::vector<OLObject*>* work) {
  while (!work->empty()) {
    OLObject* object = work->back();
    work->pop_back();
    if (object == nullptr || object->GetType() == OL_SEPARATOR) continue;
    switch (object->GetType()) {
      case OL_ARRAY:
        static_cast<OLArray*>(object)->TakeValues(work);
        break;
      case OL_DICT:
        static_cast<OLDict*>(object)->TakeValues(work);
        break;
      case OL_STREAM:
        if (OLDict* dict = static_cast<OLStream*>(object)->TakeDict()) work->push_back(dict);
        break;
      default:
        break;
    }
    delete object;
  }
}

void DisposeValues(std::vector<OLObject*>* values) {
  if (values->empty()) return;
  std::vector<OLObject*> work;
  work.swap(*values);
  DisposeIteratively(&work);
}

}  // namespace

void SafeReleaseObject(OLObject** object) {
  if (object == nullptr || *object == nullptr) return;
  int32_t type = (*object)->GetType();
  if (type == OL_SEPARATOR) return;
  if (type == OL_ARRAY || type == OL_DICT || type == OL_STREAM) {
    std::vector<OLObject*> work{*object};
    DisposeIteratively(&work);
  } else {
    delete *object;  // tokens and scalars: no work list needed
  }
  *object = nullptr;
}

void SafeReleaseObject(OLObject* object) { SafeReleaseObject(&object); }

OLDouble::OLDouble(double value) : OLObject(nullptr, 0, -1, 0), value_(value) {}

OLRef::OLRef(int32_t refNumber, int32_t refGeneration)
    : OLObject(nullptr, 0, -1, 0), refNumber_(refNumber), refGeneration_(refGeneration) {}

OLObject* OLRef::Resolve(PDFParser* parser) {
  if (parser == nullptr) return nullptr;
  OLObject* object = parser->GetObject(refNumber_, refGeneration_);
  for (int32_t hop = 1; object != nullptr && object->GetType() == OL_REF; ++hop) {
    if (hop >= kMaxReferenceHops) return nullptr;
    auto* ref = static_cast<OLRef*>(object);
    object = parser->GetObject(ref->refNumber_, ref->refGeneration_);
  }
  return object;
}

// --- OLString ---

namespace {
constexpr int32_t kStringChunk = 128;
}

OLString::OLString(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
                   const void* bytes, int32_t length)
    : OLObject(owner, indirect, number, generation),
      data_(nullptr),
      length_(0),
      capacity_(0),
      text_(nullptr) {
  if (length < 0 || bytes == nullptr) length = 0;
  if (length > kMaxLength) length = kMaxLength;
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  if (data_ == nullptr) return;
  if (length > 0) std::memcpy(data_, bytes, static_cast<size_t>(length));
  data_[length] = 0;
  length_ = length;
  capacity_ = length;
}

OLString::~OLString() {
  std::free(data_);
  std::free(text_);
}

bool OLString::Append(const void* bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return length == 0;
  if (data_ == nullptr || length > kMaxLength - length_) return false;
  int32_t need = length_ + length;
  if (need > capacity_) {
    // Grow geometrically (in whole chunks) so long strings append in linear
    // time.
    int64_t grown = static_cast<int64_t>(capacity_) * 2;
    if (grown < need) grown = need;
    grown = (grown + kStringChunk - 1) / kStringChunk * kStringChunk;
    if (grown > kMaxLength) grown = kMaxLength;
    auto* bigger = static_cast<uint8_t*>(std::realloc(data_, static_cast<size_t>(grown) + 1));
    if (bigger == nullptr) return false;
    data_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
  }
  std::memcpy(data_ + length_, bytes, static_cast<size_t>(length));
  length_ = need;
  data_[length_] = 0;
  std::free(text_);
  text_ = nullptr;
  return true;
}

void OLString::SetLength(int32_t length) {
  if (data_ == nullptr || length < 0 || length > capacity_) return;
  length_ = length;
  data_[length_] = 0;
  std::free(text_);
  text_ = nullptr;
}

const char* OLString::GetText() {
  if (text_ != nullptr) return text_;
  if (data_ == nullptr) return nullptr;
  UnicodeString wide;
  DecodePDFTextString(data_, &wide, length_);
  const wchar_t* buffer = wide.GetBuffer();
  static const wchar_t kEmpty[] = {0};
  text_ = WideToEncoded(buffer != nullptr ? buffer : kEmpty, KE_UTF8);
  return text_;
}

// --- OLDict ---

OLDict::~OLDict() {
  std::vector<OLObject*> values;
  TakeValues(&values);
  DisposeValues(&values);
}

void OLDict::TakeValues(std::vector<OLObject*>* out) {
  for (auto& entry : map_) out->push_back(entry.second);
  map_.clear();
}

PDFNameTable* OLDict::GetNameTable() {
  if (owner_ != nullptr && owner_->GetNameTable() != nullptr) return owner_->GetNameTable();
  return PDFNameTable::Detached();
}

OLObject* OLDict::GetRaw(const char* name) {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : it->second;
}

OLObject* OLDict::Get(const char* name) {
  OLObject* value = GetRaw(name);
  if (value != nullptr && value->GetType() == OL_REF)
    return static_cast<OLRef*>(value)->Resolve(owner_);
  return value;
}

// A name the table has never seen cannot be a key, so lookups never insert.
OLObject* OLDict::GetByName(const char* text) { return Get(GetNameTable()->Lookup(text)); }
OLObject* OLDict::GetRawByName(const char* text) {
  return GetRaw(GetNameTable()->Lookup(text));
}

int32_t OLDict::Set(const char* name, OLObject* value) {
  auto [it, inserted] = map_.try_emplace(name, value);
  if (!inserted && it->second != value) {
    SafeReleaseObject(it->second);
    it->second = value;
  }
  return 1;
}

int32_t OLDict::SetByName(char* text, OLObject* value) {
  const char* name = GetNameTable()->Intern(text);
  std::free(text);
  return Set(name, value);
}

int32_t OLDict::Remove(const char* name) {
  auto it = map_.find(name);
  if (it == map_.end()) return 0;
  OLObject* value = it->second;
  map_.erase(it);
  SafeReleaseObject(value);
  return 1;
}

OLObject* OLDict::GetValueAt(int32_t n) {
  if (n < 0 || n >= GetCount()) return nullptr;
  auto it = map_.begin();
  std::advance(it, n);
  return it->second;
}

const char* OLDict::GetKeyAt(int32_t n) {
  if (n < 0 || n >= GetCount()) return nullptr;
  auto it = map_.begin();
  std::advance(it, n);
  return it->first;
}

bool OLDict::IsType(const char* name) {
  OLObject* type = GetRaw(pdfname::Type);
  return type != nullptr && type->GetType() == OL_NAME && static_cast<OLName*>(type)->Is(name);
}

// --- OLArray ---

OLArray::~OLArray() {
  std::vector<OLObject*> values;
  TakeValues(&values);
  DisposeValues(&values);
}

void OLArray::TakeValues(std::vector<OLObject*>* out) {
  out->insert(out->end(), items_.begin(), items_.end());
  items_.clear();
}

OLObject* OLArray::GetRaw(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

OLObject* OLArray::Get(int32_t index) {
  OLObject* value = GetRaw(index);
  if (value != nullptr && value->GetType() == OL_REF)
    return static_cast<OLRef*>(value)->Resolve(owner_);
  return value;
}

int32_t OLArray::Push(OLObject* object) {
  items_.push_back(object);
  return 1;
}

void OLArray::Remove(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  OLObject* value = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  SafeReleaseObject(value);
}

// --- OLStream ---

OLStream::OLStream(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
                   OLDict* dict, ICommonStream* source, uint32_t offset, uint32_t length)
    : OLObject(owner, indirect, number, generation),
      dict_(dict),
      ownsDict_(1),
      decoded_(nullptr),
      source_(source),
      offset_(offset),
      length_(length) {}

OLStream::OLStream(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
                   ICommonStream* decoded)
    : OLObject(owner, indirect, number, generation),
      dict_(nullptr),
      ownsDict_(0),
      decoded_(decoded),
      source_(nullptr),
      offset_(0),
      length_(0) {
  if (decoded_ != nullptr && decoded_->GetObject() != nullptr &&
      decoded_->GetObject()->GetType() == OL_DICT)
    dict_ = static_cast<OLDict*>(decoded_->GetObject());
}

OLStream::~OLStream() {
  if (decoded_ != nullptr) decoded_->Release();
  if (source_ != nullptr) source_->Release();
  if (ownsDict_ && dict_ != nullptr) delete dict_;
}

OLDict* OLStream::TakeDict() {
  if (!ownsDict_) return nullptr;
  OLDict* dict = dict_;
  dict_ = nullptr;
  ownsDict_ = 0;
  return dict;
}

bool OLStream::SetMemoryData(const uint8_t* bytes, uint32_t length) {
  if (!IsInMemory() || (bytes == nullptr && length > 0)) return false;
  IQvStream* memory = CreateAutoMemStream();
  if (memory == nullptr) return false;
  bool written = memory->Open(QV_STATE_WRITE) == QV_STREAM_OK &&
                 (length == 0 || memory->Write(bytes, length) == QV_STREAM_OK);
  memory->Close();
  if (!written) {
    delete memory;
    return false;
  }
  // The new source carries the dictionary without owning it; the stream
  // takes over an ownership the old source held.
  auto* fresh = new (std::nothrow) CommonStream(memory, dict_, false, 0);
  if (fresh == nullptr) {
    delete memory;
    return false;
  }
  if (!ownsDict_ && dict_ != nullptr && decoded_->GetObject() == dict_) {
    auto* old = dynamic_cast<CommonStream*>(decoded_);
    if (old == nullptr) {
      delete fresh;  // cannot tell who owns the dictionary: leave all as it was
      return false;
    }
    // A filter node carries its source's object: the owner may sit deeper.
    for (CommonStream* node = old; node != nullptr; node = node->GetParent()) {
      if (node->GetObject() == dict_ && node->ReleaseObjectOwnership()) {
        ownsDict_ = 1;
        break;
      }
    }
  }
  decoded_->Release();
  decoded_ = fresh;
  return true;
}

// --- OLCmd ---

OLCmd::OLCmd(const char* keyword, size_t length) : text_{} {
  if (keyword == nullptr) return;
  if (length > 3) length = 3;
  std::memcpy(text_, keyword, length);
  text_[length] = 0;
}

OLCmd::OLCmd(const char* keyword) : OLCmd(keyword, keyword ? std::strlen(keyword) : 0) {}

bool OLCmd::Is(const char* text) const { return text != nullptr && std::strcmp(text_, text) == 0; }

// --- OLSeparator ---

namespace {

struct SeparatorSet {
  OLSeparator items[SEP_KIND_COUNT] = {OLSeparator(0), OLSeparator(1), OLSeparator(2),
                                       OLSeparator(3), OLSeparator(4), OLSeparator(5),
                                       OLSeparator(6), OLSeparator(7), OLSeparator(8),
                                       OLSeparator(9), OLSeparator(10)};
};

}  // namespace

OLSeparator* OLSeparator::Get(int32_t kind) {
  // Never destroyed: tokens may be compared during static destruction.
  static SeparatorSet* lexerSet = new SeparatorSet;
  if (kind < 0 || kind >= SEP_KIND_COUNT) return nullptr;
  return &lexerSet->items[kind];
}

OLSeparator* OLSeparator::GetShared(int32_t kind) {
  static OLSeparator* shared[SEP_KIND_COUNT] = {};
  static std::once_flag once[SEP_KIND_COUNT];
  if (kind < 0 || kind >= SEP_KIND_COUNT) return nullptr;
  std::call_once(once[kind], [kind] { shared[kind] = new OLSeparator(kind); });
  return shared[kind];
}

// --- DLObject ---

DLObject::~DLObject() { SafeReleaseObject(&object_); }

void DLObject::SetObject(OLObject* object) {
  if (object_ != object) SafeReleaseObject(&object_);
  object_ = object;
}
