// For the catalog's tests: a corpus book opened through the reader's data
// source with its reading data, laid out and paginated on demand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace chapters_test {

namespace fs = std::filesystem;

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kCjkSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

inline std::string Corpus(const std::string& name) { return std::string(SORVEL_CORPUS_DIR) + "/" + name; }

// Runs the main loop until the test holds or 60 s of wall time passed (the
// paginator and the page-number count run on real threads).
inline bool RunUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    RunLoop::main().runUntilIdle();
    std::this_thread::yield();
  }
  return true;
}

class BookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {kSerif, kCjkSerif})
      if (!fs::exists(f)) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-cjk are needed";
    root_ = fs::temp_directory_path() / ("chapters_test_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
    fs::create_directories(root_);
    saved_ = Sandbox::root();
    Sandbox::setRoot(root_.string());
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(1);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, nsstr(kCjkSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
    for (int32_t charset : {128, 130, 134, 136})
      DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    if (source_) source_->closeBook();
    source_ = nullptr;
    data_ = nullptr;
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    QVEBridgeServices::install({});
    if (!saved_.empty()) Sandbox::setRoot(saved_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Opens a corpus book (false when it is absent); format 3 is EPUB.
  bool Open(const std::string& name, int32_t format = 3) {
    const std::string book = Corpus(name);
    if (!fs::exists(book)) return false;
    auto wrapper = DocKernelAdapter::openBook_andWorkingDir(nsstr(book), nullptr);
    EXPECT_NE(wrapper, nullptr);
    if (!wrapper) return false;
    EXPECT_TRUE(wrapper->prepareParseContent());
    source_ = ReadingViewDataSource::new_();
    source_->adoptBook_bookID_format(wrapper, "book"_ns, format);
    data_ = ReadingDataModel::alloc()->initWithPath(nsstr((root_ / "ReadingData.xml").string()));
    data_->loadDataWithDocument_bookID_isSorvelBook(wrapper, "book"_ns, false);
    source_->setDataModel(data_);
    return true;
  }
  // Lays the book out at the iPhone 6 Plus page and waits for its pages.
  void Paginate() {
    source_->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
    source_->pageBreaker()->waitUntilIdle();
    RunLoop::main().runUntilIdle();
  }

  fs::path root_;
  std::string saved_;
  bool started_ = false;
  Ref<ReadingViewDataSource> source_;
  Ref<ReadingDataModel> data_;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace chapters_test
