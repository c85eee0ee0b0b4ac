#include "Engine/LayoutForge/LigareAdapter/Header/LigareIterator.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* function) {
  std::fprintf(stderr, "Assertion failed: (m_valid), function %s, file %s.\n", function,
               "../..//LayoutForge/LigareAdapter/Header/LigareIterator");
  std::abort();
}

}  // namespace

LigareIterator::LigareIterator(IHTMLBlockProcessor* processor) : m_processor(processor) {
  m_enumerator = m_processor ? m_processor->GetEnumerator() : nullptr;
  if (!m_enumerator) return;
  m_enumerator->Reset();
  if (m_enumerator->MoveNext()) {
    Load();
    m_valid = 1;
    m_index = 0;
  }
}

const LG_HTMLITEM& LigareIterator::operator*() const {
  if (!m_valid) Fail("operator*");
  return *m_current;
}

void LigareIterator::Load() {
  m_current = m_enumerator->PeekCurrent();
  if (m_current) return;
  m_enumerator->GetCurrent(&m_item);
  m_current = &m_item;
}

LigareIterator& LigareIterator::operator++() {
  if (!m_valid) Fail("operator++");
  if (m_enumerator->MoveNext()) {
    Load();
    ++m_index;
  } else {
    m_valid = 0;
  }
  return *this;
}
