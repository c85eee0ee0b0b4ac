// The recovery scan of damaged files and the linearization data.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Engine/Pdf/Header/ICommonStream.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFLexer.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/PDFObjectReader.h"
#include "Engine/Pdf/Header/PDFParser.h"

namespace {

constexpr int64_t kScanChunk = 1 << 20;
// How far into an object its /Type is looked for when sorting out the
// cross-reference and object streams a scan found.
constexpr int32_t kTypeProbe = 1024;
constexpr int32_t kLinearWindow = 1024;

inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// "n g obj" at the start of `p` (n bytes available): the number and
// generation, or false.
bool ParseHeader(const uint8_t* p, size_t n, int64_t* number, int64_t* generation) {
  size_t i = 0;
  int64_t a = 0, b = 0;
  size_t start = i;
  while (i < n && IsDigit(p[i])) {
    if (a < (int64_t{1} << 40)) a = a * 10 + (p[i] - '0');
    ++i;
  }
  if (i == start || i >= n || !IsWhite(p[i])) return false;
  while (i < n && IsWhite(p[i])) ++i;
  start = i;
  while (i < n && IsDigit(p[i])) {
    if (b < (int64_t{1} << 40)) b = b * 10 + (p[i] - '0');
    ++i;
  }
  if (i == start || i >= n || !IsWhite(p[i])) return false;
  while (i < n && IsWhite(p[i])) ++i;
  if (i + 3 > n || std::memcmp(p + i, "obj", 3) != 0) return false;
  *number = a;
  *generation = b;
  return true;
}

bool Contains(const uint8_t* p, size_t n, const char* what) {
  size_t k = std::strlen(what);
  for (size_t i = 0; i + k <= n; ++i)
    if (std::memcmp(p + i, what, k) == 0) return true;
  return false;
}

}  // namespace

// Entries for the object headers that start a line ("n g obj"), a later one
// for a number replacing an earlier; an entry whose object is loaded keeps
// its place. The offsets of "trailer" lines go to `trailers`.
bool PDFParser::ScanObjectHeaders(std::vector<int64_t>* trailers) {
  int64_t size = source_->GetSize();
  if (size <= 0) return false;
  // Read in chunks that overlap by a header's length, looking only at the
  // bytes that start a line.
  constexpr size_t kHeaderRoom = 64;
  std::vector<uint8_t> chunk(static_cast<size_t>(kScanChunk) + kHeaderRoom);
  bool lineStart = true;
  for (int64_t base = 0; base < size; base += kScanChunk) {
    int64_t got = 0;
    source_->Seek(base);
    source_->Read(chunk.data(), static_cast<int64_t>(chunk.size()), &got);
    if (got <= 0) break;
    auto n = static_cast<size_t>(got);
    size_t limit = n < static_cast<size_t>(kScanChunk) ? n : static_cast<size_t>(kScanChunk);
    for (size_t i = 0; i < limit; ++i) {
      uint8_t c = chunk[i];
      if (c == '\n' || c == '\r') {
        lineStart = true;
        continue;
      }
      if (!lineStart) continue;
      lineStart = false;
      int64_t at = base + static_cast<int64_t>(i);
      if (c == 't' && n - i >= 7 && std::memcmp(chunk.data() + i, "trailer", 7) == 0) {
        trailers->push_back(at);
      } else if (IsDigit(c)) {
        int64_t number = 0, generation = 0;
        if (ParseHeader(chunk.data() + i, n - i, &number, &generation) && number < kPdfMaxObjects &&
            generation <= 65535 && Grow(number + 1)) {
          PDFXrefEntry& e = entries_[static_cast<size_t>(number)];
          if (e.object != nullptr) continue;
          e.kind = 1;
          e.offset = static_cast<int32_t>(at);
          e.number = static_cast<int32_t>(number);
          e.generation = static_cast<int32_t>(generation);
        }
      }
    }
  }
  return true;
}

