// The text pieces that the HTML structure builder collects for an element
// (run texts, alternative and title texts of images), each with its own copy
// of the text, optionally converted to traditional Chinese on the way in.
#pragma once

#include <cstddef>
#include <cstdint>

// One collected piece. The list copies the whole record and reads only the
// text pointer (NUL-terminated UCS-4).
struct TextPiece {
  const wchar_t* text;
};

class TextPieceList {
 public:
  // convert: texts are converted to traditional characters as they are added.
  explicit TextPieceList(bool convert);
  // An empty list with its own convert flag, then every piece of `other`.
  TextPieceList(const TextPieceList& other, bool convert);
  TextPieceList(const TextPieceList&) = delete;
  // Clears this list and appends every piece of `other`, converting by this
  // list's flag.
  TextPieceList& operator=(const TextPieceList& other);
  ~TextPieceList();

  // Adds a copy of the record and of its text; a null or empty text is
  // skipped, and so is a piece that cannot be stored (out of memory).
  void Append(const TextPiece& piece);
  bool IsEmpty() const { return count_ == 0; }
  uint64_t GetCount() const { return count_; }
  // All piece texts joined, owned by the list and valid until it changes;
  // null when there is no text or no memory.
  const wchar_t* GetText();
  void Clear();

 private:
  struct Node {
    TextPiece piece;
    Node* next;
  };

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint64_t count_ = 0;
  // texts_[i] is the text copy of the i-th piece.
  wchar_t** texts_ = nullptr;
  size_t textsCapacity_ = 0;
  uint32_t totalLength_ = 0;
  wchar_t* joined_ = nullptr;
  bool joinedStale_ = true;
  const bool convert_;
};
