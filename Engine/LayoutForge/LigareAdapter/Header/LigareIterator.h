#pragma once
// Walks the items a block processor laid out, in order. Callers test
// IsValid() before every dereference or advance; doing either on an
// invalid iterator is a programming error and aborts.
#include <cstdint>

#include "Engine/LayoutForge/Complex/Header/HTMLBlockLayoutEnumerator.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"

class LigareIterator {
 public:
  explicit LigareIterator(IHTMLBlockProcessor* processor);

  const LG_HTMLITEM& operator*() const;
  const LG_HTMLITEM* operator->() const { return &**this; }
  LigareIterator& operator++();

  bool IsValid() const { return m_valid != 0; }
  int32_t GetIndex() const { return m_index; }

 private:
  void Load();

  IHTMLBlockProcessor* m_processor = nullptr;
  IHTMLBlockLayoutEnumerator* m_enumerator = nullptr;
  LG_HTMLITEM m_item;  // a copy, where the enumerator lends none
  const LG_HTMLITEM* m_current = nullptr;
  uint8_t m_valid = 0;
  int32_t m_index = -1;
};