int32_t PDFParser::RebuildXref() {
  if (source_ == nullptr) return 0;
  rebuilt_ = 1;
  recoveredObjectStreams_.clear();
  recoveredXrefStreams_.clear();
  std::vector<int64_t> trailers;
  if (!ScanObjectHeaders(&trailers)) return 0;
  bool rootFound = false;
  for (int64_t at : trailers) {
    // Right behind the keyword: "trailer<<" has no white space to skip.
    ICommonStream* window = source_->CreateSubStream(at + 7, -1, nullptr, false);
    if (window == nullptr) continue;
    OLObject* object = nullptr;
    {
      PDFObjectReader reader(new PDFLexer(window, names_, true), this);
      object = reader.ReadObject(false, false, -1, -1);
    }
    if (object != nullptr && object->GetType() == OL_SEPARATOR) object = nullptr;
    TakeTrailer(object, true);
    if (object != nullptr && object->GetType() == OL_DICT) {
      OLObject* root = static_cast<OLDict*>(object)->GetRaw(pdfname::Root);
      if (root != nullptr && root->GetType() == OL_REF) {
        rootNum_ = static_cast<OLRef*>(root)->GetRefNum();
        rootGen_ = static_cast<OLRef*>(root)->GetRefGen();
        rootFound = true;
      }
    }
  }
  FindRecoveredStreams(!rootFound);
  if (!rootFound) TakeRecoveredXrefStream();
  return rootNum_ >= 0 ? 1 : 0;
}

// Sorts out the object and cross-reference streams among the objects found.
void PDFParser::FindRecoveredStreams(bool xrefStreams) {
  uint8_t probe[kTypeProbe];
  for (int32_t number = 0; number < GetEntryCount(); ++number) {
    const PDFXrefEntry& e = entries_[static_cast<size_t>(number)];
    if (e.kind != 1 || e.offset < 0) continue;
    int64_t got = 0;
    source_->Seek(e.offset);
    source_->Read(probe, kTypeProbe, &got);
    if (got <= 0) continue;
    auto n = static_cast<size_t>(got);
    if (Contains(probe, n, "/ObjStm")) recoveredObjectStreams_.push_back(number);
    if (xrefStreams && Contains(probe, n, "/XRef")) recoveredXrefStreams_.push_back(number);
  }
}

// A table that read well but names an offset where its object is not: the
// objects not loaded yet take the places a scan finds, once per document.
// Loaded objects, the trailer and the root stay as they are (others hold
// them).
bool PDFParser::RepairTable() {
  if (source_ == nullptr || rebuilt_) return false;
  rebuilt_ = 1;
  recoveredObjectStreams_.clear();
  recoveredXrefStreams_.clear();
  for (PDFXrefEntry& e : entries_) {
    if (e.object != nullptr) continue;
    e.kind = -1;
    e.offset = -1;
  }
  std::vector<int64_t> trailers;
  if (!ScanObjectHeaders(&trailers)) return false;
  FindRecoveredStreams(false);
  EnterRecoveredObjectStreams();
  return true;
}

// Without a "trailer" that names the root, the last cross-reference stream
// in the file that does serves as trailer.
void PDFParser::TakeRecoveredXrefStream() {
  OLStream* best = nullptr;
  int32_t bestOffset = -1;
  for (int32_t number : recoveredXrefStreams_) {
    const PDFXrefEntry& e = entries_[static_cast<size_t>(number)];
    int32_t n = 0, g = 0;
    OLObject* object = ReadFileObject(e.offset, -1, false, &n, &g);
    bool usable = object != nullptr && object->GetType() == OL_STREAM &&
                  static_cast<OLStream*>(object)->GetDict()->IsType(pdfname::XRef);
    if (usable) {
      OLObject* root = static_cast<OLStream*>(object)->GetDict()->GetRaw(pdfname::Root);
      usable = root != nullptr && root->GetType() == OL_REF;
    }
    if (!usable || e.offset < bestOffset) {
      SafeReleaseObject(object);
      continue;
    }
    delete best;
    best = static_cast<OLStream*>(object);
    bestOffset = e.offset;
  }
  if (best == nullptr) return;
  auto* root = static_cast<OLRef*>(best->GetDict()->GetRaw(pdfname::Root));
  rootNum_ = root->GetRefNum();
  rootGen_ = root->GetRefGen();
  delete newestXrefStream_;
  newestXrefStream_ = best;
  TakeTrailer(best->GetDict(), false);
}

