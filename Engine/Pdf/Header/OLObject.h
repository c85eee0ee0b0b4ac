// The PDF object family: every value read from a file (and every value the
// engine builds to write back) is an OLObject, told apart by GetType().
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class PDFParser;
class PDFNameTable;
class ICommonStream;

enum OLType : int32_t {
  OL_BASE = 0,
  OL_NULL = 2,
  OL_INTEGER = 4,
  OL_DOUBLE = 6,
  OL_BOOLEAN = 8,
  OL_NAME = 10,
  OL_REF = 12,
  OL_STRING = 14,
  OL_DICT = 16,
  OL_ARRAY = 18,
  OL_STREAM = 20,
  OL_CMD = 22,
  OL_EOF = 24,
  OL_SEPARATOR = 26,
  OL_ERROR = 28,
};

// Arrays and dictionaries nested deeper than this read as one OLError, so
// neither reading nor disposing a hostile file recurses without bound.
inline constexpr int32_t kMaxObjectDepth = 256;
// Reference chains longer than this (or looping) resolve to null.
inline constexpr int32_t kMaxReferenceHops = 32;

class OLObject {
 public:
  // A direct object: not indirect, no owner, number and generation -1.
  OLObject();
  OLObject(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation);
  OLObject(const OLObject&) = delete;
  OLObject& operator=(const OLObject&) = delete;
  virtual ~OLObject();
  virtual PDFParser* GetOwner();
  // Deletes heap objects; the base, null, end, separator and error kinds stay.
  virtual void Release();
  virtual int32_t GetType();

  bool IsIndirect() const { return indirect_ != 0; }
  int32_t GetObjNum() const { return number_; }
  int32_t GetGenNum() const { return generation_; }
  void SetIndirect(uint8_t indirect, int32_t number, int32_t generation) {
    indirect_ = indirect;
    number_ = number;
    generation_ = generation;
  }
  void SetOwner(PDFParser* owner) { owner_ = owner; }

 protected:
  uint8_t indirect_;
  PDFParser* owner_;
  int32_t number_;
  int32_t generation_;
};

// Disposes of an object the caller owns: separators (shared) are left and the
// pointer kept; any other object is deleted and the pointer cleared.
void SafeReleaseObject(OLObject** object);
// The same for a plain pointer (nothing to clear).
void SafeReleaseObject(OLObject* object);

class OLNull : public OLObject {
 public:
  OLNull() = default;
  OLNull(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation)
      : OLObject(owner, indirect, number, generation) {}
  void Release() override {}
  int32_t GetType() override { return OL_NULL; }
};

class OLInteger : public OLObject {
 public:
  explicit OLInteger(int32_t value) : value_(value) {}
  OLInteger(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation, int32_t value)
      : OLObject(owner, indirect, number, generation), value_(value) {}
  void Release() override { delete this; }
  int32_t GetType() override { return OL_INTEGER; }
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

 private:
  int32_t value_;
};

class OLDouble : public OLObject {
 public:
  explicit OLDouble(double value);
  OLDouble(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation, double value)
      : OLObject(owner, indirect, number, generation), value_(value) {}
  void Release() override { delete this; }
  int32_t GetType() override { return OL_DOUBLE; }
  double GetValue() const { return value_; }
  void SetValue(double value) { value_ = value; }

 private:
  double value_;
};

class OLBoolean : public OLObject {
 public:
  explicit OLBoolean(bool value) : value_(value ? 1 : 0) {}
  OLBoolean(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation, bool value)
      : OLObject(owner, indirect, number, generation), value_(value ? 1 : 0) {}
  void Release() override { delete this; }
  int32_t GetType() override { return OL_BOOLEAN; }
  bool GetValue() const { return value_ != 0; }

 private:
  uint8_t value_;
};

// Holds an interned name (owned by a PDFNameTable, or a well-known static
// string); names compare by pointer.
class OLName : public OLObject {
 public:
  explicit OLName(const char* interned) : name_(interned) {}
  OLName(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
         const char* interned)
      : OLObject(owner, indirect, number, generation), name_(interned) {}
  void Release() override { delete this; }
  int32_t GetType() override { return OL_NAME; }
  const char* GetName() const { return name_; }
  bool Is(const char* interned) const { return name_ == interned; }
  void SetName(const char* interned) { name_ = interned; }

