// The library's whole-process peer of `cp` in library_bench: imports the
// books into a fresh library on a fresh device folder, each copied into
// Documents and recorded in the book database. With --engine-ids each gets
// the local id the engine computes from its bytes; without, a temporary id.
//
// Usage: library_import [--engine-ids] DEVICE_FOLDER BOOK...
// Without books it makes the device folder's empty library.
#include <cstdio>
#include <string>

#include "Classes/Library/Header/BookManager.h"
#include "Engine/Codecs/Crypto/Header/LocalBookId.h"

namespace {

class EngineIdProbe : public NSObject, public BookFileProbe {
  NS_CLASS(EngineIdProbe, NSObject)
 public:
  Ref<NSString> localBookIDForFile(const Ref<NSString>& path) override {
    std::u32string p = path->ucs4();
    std::wstring w(p.begin(), p.end());
    char out[33] = {};
    if (CalcLocalBookIDFromPath(w.c_str(), out) != 0) return nullptr;
    return nsstr(std::string(out, 32));
  }
  Ref<NSDictionary> metadataForFile(const Ref<NSString>&, NSInteger) override { return nullptr; }
  Ref<UIImage> coverImageForFile(const Ref<NSString>&, NSInteger) override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool engineIDs = argc > 1 && std::string(argv[1]) == "--engine-ids";
  if (engineIDs) ++first;
  if (argc - first < 1) {
    std::fprintf(stderr, "usage: library_import [--engine-ids] DEVICE_FOLDER BOOK...\n");
    return 2;
  }
  Sandbox::setRoot(argv[first]);
  if (engineIDs) BookManager::setBookFileProbe(EngineIdProbe::new_());
  auto library = BookManager::new_();
  int imported = 0, books = argc - first - 1;
  for (int i = first + 1; i < argc; ++i) {
    auto url = NSURL::fileURLWithPath(nsstr(argv[i]));
    if (library->importExternalFile_excludeFromBackup(url, false)) ++imported;
  }
  std::printf("imported %d of %d\n", imported, books);
  return imported == books ? 0 : 1;
}
