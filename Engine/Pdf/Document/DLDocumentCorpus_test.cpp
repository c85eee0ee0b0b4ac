// The corpus's PDF files opened as documents, compared with qpdf and
// pdfinfo: page counts, page objects, boxes, rotation, /Info strings and
// the password answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;
using namespace pdfqpdf;

namespace {

struct Passwords {
  std::string user, owner;
};

Passwords PasswordsOf(const std::string& stem) {
  if (stem == "qpdf-c-r2") return {"user1", "owner1"};
  if (stem == "qpdf-c-r3" || stem == "qpdf-c-r4") return {"user2", "owner2"};
  if (stem == "qpdf-c-r5-in") return {"user3", "owner3"};
  if (stem == "qpdf-c-r6-in") return {"user4", "owner4"};
  Passwords p;
  if (stem.find("U=view") != std::string::npos) p.user = "view";
  if (stem.find("O=master") != std::string::npos) p.owner = "master";
  if (stem.find("O=view") != std::string::npos) p.owner = "view";
  return p;
}

std::string Narrow(const wchar_t* w) {
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

class PdfDocumentCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = fs::path(SORVEL_CORPUS) / "pdf";
    if (!fs::is_directory(corpus_)) GTEST_SKIP() << "no corpus";
    if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
    if (RunProgram({"pdfinfo", "-v"}, "") != 0) GTEST_SKIP() << "pdfinfo is not installed";
    work_ = fs::temp_directory_path() / ("pdfdoc-" + std::to_string(::getpid()));
    fs::create_directories(work_);
    for (const auto& e : fs::directory_iterator(corpus_))
      if (e.path().extension() == ".pdf") files_.push_back(e.path());
    std::sort(files_.begin(), files_.end());
    QVP_Initialize(nullptr);
  }
  void TearDown() override {
    if (!work_.empty()) {
      fs::remove_all(work_);
      QVP_Destroy();
    }
  }
  std::string Run(std::vector<std::string> args) {
    fs::path out = work_ / "out.txt";
    if (RunProgram(args, out.string()) != 0) return "";
    return ReadFile(out);
  }
  fs::path corpus_, work_;
  std::vector<fs::path> files_;
};

struct Opened {
  std::unique_ptr<IQvStream> stream;
  IQVPDoc* doc = nullptr;
  int32_t rc = -1;
  Opened(const fs::path& file, const std::string& password, bool give) {
    stream.reset(CreateFileStream(file.c_str()));
    QVP_OpenDoc(&doc);
    rc = give ? doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(password.data()),
                                      static_cast<int32_t>(password.size()))
              : doc->Open(stream.get());
  }
  ~Opened() { QVP_CloseDoc(&doc); }
  DLDoc* Doc() { return static_cast<DLDoc*>(doc); }
};

bool Near(double a, double b) { return std::fabs(a - b) < 0.011; }