 private:
  const char* name_;
};

class OLRef : public OLObject {
 public:
  OLRef(int32_t refNumber, int32_t refGeneration);
  void Release() override { delete this; }
  int32_t GetType() override { return OL_REF; }
  int32_t GetRefNum() const { return refNumber_; }
  int32_t GetRefGen() const { return refGeneration_; }
  // The first object of the chain that is not a reference, borrowed from the
  // parser; null for a missing object, a null parser, or a chain longer than
  // kMaxReferenceHops (loops included).
  OLObject* Resolve(PDFParser* parser);

 private:
  int32_t refNumber_;
  int32_t refGeneration_;
};

class OLString : public OLObject {
 public:
  OLString(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
           const void* bytes, int32_t length);
  ~OLString() override;
  void Release() override { delete this; }
  int32_t GetType() override { return OL_STRING; }
  // False (nothing changed) when the result would pass the length cap or
  // memory runs out.
  bool Append(const void* bytes, int32_t length);
  // Replaces the content (decryption in place).
  void SetLength(int32_t length);
  uint8_t* GetBytes() { return data_; }
  const uint8_t* GetBytes() const { return data_; }
  int32_t GetLength() const { return length_; }
  // The bytes as a PDF text string in UTF-8, kept after the first call; null
  // when the conversion fails.
  const char* GetText();

  // Longest string the engine keeps; further bytes are dropped.
  static constexpr int32_t kMaxLength = 1 << 30;

 private:
  uint8_t* data_;
  int32_t length_;
  int32_t capacity_;
  char* text_;
};

// Dictionary keys are interned name pointers; the map's order follows them.
class OLDict : public OLObject {
 public:
  OLDict() = default;
  OLDict(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation)
      : OLObject(owner, indirect, number, generation) {}
  ~OLDict() override;
  void Release() override { delete this; }
  int32_t GetType() override { return OL_DICT; }

  OLObject* Get(const char* name);
  OLObject* GetByName(const char* text);
  OLObject* GetRaw(const char* name);
  OLObject* GetRawByName(const char* text);
  // Takes ownership of value (replacing and disposing of an old one); 1.
  int32_t Set(const char* name, OLObject* value);
  // Interns text, then Set; frees text (a malloc'ed string handed over).
  int32_t SetByName(char* text, OLObject* value);
  // 1 when an entry was removed (its value disposed of), else 0.
  int32_t Remove(const char* name);
  OLObject* GetValueAt(int32_t n);
  const char* GetKeyAt(int32_t n);
  int32_t GetCount() const { return static_cast<int32_t>(map_.size()); }
  // True when /Type, as stored, is a name holding that interned pointer.
  bool IsType(const char* name);
  // The table that interns this dictionary's keys (the owner's, else the
  // process-wide one for objects made without a document).
  PDFNameTable* GetNameTable();

  const std::map<const char*, OLObject*>& Entries() const { return map_; }
  // Moves every value out (for iterative disposal).
  void TakeValues(std::vector<OLObject*>* out);

 private:
  std::map<const char*, OLObject*> map_;
};

class OLArray : public OLObject {
 public:
  OLArray() = default;
  OLArray(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation)
      : OLObject(owner, indirect, number, generation) {}
  ~OLArray() override;
  void Release() override { delete this; }
  int32_t GetType() override { return OL_ARRAY; }

  OLObject* Get(int32_t index);
  OLObject* GetRaw(int32_t index);
  int32_t Push(OLObject* object);
  // Room for n items in all (pushing them then allocates nothing).
  void Reserve(int32_t n) { items_.reserve(n > 0 ? static_cast<size_t>(n) : 0); }
  void Remove(int32_t index);
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  void TakeValues(std::vector<OLObject*>* out);

 private:
  std::vector<OLObject*> items_;
};

// A PDF stream: a dictionary and data lying in a byte source (or, for streams
// the engine builds, already decoded in memory).
class OLStream : public OLObject {
 public:
  // File form: the raw data is `length` bytes at `offset` in `source`.
  OLStream(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation, OLDict* dict,
           ICommonStream* source, uint32_t offset, uint32_t length);
  // Memory form: the dictionary is the decoded source's attached object.
  OLStream(PDFParser* owner, uint8_t indirect, int32_t number, int32_t generation,
           ICommonStream* decoded);
  ~OLStream() override;
  void Release() override { delete this; }
  int32_t GetType() override { return OL_STREAM; }

