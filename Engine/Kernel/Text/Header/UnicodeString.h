// The engine's one string type: UCS-4 text with a lazily built UTF-8 form.
#pragma once

#include <cstddef>
#include <cstdint>

class UnicodeString {
 public:
  UnicodeString();
  UnicodeString(const UnicodeString& other);
  UnicodeString(const wchar_t* text);  // NOLINT(google-explicit-constructor)
  UnicodeString(const wchar_t* text, size_t count);
  UnicodeString(const void* bytes, int encoding, size_t byteLength);
  ~UnicodeString();

  UnicodeString& operator=(const UnicodeString& other);
  UnicodeString& operator=(const wchar_t* text);
  void Clear();

  bool SetEncodedText(const void* bytes, int encoding, size_t byteLength);
  bool SetUtf8(const char* bytes, size_t byteLength = 0);
  bool SetDouble(double value);

  UnicodeString& operator+=(const wchar_t* text);
  UnicodeString& operator+=(wchar_t unit);
  UnicodeString operator+(const wchar_t* text) const;

  bool operator==(const UnicodeString& other) const;
  bool operator==(const wchar_t* text) const;
  bool operator<(const UnicodeString& other) const;

  // Owned by the string; valid until the text changes or the string dies.
  const char* GetUtf8();
  const char* GetSysString();

  const wchar_t* GetBuffer() const;
  uint64_t GetLength() const;

 private:
  // Small-buffer byte store: an inline buffer until the content outgrows it,
  // then a heap block that grows by reallocation and never shrinks.
  struct Store {
    static constexpr size_t kInline = 10;
    alignas(alignof(wchar_t)) uint8_t inlineBuf[kInline];
    uint8_t* data;
    size_t capacity;

    void Init();
    bool OnHeap() const { return data != inlineBuf; }
    // At least `need` bytes; `keep` preserves the current content.
    bool Reserve(size_t need, bool keep);
  };

  wchar_t* Wide() { return reinterpret_cast<wchar_t*>(wide_.data); }
  void MakeEmpty();
  // Replaces the text with `count` units from `text` (which may lie in this
  // string's own buffer).
  void AssignUnits(const wchar_t* text, size_t count);
  bool UpdateUtf8Cache();

  Store wide_;
  uint64_t length_;
  bool stale_;
  Store utf8_;
};
