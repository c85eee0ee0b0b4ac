// The XMP values the catalog reads from the corpus's PDF files, compared
// with an XML reading (xmllint's XPath) of the /Metadata stream that qpdf
// decodes. Files without /Metadata are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLCatalog.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Objects/PdfCorpusUtil.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;
using pdfcorpus::PasswordOf;
using pdfqpdf::ReadFile;
using pdfqpdf::RunProgram;

namespace {

std::string Narrow(const wchar_t* w) {
  if (w == nullptr) return "";
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

class XmpCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(corpus_)) GTEST_SKIP() << "no corpus";
    if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
    if (RunProgram({"xmllint", "--version"}, "") != 0) GTEST_SKIP() << "xmllint is not installed";
    work_ = fs::temp_directory_path() / ("pdfxmp-" + std::to_string(::getpid()));
    fs::create_directories(work_);
    QVP_Initialize(nullptr);
  }
  void TearDown() override {
    if (!work_.empty()) {
      fs::remove_all(work_);
      QVP_Destroy();
    }
  }
  std::string Run(const std::vector<std::string>& args) {
    const fs::path out = work_ / "out.txt";
    if (RunProgram(args, out.string()) != 0) return "";
    return ReadFile(out);
  }
  // The number after `key` in qpdf's text of an object ("/Root 12 0 R").
  int ReferenceIn(const std::string& object, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(object, m, std::regex(key + R"(\s+(\d+)\s+\d+\s+R)"))) return -1;
    return std::atoi(m[1].str().c_str());
  }
  // What an XML reader finds for a qualified name: the first element or
  // attribute of that name in document order; an element's text only when
  // it holds no elements. Empty for none or blank.
  std::string XmlValue(const fs::path& xml, const std::string& name) {
    const std::string first = "(//*[name()='" + name + "'] | //@*[name()='" + name + "'])[1]";
    std::string children = Run({"xmllint", "--xpath", "count(" + first + "/*)", xml.string()});
    if (std::atoi(children.c_str()) != 0) return "";
    std::string value = Run({"xmllint", "--xpath", "string(" + first + ")", xml.string()});
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (value.find_first_not_of(" \t\r\n") == std::string::npos) return "";
    return value;
  }
  fs::path corpus_, work_;
};

TEST_F(XmpCorpus, ValuesEqualAnXmlReadingOfQpdfsMetadata) {
  struct Key {
    const char* name;
    wchar_t* QVP_DOCINFO::*field;
  };
  const Key keys[] = {
      {"pdf:Title", &QVP_DOCINFO::Title},          {"pdf:Creator", &QVP_DOCINFO::Author},
      {"pdf:Description", &QVP_DOCINFO::Subject},  {"pdf:Keywords", &QVP_DOCINFO::Keywords},
      {"pdf:CreatorTool", &QVP_DOCINFO::Creator},  {"pdf:Producer", &QVP_DOCINFO::Producer},
      {"pdf:CreateDate", &QVP_DOCINFO::CreationDate}, {"pdf:ModifyDate", &QVP_DOCINFO::ModDate},
  };
  const std::vector<fs::path> files = pdfcorpus::PdfFiles(corpus_);
  int withMetadata = 0, values = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    const std::string password = PasswordOf(stem);
    const std::string pass = "--password=" + password;
    const int root = ReferenceIn(Run({"qpdf", pass, "--show-object=trailer", file.string()}), "/Root");
    if (root < 0) continue;  // qpdf refuses it
    const int meta = ReferenceIn(
        Run({"qpdf", pass, "--show-object=" + std::to_string(root), file.string()}), "/Metadata");
    if (meta < 0) continue;
    const fs::path xml = work_ / "metadata.xml";
    ASSERT_EQ(RunProgram({"qpdf", pass, "--show-object=" + std::to_string(meta),
                          "--filtered-stream-data", file.string()},
                         xml.string()),
              0);
    ++withMetadata;

    std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
    IQVPDoc* doc = nullptr;
    QVP_OpenDoc(&doc);
    const int32_t rc =
        password.empty()
            ? doc->Open(stream.get())
            : doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                    static_cast<int32_t>(password.size()));
    ASSERT_EQ(rc, 0);
    QVP_DOCINFO* x = nullptr;
    ASSERT_TRUE(static_cast<DLDoc*>(doc)->GetCatalog()->ReadXmpInfo(&x));
    for (const Key& key : keys) {
      const std::string expected = XmlValue(xml, key.name);
      EXPECT_EQ(Narrow(x->*key.field), expected) << key.name;
      if (x->*key.field == nullptr) {
        EXPECT_TRUE(expected.empty()) << key.name;
      }
      if (!expected.empty()) ++values;
    }
    for (const Key& key : keys) std::free(x->*key.field);
    std::free(x);
    QVP_CloseDoc(&doc);
  }
  std::printf("%d files with /Metadata, %d values compared\n", withMetadata, values);
  EXPECT_GT(withMetadata, 0);
}

}  // namespace