// The members of the object streams a scan found, unless an object header
// of the file defines them (a later stream wins over an earlier one).
void PDFParser::EnterRecoveredObjectStreams() {
  for (int32_t holder : recoveredObjectStreams_) {
    const PDFXrefEntry* h = GetEntry(holder);
    if (h == nullptr || h->kind != 1) continue;
    OLObject* object = GetObject(holder, h->generation);
    if (object == nullptr || object->GetType() != OL_STREAM) continue;
    auto* stream = static_cast<OLStream*>(object);
    OLDict* dict = stream->GetDict();
    int32_t first = 0, count = 0;
    OLObject* f = dict != nullptr ? dict->Get(pdfname::First) : nullptr;
    OLObject* c = dict != nullptr ? dict->Get(pdfname::N) : nullptr;
    if (dict == nullptr || !dict->IsType(pdfname::ObjStm) || f == nullptr || c == nullptr ||
        f->GetType() != OL_INTEGER || c->GetType() != OL_INTEGER)
      continue;
    first = static_cast<OLInteger*>(f)->GetValue();
    count = static_cast<OLInteger*>(c)->GetValue();
    ICommonStream* data = stream->GetDecodedStream(1.0);
    if (data == nullptr || first < 0 || count < 0 || first > data->GetSize() ||
        int64_t{count} * 4 > data->GetSize())
      continue;
    ICommonStream* head = data->CreateSubStream(0, first, nullptr, false);
    if (head == nullptr) continue;
    PDFLexer lexer(head, names_, true);
    for (int32_t i = 0; i < count; ++i) {
      OLObject* a = lexer.NextToken();
      OLObject* b = lexer.NextToken();
      bool ok = a->GetType() == OL_INTEGER && b->GetType() == OL_INTEGER;
      int32_t member = ok ? static_cast<OLInteger*>(a)->GetValue() : -1;
      SafeReleaseObject(a);
      SafeReleaseObject(b);
      if (!ok) break;
      if (member < 0 || member >= kPdfMaxObjects || member == holder || !Grow(int64_t{member} + 1))
        continue;
      PDFXrefEntry& e = entries_[static_cast<size_t>(member)];
      if (e.kind == 1 || e.kind == 0 || e.object != nullptr) continue;
      e.kind = 2;
      e.number = holder;
      e.generation = 0;
      e.offset = -1;
    }
  }
}

void PDFParser::DetectLinearized() {
  if (source_ == nullptr) return;
  int64_t position = source_->Tell();
  ICommonStream* window = source_->CreateSubStream(0, kLinearWindow, nullptr, false);
  OLObject* object = nullptr;
  if (window != nullptr) {
    PDFObjectReader reader(new PDFLexer(window, names_, true), this);
    OLObject* n = reader.CurrentToken();
    OLObject* g = reader.NextToken();
    if (n->GetType() == OL_INTEGER && g->GetType() == OL_INTEGER) {
      reader.Shift();
      reader.Shift();
      if (reader.CurrentToken() == OLSeparator::Get(SEP_OBJ)) {
        reader.Shift();
        object = reader.ReadObject(false, false, -1, -1);
      }
    }
  }
  bool linear = false;
  if (object != nullptr && object->GetType() == OL_DICT) {
    auto* dict = static_cast<OLDict*>(object);
    // Only a dictionary that says so: a first object without /Linearized
    // (a catalog, a page) says nothing about the file.
    OLObject* flag = dict->GetRaw(pdfname::Linearized);
    linear = flag != nullptr &&
             ((flag->GetType() == OL_INTEGER && static_cast<OLInteger*>(flag)->GetValue() > 0) ||
              (flag->GetType() == OL_DOUBLE && static_cast<OLDouble*>(flag)->GetValue() > 0));
    OLObject* length = dict->GetRaw(pdfname::L);
    if (linear && length != nullptr)
      linear = length->GetType() == OL_INTEGER &&
               static_cast<OLInteger*>(length)->GetValue() == source_->GetSize();
  }
  if (linear) {
    delete linearDict_;
    linearDict_ = static_cast<OLDict*>(object);
    linearized_ = 1;
  } else {
    SafeReleaseObject(object);
  }
  source_->Seek(position);
}