TEST_F(PdfDocumentCorpus, PagesBoxesAndInfoEqualQpdfAndPdfinfo) {
  int files = 0, pages = 0;
  for (const fs::path& file : files_) {
    std::string stem = file.stem().string();
    SCOPED_TRACE(stem);
    Passwords pw = PasswordsOf(stem);
    std::vector<std::string> pass;
    if (!pw.user.empty()) pass.push_back("--password=" + pw.user);
    std::vector<std::string> npages = {"qpdf"};
    npages.insert(npages.end(), pass.begin(), pass.end());
    npages.insert(npages.end(), {"--show-npages", file.string()});
    std::string count = Run(npages);
    if (count.empty()) continue;  // qpdf refuses it (encrypted-attachment.pdf)
    Opened doc(file, pw.user, !pw.user.empty());
    ASSERT_EQ(doc.rc, 0);
    int32_t n = doc.doc->GetPageCount();
    ASSERT_EQ(n, std::atoi(count.c_str()));
    ++files;

    std::vector<std::string> pj = {"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf"};
    pj.insert(pj.end(), pass.begin(), pass.end());
    pj.push_back(file.string());
    json j = json::parse(Run(pj), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["pages"].size(), static_cast<size_t>(n));

    std::vector<std::string> pi = {"pdfinfo", "-box", "-f", "1", "-l", std::to_string(n)};
    if (!pw.user.empty()) pi.insert(pi.end(), {"-upw", pw.user});
    pi.push_back(file.string());
    std::istringstream info(Run(pi));
    std::vector<int> rot(static_cast<size_t>(n) + 1, -1);
    std::vector<std::vector<double>> media(static_cast<size_t>(n) + 1), crop(static_cast<size_t>(n) + 1);
    for (std::string line; std::getline(info, line);) {
      int page = 0;
      char what[32] = {};
      double a = 0, b = 0, c = 0, d = 0;
      if (std::sscanf(line.c_str(), "Page %d %31[A-Za-z]: %lf %lf %lf %lf", &page, what, &a, &b, &c, &d) == 6 &&
          page >= 1 && page <= n) {
        if (std::string(what) == "MediaBox") media[page] = {a, b, c, d};
        if (std::string(what) == "CropBox") crop[page] = {a, b, c, d};
      } else if (std::sscanf(line.c_str(), "Page %d rot: %lf", &page, &a) == 2 && page >= 1 && page <= n) {
        rot[page] = static_cast<int>(a);
      }
    }
    for (int32_t i = 1; i <= n; ++i) {
      SCOPED_TRACE(i);
      auto* page = static_cast<DLPage*>(doc.doc->GetPage(i));
      ASSERT_NE(page, nullptr);
      std::string object = j["pages"][static_cast<size_t>(i - 1)]["object"];
      EXPECT_EQ(std::to_string(page->GetObjectId().number) + " " +
                    std::to_string(page->GetObjectId().generation) + " R",
                object);
      const DLPageAttributes* a = page->GetAttributes();
      ASSERT_EQ(media[i].size(), 4u);
      EXPECT_TRUE(Near(a->mediaBox.x0, media[i][0]) && Near(a->mediaBox.y1, media[i][1]) &&
                  Near(a->mediaBox.x1, media[i][2]) && Near(a->mediaBox.y0, media[i][3]));
      // pdfinfo shows the crop box clipped to the media box.
      QV_BOX c = a->hasCropBox ? a->cropBox : a->mediaBox;
      double cx0 = std::max(c.x0, a->mediaBox.x0), cy0 = std::max(c.y1, a->mediaBox.y1);
      double cx1 = std::min(c.x1, a->mediaBox.x1), cy1 = std::min(c.y0, a->mediaBox.y0);
      EXPECT_TRUE(Near(cx0, crop[i][0]) && Near(cy0, crop[i][1]) && Near(cx1, crop[i][2]) &&
                  Near(cy1, crop[i][3]));
      EXPECT_EQ(a->rotation, rot[i]);
      ++pages;
    }

    // /Info strings as qpdf decodes them.
    const json& objects = j["qpdf"][1];
    const json& trailer = objects["trailer"]["value"];
    QVP_DOCINFO* record = nullptr;
    bool has = doc.Doc()->GetParser()->GetDocInfo(&record) == 1;
    if (trailer.contains("/Info") && trailer["/Info"].is_string()) {
      std::string key = "obj:" + trailer["/Info"].get<std::string>();
      if (objects.contains(key) && objects[key]["value"].is_object()) {
        EXPECT_TRUE(has);
        if (!has) continue;
        const json& dict = objects[key]["value"];
        const char* keys[8] = {"/Title",   "/Author",   "/Subject",      "/Keywords",
                               "/Creator", "/Producer", "/CreationDate", "/ModDate"};
        const wchar_t* values[8] = {record->Title,   record->Author,   record->Subject,
                                    record->Keywords, record->Creator, record->Producer,
                                    record->CreationDate, record->ModDate};
        for (int k = 0; k < 8; ++k) {
          if (!dict.contains(keys[k]) || !dict[keys[k]].is_string()) continue;
          std::string v = dict[keys[k]];
          if (v.rfind("u:", 0) != 0) continue;
          // An empty string reads as no value.
          if (v == "u:" && values[k] == nullptr) continue;
          EXPECT_NE(values[k], nullptr) << keys[k];
          if (values[k] != nullptr) {
            EXPECT_EQ(Narrow(values[k]), v.substr(2)) << keys[k];
          }
        }
      }
    }
    if (record != nullptr) {
      for (wchar_t* s : {record->Title, record->Author, record->Subject, record->Keywords,
                         record->Creator, record->Producer, record->CreationDate, record->ModDate})
        std::free(s);
      std::free(record);
    }
  }
  EXPECT_GT(files, 0);
  std::printf("%d files, %d pages compared\n", files, pages);
}

TEST_F(PdfDocumentCorpus, PasswordAnswers) {
  int files = 0;
  for (const fs::path& file : files_) {
    std::string stem = file.stem().string();
    Passwords pw = PasswordsOf(stem);
    if (pw.user.empty() && pw.owner.empty() && stem != "encrypted-attachment") continue;
    SCOPED_TRACE(stem);
    ++files;
    bool needsUser = !pw.user.empty();
    EXPECT_EQ(Opened(file, "", false).rc, needsUser || stem == "encrypted-attachment" ? 1012 : 0);
    if (stem == "encrypted-attachment") continue;
    EXPECT_EQ(Opened(file, "not-the-password", true).rc, needsUser ? 1013 : 0);
    if (needsUser) {
      // A password of no bytes is no password; a negative length a wrong one.
      std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
      IQVPDoc* doc = nullptr;
      QVP_OpenDoc(&doc);
      const uint8_t bytes[] = "x";
      EXPECT_EQ(doc->OpenWithPassword(stream.get(), bytes, 0), 1012);
      EXPECT_EQ(doc->OpenWithPassword(stream.get(), bytes, -1), 1013);
      EXPECT_EQ(doc->OpenWithPassword(stream.get(), reinterpret_cast<const uint8_t*>(pw.user.data()),
                                      static_cast<int32_t>(pw.user.size())),
                0);  // a later attempt on the same document
      EXPECT_GT(doc->GetPageCount(), 0);
      QVP_CloseDoc(&doc);
    }
    if (needsUser) {
      Opened user(file, pw.user, true);
      EXPECT_EQ(user.rc, 0);
      EXPECT_FALSE(user.Doc()->GetEncryptInfo().owner && pw.user != pw.owner);
    }
    if (!pw.owner.empty()) {
      Opened owner(file, pw.owner, true);
      EXPECT_EQ(owner.rc, 0);
      // The empty user password is tried first: without a user password
      // every password opens as user.
      EXPECT_EQ(owner.Doc()->GetEncryptInfo().owner, needsUser && pw.owner != pw.user);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
