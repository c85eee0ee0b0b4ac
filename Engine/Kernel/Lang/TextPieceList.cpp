#include "Engine/Kernel/Lang/Header/TextPieceList.h"

#include <cstdlib>
#include <cwchar>
#include <limits>
#include <new>

#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

TextPieceList::TextPieceList(bool convert) : convert_(convert) {}

TextPieceList::TextPieceList(const TextPieceList& other, bool convert) : convert_(convert) {
  for (const Node* n = other.head_; n != nullptr; n = n->next) Append(n->piece);
}

TextPieceList& TextPieceList::operator=(const TextPieceList& other) {
  if (this == &other) return *this;
  Clear();
  for (const Node* n = other.head_; n != nullptr; n = n->next) Append(n->piece);
  return *this;
}

TextPieceList::~TextPieceList() { Clear(); }

void TextPieceList::Append(const TextPiece& piece) {
  if (piece.text == nullptr || piece.text[0] == L'\0') return;
  size_t length = wcslen(piece.text);
  // The joined text is counted in 32 bits.
  if (length > std::numeric_limits<uint32_t>::max() - totalLength_ - 1) return;

  if (count_ == textsCapacity_) {
    size_t grown = textsCapacity_ == 0 ? 4 : textsCapacity_ * 2;
    if (grown > std::numeric_limits<size_t>::max() / sizeof(wchar_t*)) return;
    auto* texts = static_cast<wchar_t**>(std::realloc(texts_, grown * sizeof(wchar_t*)));
    if (texts == nullptr) return;
    texts_ = texts;
    textsCapacity_ = grown;
  }
  auto* copy = static_cast<wchar_t*>(std::calloc(length + 1, sizeof(wchar_t)));
  if (copy == nullptr) return;
  if (!convert_) {
    wmemcpy(copy, piece.text, length);
  } else {
    for (size_t i = 0; i < length; ++i) {
      wchar_t c = piece.text[i];
      if (IsCJKIdeograph(c)) SimplifiedToTraditional(c, &c);
      copy[i] = c;
    }
  }
  auto* node = new (std::nothrow) Node{piece, nullptr};
  if (node == nullptr) {
    std::free(copy);
    return;
  }
  node->piece.text = copy;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  texts_[count_] = copy;
  ++count_;
  totalLength_ += static_cast<uint32_t>(length);
  joinedStale_ = true;
}

const wchar_t* TextPieceList::GetText() {
  if (count_ == 0 || totalLength_ == 0) return nullptr;
  if (joinedStale_) {
    std::free(joined_);
    joined_ = nullptr;
    joinedStale_ = false;
  }
  if (joined_ != nullptr) return joined_;
  size_t room = static_cast<size_t>(totalLength_) + 1;
  joined_ = static_cast<wchar_t*>(std::calloc(room, sizeof(wchar_t)));
  if (joined_ == nullptr) return nullptr;
  size_t used = 0;
  for (uint64_t i = 0; i < count_ && used + 1 < room; ++i) {
    used += static_cast<size_t>(SafeWcsCopy(joined_ + used, texts_[i], room - used));
  }
  return joined_;
}

void TextPieceList::Clear() {
  for (Node* n = head_; n != nullptr;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  for (uint64_t i = 0; i < count_; ++i) std::free(texts_[i]);
  std::free(texts_);
  texts_ = nullptr;
  textsCapacity_ = 0;
  count_ = 0;
  totalLength_ = 0;
  std::free(joined_);
  joined_ = nullptr;
  joinedStale_ = true;
}