int32_t PDFParser::ReadHintTable() {
  hintsLoaded_ = 0;
  if (!linearized_ || linearDict_ == nullptr) return 0;
  OLObject* h = linearDict_->GetRaw(pdfname::H);
  OLObject* n = linearDict_->GetRaw(pdfname::N);
  OLObject* o = linearDict_->GetRaw(pdfname::O);
  OLObject* e = linearDict_->GetRaw(pdfname::E);
  if (h == nullptr || h->GetType() != OL_ARRAY || n == nullptr || n->GetType() != OL_INTEGER ||
      e == nullptr || e->GetType() != OL_INTEGER)
    return 0;
  OLObject* h0 = static_cast<OLArray*>(h)->GetRaw(0);
  int64_t hint = 0;
  if (h0 != nullptr && h0->GetType() == OL_INTEGER)
    hint = static_cast<OLInteger*>(h0)->GetValue();
  else if (h0 != nullptr && h0->GetType() == OL_DOUBLE)
    hint = static_cast<int64_t>(static_cast<OLDouble*>(h0)->GetValue());
  else
    return 0;
  int32_t pages = static_cast<OLInteger*>(n)->GetValue();
  // Every page has at least its page object.
  if (pages < 1 || pages > kPdfMaxObjects || pages > GetEntryCount()) return 0;
  if (o != nullptr && o->GetType() == OL_INTEGER) firstPageObject_ = static_cast<OLInteger*>(o)->GetValue();
  hintOffset_ = static_cast<int32_t>(hint);
  int32_t number = -1;
  int32_t generation = -1;
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    const PDFXrefEntry& entry = entries_[static_cast<size_t>(i)];
    if (entry.offset == hint && entry.kind != 2) {
      number = entry.number != 0 ? entry.number : i;
      generation = entry.generation;
      break;
    }
  }
  if (number < 0 || generation < 0) return 0;
  OLObject* object = GetObject(number, generation);
  if (object == nullptr || object->GetType() != OL_STREAM) return 0;
  auto* stream = static_cast<OLStream*>(object);
  ICommonStream* data = stream->GetDecodedStream(1.0);
  if (data == nullptr || data->GetSize() < 1) return 0;
  data->Rewind();
  auto bits = [data](int32_t width) -> int64_t { return width == 0 ? 0 : data->ReadBits(width); };
  static const int32_t kWidths[13] = {32, 32, 16, 32, 16, 32, 16, 32, 16, 16, 16, 16, 16};
  int64_t header[13];
  for (int32_t i = 0; i < 13; ++i) {
    header[i] = bits(kWidths[i]);
    if (header[i] < 0) return 0;
  }
  int64_t least = header[0];
  auto deltaBits = static_cast<int32_t>(header[2]);
  if (deltaBits > 32) return 0;
  auto* objects = static_cast<int32_t*>(std::calloc(static_cast<size_t>(pages), sizeof(int32_t)));
  if (objects == nullptr) return 0;
  if (bits(deltaBits) < 0) {
    std::free(objects);
    return 0;
  }
  objects[0] = firstPageObject_;
  if (pages > 1) objects[1] = 1;
  int64_t running = 1;
  for (int32_t j = 2; j < pages; ++j) {
    int64_t delta = bits(deltaBits);
    if (delta < 0) {
      std::free(objects);
      return 0;
    }
    running += least + delta;
    if (running > INT32_MAX) {
      std::free(objects);
      return 0;
    }
    objects[j] = static_cast<int32_t>(running);
  }
  int32_t shared = 0;
  OLObject* s = stream->GetDict()->Get(pdfname::S);
  if (s != nullptr && s->GetType() == OL_INTEGER) shared = static_cast<OLInteger*>(s)->GetValue();
  // The shared object table starts on a byte: whole reads, no pending bits.
  data->Seek(shared < 0 ? 0 : shared);
  uint8_t raw[16] = {};
  int64_t got = 0;
  data->Read(raw, sizeof(raw), &got);
  int32_t values[4] = {};
  for (int32_t i = 0; i < 4 && got >= 4 * (i + 1); ++i)
    values[i] = static_cast<int32_t>((uint32_t{raw[4 * i]} << 24) | (uint32_t{raw[4 * i + 1]} << 16) |
                                     (uint32_t{raw[4 * i + 2]} << 8) | raw[4 * i + 3]);
  std::free(pageObjects_);
  pageObjects_ = objects;
  linearPageCount_ = pages;
  std::memcpy(sharedHints_, values, sizeof(values));
  hintsLoaded_ = 1;
  return 1;
}
