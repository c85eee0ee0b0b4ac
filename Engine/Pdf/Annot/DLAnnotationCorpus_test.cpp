// Every annotation of the corpus's PDF files compared with the dictionaries
// qpdf shows: subtype, rectangle, texts, flags, colour, opacity, quads, and
// the link found at each link rectangle's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Objects/PdfQpdfUtil.h"

namespace fs = std::filesystem;
using namespace pdfqpdf;

namespace {

std::string Narrow(const wchar_t* w) {
  if (w == nullptr) return "";
  UnicodeString u(w);
  const char* s = u.GetUtf8();
  return s != nullptr ? s : "";
}

const char* const kSubtypes[] = {"/Text",      "/Popup",     "/Link",   "/FreeText",
                                 "/Highlight", "/Underline", "/Squiggly", "/StrikeOut",
                                 "/Caret",     "/Stamp",     "/Ink",    "/Line",
                                 "/FileAttachment", "/Sound", "/Movie", "/Screen",
                                 "/Watermark", "/Polygon",   "/PolyLine", "/Square",
                                 "/Circle"};

uint32_t CodeOf(const std::string& name) {
  for (uint32_t i = 0; i < std::size(kSubtypes); ++i)
    if (name == kSubtypes[i]) return i + 1;
  return 0;
}

const json* Deref(const json& objects, const json& v) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.size() > 2 && s.compare(s.size() - 2, 2, " R") == 0) {
      auto it = objects.find("obj:" + s);
      if (it == objects.end()) return nullptr;
      const json& o = (*it);
      if (o.contains("value")) return &o["value"];
      if (o.contains("stream")) return &o["stream"]["dict"];
      return nullptr;
    }
  }
  return &v;
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

