// The XML tree's own byte string: size and capacity, terminated on demand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QvTiXml {

class QvTiXmlString {
 public:
  QvTiXmlString() = default;
  QvTiXmlString(const char* text);  // NOLINT(google-explicit-constructor)
  QvTiXmlString(const char* text, size_t length);
  QvTiXmlString(const QvTiXmlString& other);
  virtual ~QvTiXmlString();

  QvTiXmlString& operator=(const QvTiXmlString& other);
  // A null text releases the buffer; an empty one keeps a one-byte buffer.
  QvTiXmlString& operator=(const char* text);
  QvTiXmlString& assign(const char* text, size_t length);

  QvTiXmlString& append(const char* text, size_t length);
  QvTiXmlString& operator+=(const char* text);
  QvTiXmlString& operator+=(char c) { return append(&c, 1); }
  QvTiXmlString& operator+=(const QvTiXmlString& other);

  // Null when the string holds no buffer.
  const char* c_str() const;
  // Never null: "" for a string without a buffer.
  const char* text() const { return m_str ? c_str() : ""; }
  size_t length() const { return m_size; }
  size_t size() const { return m_size; }
  size_t capacity() const { return m_capacity; }
  bool empty() const { return m_size == 0; }
  const char& operator[](size_t index) const;

  bool operator==(const char* text) const;
  bool operator==(const QvTiXmlString& other) const;
  void swap(QvTiXmlString& other);

 private:
  void Release();

  char* m_str = nullptr;
  uint64_t m_size = 0;
  uint64_t m_capacity = 0;
};

}  // namespace QvTiXml
