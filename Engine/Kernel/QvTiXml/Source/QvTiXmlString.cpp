#include "Engine/Kernel/QvTiXml/Header/QvTiXmlString.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace QvTiXml {

QvTiXmlString::QvTiXmlString(const char* text) { *this = text; }

QvTiXmlString::QvTiXmlString(const char* text, size_t length) { assign(text, length); }

QvTiXmlString::QvTiXmlString(const QvTiXmlString& other) { *this = other; }

QvTiXmlString::~QvTiXmlString() { Release(); }

void QvTiXmlString::Release() {
  delete[] m_str;
  m_str = nullptr;
  m_size = 0;
  m_capacity = 0;
}

QvTiXmlString& QvTiXmlString::operator=(const QvTiXmlString& other) {
  if (this == &other) return *this;
  if (!other.m_str) {
    Release();
    return *this;
  }
  return assign(other.m_str, other.m_size);
}

QvTiXmlString& QvTiXmlString::operator=(const char* text) {
  if (!text) {
    Release();
    return *this;
  }
  return assign(text, std::strlen(text));
}

QvTiXmlString& QvTiXmlString::assign(const char* text, size_t length) {
  if (!text) length = 0;
  // Reuse the buffer only while it is not much larger than the text, so a
  // short value never pins a large allocation.
  if (m_str && length < m_capacity && 3 * length + 24 >= m_capacity) {
    if (length) std::memmove(m_str, text, length);
    m_size = length;
    return *this;
  }
  char* fresh = new char[length + 1];
  if (length) std::memcpy(fresh, text, length);
  delete[] m_str;
  m_str = fresh;
  m_size = length;
  m_capacity = length + 1;
  return *this;
}

QvTiXmlString& QvTiXmlString::append(const char* text, size_t length) {
  if (!text || length == 0) return *this;
  if (m_size + length >= m_capacity) {
    size_t grown = m_capacity + m_size + length + 1;
    char* fresh = new char[grown];
    if (m_size) std::memcpy(fresh, m_str, m_size);
    // text may point into our own buffer.
    std::memcpy(fresh + m_size, text, length);
    delete[] m_str;
    m_str = fresh;
    m_capacity = grown;
  } else {
    std::memmove(m_str + m_size, text, length);
  }
  m_size += length;
  return *this;
}

QvTiXmlString& QvTiXmlString::operator+=(const char* text) {
  if (text) append(text, std::strlen(text));
  return *this;
}

QvTiXmlString& QvTiXmlString::operator+=(const QvTiXmlString& other) {
  if (other.m_str) {
    if (this == &other) {
      QvTiXmlString copy(other);
      return append(copy.m_str, copy.m_size);
    }
    append(other.m_str, other.m_size);
  }
  return *this;
}

const char* QvTiXmlString::c_str() const {
  if (!m_str) return nullptr;
  assert(this->m_capacity >= this->m_size);
  m_str[m_size] = '\0';
  return m_str;
}

const char& QvTiXmlString::operator[](size_t index) const {
  assert(index < this->length() && this->m_str);
  return m_str[index];
}

bool QvTiXmlString::operator==(const char* text) const {
  const char* mine = m_str ? c_str() : "";
  return std::strcmp(mine, text ? text : "") == 0;
}

bool QvTiXmlString::operator==(const QvTiXmlString& other) const {
  return m_size == other.m_size && (m_size == 0 || std::memcmp(m_str, other.m_str, m_size) == 0);
}

void QvTiXmlString::swap(QvTiXmlString& other) {
  std::swap(m_str, other.m_str);
  std::swap(m_size, other.m_size);
  std::swap(m_capacity, other.m_capacity);
}

}  // namespace QvTiXml