TEST(PdfAnnotationCorpus, AnnotationsEqualQpdf) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "pdf";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  if (RunProgram({"qpdf", "--version"}, "") != 0) GTEST_SKIP() << "qpdf is not installed";
  fs::path work = fs::temp_directory_path() / ("pdfannot-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  QVP_Initialize(nullptr);
  int annotations = 0, links = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    fs::path out = work / "out.json";
    if (RunProgram({"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", file.string()},
                   out.string()) != 0)
      continue;  // encrypted or refused
    json j = json::parse(ReadFile(out), nullptr, false);
    if (j.is_discarded()) continue;
    const json& objects = j["qpdf"][1];
    std::unique_ptr<IQvStream> stream(CreateFileStream(file.c_str()));
    IQVPDoc* doc = nullptr;
    QVP_OpenDoc(&doc);
    if (doc->Open(stream.get()) != 0) {
      QVP_CloseDoc(&doc);
      continue;
    }
    for (size_t p = 0; p < j["pages"].size(); ++p) {
      const json* page = Deref(objects, j["pages"][p]["object"]);
      if (page == nullptr || !page->contains("/Annots")) continue;
      const json* arr = Deref(objects, (*page)["/Annots"]);
      if (arr == nullptr || !arr->is_array()) continue;
      std::vector<const json*> dicts;
      for (const json& e : *arr) {
        const json* d = Deref(objects, e);
        if (d == nullptr || !d->is_object() || !d->contains("/Subtype")) continue;
        const json& st = (*d)["/Subtype"];
        if (!st.is_string() || st.get<std::string>().rfind('/', 0) != 0) continue;
        dicts.push_back(d);
      }
      auto* dlpage = static_cast<DLPage*>(doc->GetPage(static_cast<int32_t>(p) + 1));
      ASSERT_NE(dlpage, nullptr);
      DLAnnotList* list = dlpage->GetAnnotList();
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->GetCount(), dicts.size());
      for (size_t i = 0; i < dicts.size(); ++i) {
        const json& d = *dicts[i];
        DLAnnotation* a = list->At(static_cast<uint32_t>(i));
        SCOPED_TRACE(d.dump().substr(0, 200));
        ++annotations;
        EXPECT_EQ(a->GetSubtype(), CodeOf(d["/Subtype"]));
        QVP_ANNOT_RECT r;
        a->GetRect(&r);
        if (d.contains("/Rect") && d["/Rect"].size() == 4) {
          EXPECT_TRUE(Near(r.left, d["/Rect"][0].get<double>()));
          EXPECT_TRUE(Near(r.bottom, d["/Rect"][1].get<double>()));
          EXPECT_TRUE(Near(r.right, d["/Rect"][2].get<double>()));
          EXPECT_TRUE(Near(r.top, d["/Rect"][3].get<double>()));
        }
        auto text = [&](const char* key, const wchar_t* ours) {
          if (!d.contains(key) || !d[key].is_string()) return;
          std::string v = d[key];
          if (v.rfind("u:", 0) == 0 && v.size() > 2) {
            EXPECT_EQ(Narrow(ours), v.substr(2)) << key;
          }
        };
        text("/Contents", a->GetContents());
        if (auto* m = dynamic_cast<IQVPMarkupAnnot*>(a)) {
          text("/T", m->GetTitle());
          double ca = d.contains("/CA") && d["/CA"].is_number() ? d["/CA"].get<double>() : 1.0;
          EXPECT_TRUE(Near(m->GetOpacity(), ca));
        }
        int64_t flags = d.contains("/F") && d["/F"].is_number_integer() ? d["/F"].get<int64_t>() : 0;
        EXPECT_EQ(a->GetFlags(), flags);
        const double* c = nullptr;
        uint32_t cn = a->GetColor(&c);
        if (d.contains("/C") && d["/C"].is_array()) {
          const json& jc = d["/C"];
          if (jc.size() == 1 || jc.size() == 3 || jc.size() == 4) {
            ASSERT_EQ(cn, jc.size());
            for (uint32_t k = 0; k < cn; ++k)
              EXPECT_TRUE(Near(c[k], std::clamp(jc[k].get<double>(), 0.0, 1.0)));
          }
        } else {
          EXPECT_EQ(cn, 0u);
        }
        const double* q = nullptr;
        uint32_t qn = 0;
        if (auto* tm = dynamic_cast<IQVPTextMarkupAnnot*>(a)) qn = tm->GetQuadPoints(&q);
        if (auto* l = dynamic_cast<IQVPLinkAnnot*>(a)) qn = l->GetQuadPoints(&q);
        if (qn > 0) {
          const json& jq = d["/QuadPoints"];
          ASSERT_EQ(jq.size(), 8u * qn);
          for (uint32_t k = 0; k < 8 * qn; ++k) EXPECT_TRUE(Near(q[k], jq[k].get<double>()));
        }
      }
      // A tap at each link's centre finds the first link there, in list order.
      for (size_t i = 0; i < dicts.size(); ++i) {
        if (list->At(static_cast<uint32_t>(i))->GetSubtype() != QVP_ANNOT_LINK) continue;
        QVP_ANNOT_RECT r;
        list->At(static_cast<uint32_t>(i))->GetRect(&r);
        double x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        size_t first = i;
        for (size_t k = 0; k < dicts.size(); ++k) {
          const json& d = *dicts[k];
          if (d["/Subtype"] != "/Link" || !d.contains("/Rect")) continue;
          double l = d["/Rect"][0], b = d["/Rect"][1], rr = d["/Rect"][2], t = d["/Rect"][3];
          if (std::min(l, rr) <= x && x <= std::max(l, rr) && std::min(b, t) <= y &&
              y <= std::max(b, t)) {
            first = k;
            break;
          }
        }
        QVP_ANNOT_RECT hit;
        ASSERT_EQ(list->HitTest(x, y, QVP_ANNOT_LINK, &hit), static_cast<int32_t>(first));
        ++links;
        const json& d = *dicts[first];
        auto* link = static_cast<DLLinkAnnotation*>(list->At(static_cast<uint32_t>(first)));
        DLAction* action = link->GetAction();
        const json* dest = nullptr;
        if (d.contains("/Dest")) {
          dest = Deref(objects, d["/Dest"]);
        } else if (d.contains("/A")) {
          const json* act = Deref(objects, d["/A"]);
          if (act != nullptr && act->is_object() && act->contains("/URI")) {
            ASSERT_NE(action, nullptr);
            ASSERT_EQ(action->GetType(), DL_ACTION_URI);
            auto info = std::make_unique<QVP_URI_INFO>();
            ASSERT_EQ(action->GetInfo(info.get()), 1);
            std::string uri = (*act)["/URI"];
            if (uri.rfind("u:", 0) == 0) {
              EXPECT_EQ(Narrow(info->uri), uri.substr(2));
            }
          } else if (act != nullptr && act->is_object() && act->contains("/D")) {
            dest = Deref(objects, (*act)["/D"]);
          }
        }
        if (dest != nullptr && dest->is_array() && !dest->empty() && (*dest)[0].is_string()) {
          ASSERT_NE(action, nullptr);
          ASSERT_EQ(action->GetType(), DL_ACTION_GOTO);
          DLDestination* target = action->GetDestination();
          ASSERT_NE(target, nullptr);
          std::string ref = (*dest)[0];
          EXPECT_EQ(std::to_string(target->page) + " " + std::to_string(target->generation) + " R",
                    ref);
        }
      }
    }
    QVP_CloseDoc(&doc);
  }
  fs::remove_all(work);
  QVP_Destroy();
  EXPECT_GT(annotations, 0);
  std::printf("%d annotations, %d link hits\n", annotations, links);
}

}  // namespace
