#include "Engine/Pdf/Header/PDFParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/IQVPDrmDecrypt.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/QVPSecurity.h"

namespace {

constexpr int32_t kTailWindow = 1024;
constexpr int32_t kTailStep = 924;
constexpr int32_t kTailWindows = 10;
constexpr int32_t kRowBytes = 20;
constexpr int32_t kTrailerProbe = 35;

inline bool IsSpace(int32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
inline bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }

// Forward reads of the byte source through a buffer of its own.
class Scanner {
 public:
  Scanner(ICommonStream* source, int64_t offset) : source_(source), position_(offset) {}
  int32_t Peek() {
    if (at_ >= end_ && !Fill()) return -1;
    return buffer_[at_];
  }
  int32_t Next() {
    int32_t c = Peek();
    if (c >= 0) ++at_;
    return c;
  }
  void SkipSpace() {
    while (IsSpace(Peek())) ++at_;
  }
  // Digits as a number (saturating); the count of digits read.
  int32_t Number(int64_t* value) {
    int32_t digits = 0;
    int64_t v = 0;
    while (IsDigit(Peek())) {
      if (v < (int64_t{1} << 40)) v = v * 10 + (Next() - '0'); else Next();
      ++digits;
    }
    *value = v;
    return digits;
  }
  // Exactly n bytes, or false.
  bool Take(uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      int32_t c = Next();
      if (c < 0) return false;
      out[i] = static_cast<uint8_t>(c);
    }
    return true;
  }
  int64_t Tell() const { return position_ - (end_ - at_); }

 private:
  bool Fill() {
    if (source_->Seek(position_) != 0) return false;
    int64_t got = 0;
    source_->Read(buffer_, sizeof(buffer_), &got);
    if (got <= 0) return false;
    position_ += got;
    at_ = 0;
    end_ = static_cast<int32_t>(got);
    return true;
  }
  ICommonStream* source_;
  int64_t position_;
  uint8_t buffer_[8192];
  int32_t at_ = 0;
  int32_t end_ = 0;
};

OLDict* AsDict(OLObject* o) { return o != nullptr && o->GetType() == OL_DICT ? static_cast<OLDict*>(o) : nullptr; }

bool IntEntry(OLDict* dict, const char* key, int32_t* out, bool resolve = true) {
  OLObject* o = resolve ? dict->Get(key) : dict->GetRaw(key);
  if (o == nullptr || o->GetType() != OL_INTEGER) return false;
  *out = static_cast<OLInteger*>(o)->GetValue();
  return true;
}