  OLDict* GetDict() { return dict_; }
  ICommonStream* GetSource() { return source_; }
  uint32_t GetDataOffset() const { return offset_; }
  uint32_t GetDataLength() const { return length_; }
  // The decoded data, owned by the stream; null when it cannot be read. The
  // scale (DCT and JPX images) counts on the first call only.
  ICommonStream* GetDecodedStream(double scale);
  // The input (taken over) wrapped in the decoders the dictionary names; the
  // input itself without filters; null (the input freed) when a decoder
  // cannot be made or gives no data.
  static ICommonStream* ApplyFilters(ICommonStream* input, OLDict* dict, double scale);
  // Hands the dictionary over (for iterative disposal).
  OLDict* TakeDict();
  // True for a stream built in memory (no file data behind it).
  bool IsInMemory() const { return source_ == nullptr && decoded_ != nullptr; }
  // Replaces the decoded data of an in-memory stream by a copy of the bytes,
  // keeping its dictionary; false (nothing changed) for a file stream or when
  // memory runs out.
  bool SetMemoryData(const uint8_t* bytes, uint32_t length);

 private:
  // Builds the decrypted and decoded chain (GetDecodedStream's first call).
  ICommonStream* Decrypt(double scale);

  OLDict* dict_;
  uint8_t ownsDict_;
  ICommonStream* decoded_;
  ICommonStream* source_;
  uint32_t offset_;
  uint32_t length_;
};

class OLCmd : public OLObject {
 public:
  // Keeps the first three bytes of the keyword.
  OLCmd(const char* keyword, size_t length);
  explicit OLCmd(const char* keyword);
  void Release() override { delete this; }
  int32_t GetType() override { return OL_CMD; }
  const char* GetText() const { return text_; }
  bool Is(const char* text) const;

 private:
  char text_[4];
};

class OLEof : public OLObject {
 public:
  void Release() override {}
  int32_t GetType() override { return OL_EOF; }
};

class OLError : public OLObject {
 public:
  void Release() override {}
  int32_t GetType() override { return OL_ERROR; }
};

enum OLSeparatorKind : int32_t {
  SEP_DICT_BEGIN = 0,  // <<
  SEP_DICT_END = 1,    // >>
  SEP_ARRAY_BEGIN = 2,
  SEP_ARRAY_END = 3,
  SEP_STREAM = 4,
  SEP_ENDSTREAM = 5,
  SEP_TRAILER = 6,
  SEP_STARTXREF = 7,
  SEP_XREF = 8,
  SEP_OBJ = 9,
  SEP_ENDOBJ = 10,
  SEP_KIND_COUNT = 11,
};

// Static tokens, compared by identity, never deleted.
class OLSeparator : public OLObject {
 public:
  explicit OLSeparator(int32_t kind) : kind_(kind) {}
  void Release() override {}
  int32_t GetType() override { return OL_SEPARATOR; }
  int32_t GetKind() const { return kind_; }
  // The lexer's separator of a kind (0-10), null for other kinds.
  static OLSeparator* Get(int32_t kind);
  // A second set for callers: never identical to a lexer token.
  static OLSeparator* GetShared(int32_t kind);

 private:
  int32_t kind_;
};

inline bool IsSeparator(OLObject* object, int32_t kind) {
  return object != nullptr && object == OLSeparator::Get(kind);
}

// Modification states of document-level objects (what a commit records).
enum DLModState : uint32_t {
  DL_UNCHANGED = 0,
  DL_MODIFIED = 1,
  DL_NEW = 2,  // made in memory, needs an object number
  DL_DELETED = 3,
};

// The document-level base (pages, annotations): holds one optional owned
// object and a modification state.
class DLObject {
 public:
  DLObject() = default;
  explicit DLObject(OLObject* object) : object_(object) {}
  DLObject(const DLObject&) = delete;
  DLObject& operator=(const DLObject&) = delete;
  virtual ~DLObject();
  virtual int32_t Reserved2() { return 0; }
  OLObject* GetObject() { return object_; }
  void SetObject(OLObject* object);
  uint32_t GetModState() const { return modState_; }
  void SetModState(uint32_t state) { modState_ = state; }

 protected:
  OLObject* object_ = nullptr;
  uint32_t modState_ = DL_UNCHANGED;
};
