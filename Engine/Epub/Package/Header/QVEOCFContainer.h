#pragma once
// META-INF/container.xml: names the package document.
#include <cstdint>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

class QVEOCFContainer {
 public:
  // Container documents larger than this are refused.
  static constexpr int64_t kMaxContainerBytes = 1 << 20;

  explicit QVEOCFContainer(IQvArchive* archive) : archive_(archive) {}
  virtual ~QVEOCFContainer() = default;
  QVEOCFContainer(const QVEOCFContainer&) = delete;
  QVEOCFContainer& operator=(const QVEOCFContainer&) = delete;

  // 4 without archive, else Parse.
  int32_t Open();
  // 2013 unreadable, 2014 not XML, 2015 no "container" root, 1 without
  // rootfiles/rootfile or when the package rootfile has no full-path.
  int32_t Parse();
  // 4 when no package rootfile was found, 5 for a null destination.
  int32_t GetRootFilePath(UnicodeString* out) const;

 private:
  IQvArchive* archive_;  // not owned
  UnicodeString rootPath_;
};