uint64_t BigEndian(const uint8_t* p, int32_t n) {
  uint64_t v = 0;
  for (int32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

PDFCryptMethod MethodOfName(const char* name, bool* known) {
  *known = true;
  if (name == nullptr || *name == 0 || std::strcmp(name, "V2") == 0) return PDF_CRYPT_RC4;
  if (std::strcmp(name, "AESV2") == 0) return PDF_CRYPT_AESV2;
  if (std::strcmp(name, "AESV3") == 0) return PDF_CRYPT_AESV3;
  if (std::strcmp(name, "None") == 0 || std::strcmp(name, "Identity") == 0) return PDF_CRYPT_NONE;
  *known = false;
  return PDF_CRYPT_NONE;
}

}  // namespace

PDFParser::PDFParser(PDFNameTable* names) : names_(names) {
  if (names_ != nullptr)
    names_->Retain();
  else
    names_ = new PDFNameTable;
}

PDFParser::~PDFParser() {
  streamUses_.clear();
  // Objects can refer to each other only by number, so any order works.
  for (PDFXrefEntry& e : entries_) {
    SafeReleaseObject(&e.object);
    e.object = nullptr;
  }
  if (ownsTrailer_) SafeReleaseObject(&trailer_);
  delete newestXrefStream_;
  delete lastXrefStream_;
  delete linearDict_;
  std::free(pageObjects_);
  delete securityHandler_;
  delete sharedLexer_;
  if (names_ != nullptr) names_->ReleaseRef();
}

void PDFParser::SetSecurityHandler(IQVPDrmDecrypt* handler) {
  if (handler == securityHandler_) return;
  delete securityHandler_;
  securityHandler_ = handler;
}

void PDFParser::SetCryptMethod(const char* method) {
  SafeStrCopy(cryptMethod_, method != nullptr ? method : "", sizeof(cryptMethod_));
  bool known = false;
  PDFCryptMethod m = MethodOfName(cryptMethod_, &known);
  SetMethods(m, m, m);
}

void PDFParser::SetMethods(PDFCryptMethod strings, PDFCryptMethod streams, PDFCryptMethod files) {
  stringMethod_ = strings;
  streamMethod_ = streams;
  fileMethod_ = files;
}

int32_t PDFParser::GetNamedMethod(const char* name) const {
  if (name == nullptr) return -1;
  if (std::strcmp(name, "Identity") == 0) return PDF_CRYPT_NONE;
  for (const auto& [key, method] : namedMethods_)
    if (std::strcmp(key, name) == 0) return method;
  return -1;
}

const PDFXrefEntry* PDFParser::GetEntry(int32_t number) const {
  if (number < 0 || number >= GetEntryCount()) return nullptr;
  return &entries_[static_cast<size_t>(number)];
}

int32_t PDFParser::GetLinearPageObject(int32_t index) const {
  if (!hintsLoaded_ || pageObjects_ == nullptr || index < 0 || index >= linearPageCount_) return -1;
  return pageObjects_[index];
}

bool PDFParser::Grow(int64_t count) {
  if (count < 0 || count > kPdfMaxObjects) return false;
  if (count > GetEntryCount()) entries_.resize(static_cast<size_t>(count));
  return true;
}

void PDFParser::ClearTable() {
  streamUses_.clear();
  for (PDFXrefEntry& e : entries_) SafeReleaseObject(&e.object);
  entries_.clear();
}

void PDFParser::TakeTrailer(OLObject* trailer, bool owned) {
  if (ownsTrailer_) SafeReleaseObject(&trailer_);
  trailer_ = trailer;
  ownsTrailer_ = owned ? 1 : 0;
}

bool PDFParser::SeenOffset(int64_t offset) { return !seenOffsets_.insert(offset).second; }

// --- Opening ---

void PDFParser::Open(ICommonStream* source, const uint8_t* password, int32_t length) {
  delete sharedLexer_;
  sharedLexer_ = nullptr;
  source_ = source;
  valid_ = 1;
  if (source_ == nullptr) {
    valid_ = 0;
    return;
  }
  DetectLinearized();
  int64_t offset = FindStartXref();
  bool read = false;
  if (offset > 0) {
    int32_t size = 0;
    OLDict* trailer = AsDict(trailer_);
    if (trailer != nullptr && IntEntry(trailer, pdfname::Size, &size, false) && Grow(size)) {
      seenOffsets_.clear();
      int64_t at = offset;
      while (valid_ && !SeenOffset(at) && ReadXrefSection(&at) == 1) {
      }
      read = valid_ != 0;
    }
    // A root that does not lead to a dictionary means the table is wrong.
    if (read) {
      const PDFXrefEntry* root = GetEntry(rootNum_);
      if (root == nullptr || root->generation != rootGen_) {
        read = false;
      } else if (root->kind == 1) {
        OLObject* o = ReadObjectAt(root->offset, -1);
        read = o != nullptr && o->GetType() == OL_DICT && o->GetObjNum() == rootNum_;
        SafeReleaseObject(o);
      } else if (root->kind == 2) {
        const PDFXrefEntry* holder = GetEntry(root->number);
        read = holder != nullptr && holder->kind == 1;
      } else {
        read = false;
      }
    }
  }
  if (!read) {
    ClearTable();
    rootNum_ = rootGen_ = -1;
    if (RebuildXref() == 0) {
      valid_ = 0;
      return;
    }
    valid_ = 1;
  }
  LoadEncryption();
  if (securityHandler_ != nullptr) {
    securityHandler_->Reset();
    securityHandler_->SetUserPassword(password, length);
    if (securityHandler_->AuthenticateUser() == 1) {
      securityHandler_->Reset();
      securityHandler_->SetOwnerPassword(password, length);
    }
  }
  if (rebuilt_) EnterRecoveredObjectStreams();
  // The hints of a damaged file point into what is no longer there: its
  // pages follow the page tree read from the objects found.
  if (linearized_ && !rebuilt_) ReadHintTable();
}

int64_t PDFParser::FindStartXref() {
  if (source_ == nullptr) return 0;
  int64_t size = source_->GetSize();
  if (size <= 0) return 0;
  char window[kTailWindow];
  int64_t start = size > kTailWindow ? size - kTailWindow : 0;
  int64_t found = -1;
  for (int32_t w = 0; w < kTailWindows && found < 0; ++w) {
    int64_t got = 0;
    if (source_->Seek(start) != 0) break;
    source_->Read(window, kTailWindow, &got);
    for (int64_t i = got - 9; i >= 0; --i) {
      if (std::memcmp(window + i, "startxref", 9) == 0) {
        found = start + i;
        break;
      }
    }
    if (start == 0) break;
    start = start > kTailStep ? start - kTailStep : 0;
  }
  if (found < 0) return 0;
  Scanner scan(source_, found + 9);
  scan.SkipSpace();
  int64_t offset = 0;
  if (scan.Number(&offset) == 0 || offset <= 0 || offset >= size) return 0;
  uint8_t head[4] = {};
  int64_t got = 0;
  source_->Seek(offset);
  source_->Read(head, 4, &got);
  if (got == 4 && std::memcmp(head, "xref", 4) == 0) return ReadStartTrailer(offset) != 0 ? offset : 0;
  int32_t n = 0, g = 0;
  OLObject* object = ReadFileObject(offset, -1, false, &n, &g);
  if (object != nullptr && object->GetType() == OL_STREAM &&
      static_cast<OLStream*>(object)->GetDict()->IsType(pdfname::XRef)) {
    auto* stream = static_cast<OLStream*>(object);
    OLDict* dict = stream->GetDict();
    xrefStreamFlag_ = 1;
    int32_t count = 0;
    if (!IntEntry(dict, pdfname::Size, &count, false) || count < 0 || count > kPdfMaxObjects) {
      delete stream;
      return 0;
    }
    OLObject* root = dict->GetRaw(pdfname::Root);
    if (root != nullptr && root->GetType() == OL_REF) {
      rootNum_ = static_cast<OLRef*>(root)->GetRefNum();
      rootGen_ = static_cast<OLRef*>(root)->GetRefGen();
    }
    delete newestXrefStream_;
    newestXrefStream_ = stream;
    TakeTrailer(dict, false);
    return offset;
  }
  SafeReleaseObject(object);
  return 0;
}

int64_t PDFParser::ReadStartTrailer(int64_t offset) {
  int64_t at = offset + 4;
  int64_t size = source_->GetSize();
  for (;;) {
    if (at < 0 || at >= size) return 0;
    Scanner scan(source_, at);
    uint8_t probe[kTrailerProbe];
    if (!scan.Take(probe, kTrailerProbe)) return 0;
    int32_t i = 0;
    while (i < kTrailerProbe && IsSpace(probe[i])) ++i;
    if (i + 7 <= kTrailerProbe && std::memcmp(probe + i, "trailer", 7) == 0) {
      at += i + 7;
      break;
    }
    Scanner header(source_, at);
    header.SkipSpace();
    int64_t first = 0, count = 0;
    int32_t a = header.Number(&first);
    header.SkipSpace();
    int32_t b = header.Number(&count);
    header.SkipSpace();
    int64_t used = header.Tell() - at;
    if (used <= 0 || a == 0 || b == 0 || count > kPdfMaxObjects) return 0;
    at += used + count * kRowBytes;
  }
  ICommonStream* window = source_->CreateSubStream(at, -1, nullptr, false);
  if (window == nullptr) return 0;
  OLObject* object = nullptr;
  {
    PDFObjectReader reader(new PDFLexer(window, names_, true), this);
    object = reader.ReadObject(false, false, -1, -1);
  }
  OLDict* dict = AsDict(object);
  int32_t count = 0;
  OLObject* root = dict != nullptr ? dict->GetRaw(pdfname::Root) : nullptr;
  if (dict == nullptr || !IntEntry(dict, pdfname::Size, &count, false) || count < 0 ||
      count > kPdfMaxObjects || root == nullptr || root->GetType() != OL_REF) {
    SafeReleaseObject(object);
    return 0;
  }
  rootNum_ = static_cast<OLRef*>(root)->GetRefNum();
  rootGen_ = static_cast<OLRef*>(root)->GetRefGen();
  TakeTrailer(dict, true);
  return at;
}

int32_t PDFParser::ReadXrefSection(int64_t* offset) {
  int32_t table = ReadXrefTable(*offset);
  if (table == 1) {
    ICommonStream* window = source_->CreateSubStream(tableEnd_, -1, nullptr, false);
    OLObject* object = nullptr;
    if (window != nullptr) {
      PDFObjectReader reader(new PDFLexer(window, names_, true), this);
      if (reader.CurrentToken() == OLSeparator::Get(SEP_TRAILER)) {
        reader.Shift();
        object = reader.ReadObject(false, false, -1, -1);
      }
    }
    OLDict* dict = AsDict(object);
    if (dict == nullptr) {
      SafeReleaseObject(object);
      valid_ = 0;
      return 0;
    }
    int32_t stm = 0;
    if (IntEntry(dict, pdfname::XRefStm, &stm, false)) {
      int64_t at = stm;
      for (;;) {
        if (SeenOffset(at)) break;
        int32_t r = ReadXrefStream(&at);
        if (r == 0) break;
        if (r < 0) {
          SafeReleaseObject(object);
          valid_ = 0;
          return 0;
        }
      }
    }
    int32_t prev = 0;
    bool more = IntEntry(dict, pdfname::Prev, &prev, false);
    SafeReleaseObject(object);
    if (more) {
      *offset = prev;
      return 1;
    }
    return 0;
  }
  if (table < 0) {
    valid_ = 0;
    return 0;
  }
  Scanner scan(source_, *offset);
  scan.SkipSpace();
  int64_t at = scan.Tell();
  bool first = true;
  for (;;) {
    if (!first && SeenOffset(at)) return 0;
    first = false;
    int32_t r = ReadXrefStream(&at);
    if (r == 0) return 0;
    if (r < 0) {
      valid_ = 0;
      return 0;
    }
  }
}

int32_t PDFParser::ReadXrefTable(int64_t offset) {
  Scanner scan(source_, offset);
  scan.SkipSpace();
  uint8_t head[4];
  if (!scan.Take(head, 4) || std::memcmp(head, "xref", 4) != 0) return 0;
  for (;;) {
    scan.SkipSpace();
    int32_t c = scan.Peek();
    if (c == 't') {
      tableEnd_ = scan.Tell();
      return 1;
    }
    int64_t first = 0, count = 0;
    int32_t a = scan.Number(&first);
    if (a == 0 || a > 20) return -1;
    scan.SkipSpace();
    int32_t b = scan.Number(&count);
    if (b == 0 || b > 20) return -1;
    scan.SkipSpace();
    if (first > kPdfMaxObjects || count > kPdfMaxObjects || first + count > kPdfMaxObjects)
      return -1;
    if (!Grow(first + count)) return -1;
    for (int64_t n = first; n < first + count; ++n) {
      uint8_t row[kRowBytes];
      if (!scan.Take(row, kRowBytes)) return -1;
      PDFXrefEntry& e = entries_[static_cast<size_t>(n)];
      if (e.kind != -1) continue;
      int64_t value = 0;
      for (int32_t i = 0; i < 10 && IsDigit(row[i]); ++i) value = value * 10 + (row[i] - '0');
      int32_t generation = 0;
      for (int32_t i = 11; i < 16 && IsDigit(row[i]); ++i) generation = generation * 10 + (row[i] - '0');
      if (row[17] == 'n') {
        if (value > INT32_MAX) return -1;
        e.kind = 1;
        e.offset = static_cast<int32_t>(value);
        e.number = static_cast<int32_t>(n);
        e.generation = generation;
      } else if (row[17] == 'f') {
        e.kind = 0;
        e.offset = -1;
        e.number = static_cast<int32_t>(value > INT32_MAX ? 0 : value);
        e.generation = generation;
      } else {
        return -1;
      }
    }
  }
}

int32_t PDFParser::ReadXrefStream(int64_t* offset) {
  int32_t n = 0, g = 0;
  OLObject* object = ReadFileObject(*offset, -1, false, &n, &g);
  if (object == nullptr || object->GetType() != OL_STREAM ||
      !static_cast<OLStream*>(object)->GetDict()->IsType(pdfname::XRef)) {
    SafeReleaseObject(object);
    return -1;
  }
  delete lastXrefStream_;
  lastXrefStream_ = static_cast<OLStream*>(object);
  OLDict* dict = lastXrefStream_->GetDict();
  OLObject* w = dict->Get(pdfname::W);
  if (w == nullptr || w->GetType() != OL_ARRAY || static_cast<OLArray*>(w)->GetCount() < 3) return -1;
  for (int32_t i = 0; i < 3; ++i) {
    OLObject* o = static_cast<OLArray*>(w)->Get(i);
    if (o == nullptr || o->GetType() != OL_INTEGER) return -1;
    int32_t v = static_cast<OLInteger*>(o)->GetValue();
    if (v < 0 || v > kPdfMaxXrefFieldBytes) return -1;
    w_[i] = v;
  }
  if (ReadXrefStreamEntries(lastXrefStream_, dict) < 0) return -1;
  int32_t prev = 0;
  if (IntEntry(dict, pdfname::Prev, &prev, false)) {
    *offset = prev;
    return 1;
  }
  return 0;
}

int32_t PDFParser::ReadXrefStreamEntries(OLStream* stream, OLDict* dict) {
  int32_t count = GetEntryCount();
  std::vector<std::pair<int32_t, int32_t>> sections;
  OLObject* index = dict->Get(pdfname::Index);
  if (index == nullptr || index->GetType() == OL_NULL) {
    sections.emplace_back(0, count);
  } else if (index->GetType() == OL_ARRAY) {
    auto* array = static_cast<OLArray*>(index);
    int32_t k = array->GetCount();
    if (k == 0 || k % 2 != 0) return -1;
    for (int32_t i = 0; i < k; i += 2) {
      OLObject* a = array->Get(i);
      OLObject* b = array->Get(i + 1);
      if (a == nullptr || b == nullptr || a->GetType() != OL_INTEGER || b->GetType() != OL_INTEGER)
        return -1;
      sections.emplace_back(static_cast<OLInteger*>(a)->GetValue(), static_cast<OLInteger*>(b)->GetValue());
    }
    auto sorted = sections;
    std::sort(sorted.begin(), sorted.end());
    int64_t end = 0;
    for (const auto& [first, n] : sorted) {
      if (first < 0 || n < 1 || first < end || int64_t{first} + n > count) return -1;
      end = int64_t{first} + n;
    }
  } else {
    return -1;
  }
  int32_t rowBytes = w_[0] + w_[1] + w_[2];
  if (rowBytes == 0) return 0;
  ICommonStream* data = stream->GetDecodedStream(1.0);
  if (data == nullptr) return -1;
  data->Rewind();
  int64_t size = data->GetSize();
  if (size < 0) return -1;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  int64_t got = 0;
  if (size > 0) data->Read(bytes.data(), size, &got);
  size_t at = 0;
  for (const auto& [first, n] : sections) {
    for (int64_t number = first; number < int64_t{first} + n; ++number) {
      if (at + static_cast<size_t>(rowBytes) > static_cast<size_t>(got) || number >= count) return 0;
      const uint8_t* row = bytes.data() + at;
      at += static_cast<size_t>(rowBytes);
      uint64_t type = w_[0] == 0 ? 1 : BigEndian(row, w_[0]);
      uint64_t f2 = BigEndian(row + w_[0], w_[1]);
      uint64_t f3 = BigEndian(row + w_[0] + w_[1], w_[2]);
      PDFXrefEntry& e = entries_[static_cast<size_t>(number)];
      if (e.kind != -1) continue;
      switch (type) {
        case 0:
          if (w_[1] == 0) return -1;
          e.kind = 0;
          e.number = f2 > INT32_MAX ? 0 : static_cast<int32_t>(f2);
          e.generation = f3 > INT32_MAX ? 0 : static_cast<int32_t>(f3);
          break;
        case 1:
          if (w_[1] == 0 || f2 > INT32_MAX || f3 > INT32_MAX) return -1;
          e.kind = 1;
          e.offset = static_cast<int32_t>(f2);
          e.number = static_cast<int32_t>(number);
          e.generation = static_cast<int32_t>(f3);
          break;
        case 2:
          if (w_[1] == 0 || f2 >= static_cast<uint64_t>(count)) return -1;
          e.kind = 2;
          e.number = static_cast<int32_t>(f2);
          e.generation = 0;
          break;
        default:
          e.kind = 1;
          e.number = static_cast<int32_t>(number);
          e.generation = f3 > INT32_MAX ? 0 : static_cast<int32_t>(f3);
          break;
      }
    }
  }
  return 0;
}

// --- Objects ---

OLObject* PDFParser::ReadFileObject(int64_t offset, int64_t length, bool decrypt, int32_t* number,
                                    int32_t* generation) {
  if (source_ == nullptr || offset < 0 || offset > INT32_MAX) return nullptr;
  if (length < 0 && !sharedLexerBusy_.exchange(true, std::memory_order_acquire)) {
    if (sharedLexer_ == nullptr) {
      ICommonStream* whole = source_->CreateSubStream(0, -1, nullptr, false);
      if (whole != nullptr) sharedLexer_ = new PDFLexer(whole, names_, true);
    }
    OLObject* object = nullptr;
    if (sharedLexer_ != nullptr && sharedLexer_->Seek(offset) == 0 && sharedLexer_->Tell() == offset) {
      PDFObjectReader reader(sharedLexer_, this, false);
      object = ReadNumberedObject(&reader, decrypt, number, generation, nullptr);
    }
    sharedLexerBusy_.store(false, std::memory_order_release);
    // Null: not there, or a stream (the shared lexer cannot hand its source
    // to one): the window below reads it as before.
    if (object != nullptr) return object;
  }
  ICommonStream* window = source_->CreateSubStream(offset, length, nullptr, false);
  if (window == nullptr) return nullptr;
  PDFLexer lexer(window, names_, true);
  PDFObjectReader reader(&lexer, this, false);
  bool decrypted = false;
  OLObject* object = ReadNumberedObject(&reader, decrypt, number, generation, &decrypted);
  // A cross-reference stream's strings are never encrypted: read it again.
  if (decrypted && object != nullptr && object->GetType() == OL_STREAM &&
      static_cast<OLStream*>(object)->GetDict()->IsType(pdfname::XRef)) {
    SafeReleaseObject(object);
    return ReadFileObject(offset, length, false, number, generation);
  }
  return object;
}

OLObject* PDFParser::ReadNumberedObject(PDFObjectReader* reader, bool decrypt, int32_t* number,
                                        int32_t* generation, bool* decrypted) {
  const PDFToken& n = reader->CurrentValue();
  const PDFToken& g = reader->NextValue();
  if (n.type != OL_INTEGER || g.type != OL_INTEGER) return nullptr;
  int32_t num = n.integer;
  int32_t gen = g.integer;
  if (num < 0 || gen < 0 || gen > 65535) return nullptr;
  reader->Shift();
  reader->Shift();
  if (reader->CurrentToken() != OLSeparator::Get(SEP_OBJ)) return nullptr;
  reader->Shift();
  bool decrypting = decrypt && securityHandler_ != nullptr && !unsupported_;
  if (decrypted != nullptr) *decrypted = decrypting;
  OLObject* object = reader->ReadObject(decrypting, true, num, gen);
  if (object == nullptr || object->GetType() == OL_SEPARATOR || object->GetType() == OL_ERROR ||
      object->GetType() == OL_EOF) {
    SafeReleaseObject(object);
    return nullptr;
  }
  *number = num;
  *generation = gen;
  return object;
}

OLObject* PDFParser::ReadObjectAt(int64_t offset, int64_t length) {
  int32_t n = 0, g = 0;
  return ReadFileObject(offset, length, true, &n, &g);
}

OLObject* PDFParser::GetObject(int32_t number, int32_t generation) {
  if (number < 0 || number >= GetEntryCount()) return nullptr;
  PDFXrefEntry* e = &entries_[static_cast<size_t>(number)];
  if (e->generation != generation) return nullptr;
  if (e->object != nullptr) {
    if (e->object->GetType() == OL_STREAM) RecordStreamUse(e->object);
    return e->object;
  }
  // A load that needs itself (a /Length inside its own object stream) or
  // nests too deep finds nothing.
  if (loadDepth_ >= kPdfMaxLoadDepth ||
      std::find(loading_.begin(), loading_.end(), number) != loading_.end())
    return nullptr;
  if (e->kind == 1 && e->offset >= 0) {
    loading_.push_back(number);
    ++loadDepth_;
    OLObject* object = ReadObjectAt(e->offset, -1);
    --loadDepth_;
    loading_.pop_back();
    e = &entries_[static_cast<size_t>(number)];
    // Another object (or none) where the table says this one lies: the
    // table is broken, and a scan of the file finds the object's place.
    const bool misplaced =
        e->object == nullptr && (object == nullptr || object->GetObjNum() != number);
    if (misplaced && loadDepth_ == 0 && loading_.empty() && RepairTable()) {
      SafeReleaseObject(object);
      return GetObject(number, generation);
    }
    if (object == nullptr || object->GetType() == OL_NULL || object->GetType() == OL_BASE ||
        object->GetObjNum() != number || e->object != nullptr) {
      SafeReleaseObject(object);
      return e->object;
    }
    e->object = object;
    if (object->GetType() == OL_STREAM) RecordStreamUse(object);
    return object;
  }
  if (e->kind == 2) {
    loading_.push_back(number);
    ++loadDepth_;
    LoadCompressedObject(number);
    --loadDepth_;
    loading_.pop_back();
    return entries_[static_cast<size_t>(number)].object;
  }
  return nullptr;
}

int32_t PDFParser::LoadCompressedObject(int32_t number) {
  const PDFXrefEntry* e = GetEntry(number);
  if (e == nullptr || e->kind != 2) return 0;
  if (e->object != nullptr) return 1;
  int32_t holder = e->number;
  const PDFXrefEntry* h = GetEntry(holder);
  if (h == nullptr || holder == number) return 0;
  OLObject* object = GetObject(holder, h->generation);
  if (object == nullptr || object->GetType() != OL_STREAM) return 0;
  auto* stream = static_cast<OLStream*>(object);
  OLDict* dict = stream->GetDict();
  int32_t first = 0, count = 0;
  if (dict == nullptr || !dict->IsType(pdfname::ObjStm) || !IntEntry(dict, pdfname::First, &first) ||
      !IntEntry(dict, pdfname::N, &count))
    return 0;
  ICommonStream* data = stream->GetDecodedStream(1.0);
  if (data == nullptr) return 0;
  int64_t size = data->GetSize();
  // Each pair takes at least four bytes ("1 0 ").
  if (first < 0 || count < 0 || first > size || count > kPdfMaxObjects || int64_t{count} * 4 > size)
    return 0;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(static_cast<size_t>(count));
  {
    ICommonStream* head = data->CreateSubStream(0, first, nullptr, false);
    if (head == nullptr) return 0;
    PDFLexer lexer(head, names_, true);
    for (int32_t i = 0; i < count; ++i) {
      OLObject* a = lexer.NextToken();
      OLObject* b = lexer.NextToken();
      bool ok = a->GetType() == OL_INTEGER && b->GetType() == OL_INTEGER;
      if (ok) pairs.emplace_back(static_cast<OLInteger*>(a)->GetValue(), static_cast<OLInteger*>(b)->GetValue());
      SafeReleaseObject(a);
      SafeReleaseObject(b);
      if (!ok) return 0;
    }
  }
  for (const auto& [member, at] : pairs) {
    if (member < 0 || member >= GetEntryCount() || at < 0 || int64_t{first} + at >= size) continue;
    PDFXrefEntry& m = entries_[static_cast<size_t>(member)];
    if (m.kind != 2 || m.number != holder || m.object != nullptr) continue;
    ICommonStream* window = data->CreateSubStream(int64_t{first} + at, -1, nullptr, false);
    if (window == nullptr) continue;
    OLObject* value = nullptr;
    {
      PDFObjectReader reader(new PDFLexer(window, names_, true), this);
      value = reader.ReadObject(false, true, member, 0);
    }
    if (value == nullptr || value->GetType() == OL_SEPARATOR || value->GetType() == OL_ERROR ||
        value->GetType() == OL_EOF || value->GetType() == OL_STREAM) {
      SafeReleaseObject(value);
      continue;
    }
    // The lexer's integers and names carry no owner: references inside
    // resolve through the dictionaries and arrays, which do.
    entries_[static_cast<size_t>(member)].object = value;
  }
  return entries_[static_cast<size_t>(number)].object != nullptr ? 1 : 0;
}

void PDFParser::GetFileId(uint8_t** bytes, int32_t* length) {
  if (bytes == nullptr || length == nullptr) return;
  if (trailer_ == nullptr || trailer_->GetType() == OL_NULL) return;
  *bytes = nullptr;
  *length = 0;
  OLDict* trailer = AsDict(trailer_);
  if (trailer == nullptr) return;
  OLObject* id = trailer->Get(pdfname::ID);
  if (id != nullptr && id->GetType() == OL_ARRAY) id = static_cast<OLArray*>(id)->Get(0);
  if (id == nullptr || id->GetType() != OL_STRING) return;
  auto* s = static_cast<OLString*>(id);
  int32_t n = s->GetLength();
  auto* copy = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
  if (copy == nullptr) return;
  if (n > 0) std::memcpy(copy, s->GetBytes(), static_cast<size_t>(n));
  *bytes = copy;
  *length = n;
}

int32_t PDFParser::GetDocInfo(QVP_DOCINFO** out) {
  OLDict* trailer = AsDict(trailer_);
  if (trailer == nullptr || out == nullptr) return 0;
  OLObject* ref = trailer->GetRaw(pdfname::Info);
  if (ref == nullptr || ref->GetType() != OL_REF) return 0;
  OLDict* info = AsDict(static_cast<OLRef*>(ref)->Resolve(this));
  if (info == nullptr) return 0;
  auto* record = static_cast<QVP_DOCINFO*>(std::calloc(1, sizeof(QVP_DOCINFO)));
  if (record == nullptr) return 0;
  const char* keys[8] = {pdfname::Title,   pdfname::Author,   pdfname::Subject,      pdfname::Keywords,
                         pdfname::Creator, pdfname::Producer, pdfname::CreationDate, pdfname::ModDate};
  wchar_t** slots[8] = {&record->Title,   &record->Author,   &record->Subject,      &record->Keywords,
                        &record->Creator, &record->Producer, &record->CreationDate, &record->ModDate};
  for (int i = 0; i < 8; ++i) {
    OLObject* value = info->Get(keys[i]);
    if (value == nullptr || value->GetType() != OL_STRING) continue;
    auto* s = static_cast<OLString*>(value);
    UnicodeString text;
    DecodePDFTextString(s->GetBytes(), &text, s->GetLength());
    *slots[i] = WcsDup(text.GetBuffer());
  }
  // The caller frees the record; the parser keeps no claim on it.
  *out = record;
  return 1;
}

void PDFParser::SetThreadPage(int32_t pageKey) {
  auto thread = static_cast<uint32_t>(GetCurrentThreadId());
  if (pageKey == 0)
    threadPages_.erase(thread);
  else
    threadPages_[thread] = pageKey;
}

void PDFParser::RecordStreamUse(OLObject* stream) {
  if (stream == nullptr) return;
  auto thread = static_cast<uint32_t>(GetCurrentThreadId());
  auto it = threadPages_.find(thread);
  int32_t key = it == threadPages_.end() ? 0 : it->second;
  std::vector<int32_t>& keys = streamUses_[stream];
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

void PDFParser::ReleasePageStreams(int32_t pageKey) {
  for (auto it = streamUses_.begin(); it != streamUses_.end();) {
    std::vector<int32_t>& keys = it->second;
    keys.erase(std::remove(keys.begin(), keys.end(), pageKey), keys.end());
    if (!keys.empty()) {
      ++it;
      continue;
    }
    OLObject* object = it->first;
    it = streamUses_.erase(it);
    int32_t number = object->GetObjNum();
    if (number >= 0 && number < GetEntryCount() && entries_[static_cast<size_t>(number)].object == object) {
      entries_[static_cast<size_t>(number)].object = nullptr;
      SafeReleaseObject(object);
    }
  }
}
