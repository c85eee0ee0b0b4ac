#include "Service/Core/Header/SerialRoutes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <vector>

#include "Platform/Data/Header/LibZipArchive.h"
#include "Service/Core/Header/CurrencyRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace SerialRoutes {
namespace {

struct Serial {
  std::string detail;
  int64_t updated = 0;
  std::map<std::string, std::string> chapters;
  std::map<std::string, std::string> linkAnswers;
  std::map<std::string, std::string> previews;
  std::string cover, coverType;  // the cover picture's bytes, when it has one
};
struct State {
  std::mutex mutex;
  std::map<std::string, Serial> serials;
  int64_t time = 0;
};

std::mutex gMutex;
std::map<const ServiceCore*, std::shared_ptr<State>> gStates;

std::shared_ptr<State> stateOf(const ServiceCore& service) {
  std::lock_guard lock(gMutex);
  auto& s = gStates[&service];
  if (!s) s = std::make_shared<State>();
  return s;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, ',');) out.push_back(part);
  return out;
}

bool plainID(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

void install(ServiceCore& service) {
  auto state = std::make_shared<State>();
  {
    std::lock_guard lock(gMutex);
    gStates[&service] = state;
  }
  ServiceCore* core = &service;
  service.route(
      "GET", "/store/v0/fiction/detail/([^/]+)",
      [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        out.contentType = "application/json; charset=utf-8";
        std::lock_guard lock(state->mutex);
        auto it = r.matches.empty() ? state->serials.end() : state->serials.find(r.matches[0]);
        out.body = it == state->serials.end() ? "{\"msg\":\"no such serial\",\"result\":1}"
                                              : it->second.detail;
      });
  service.route(
      "POST", "/store/v0/fiction/link",
      [state, core](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        out.contentType = "application/json; charset=utf-8";
        const std::string fiction = r.param("fiction_id"), chapter = r.param("chapter_id");
        {
          std::lock_guard lock(state->mutex);
          auto it = state->serials.find(fiction);
          if (it != state->serials.end()) {
            auto set = it->second.linkAnswers.find(chapter);
            if (set != it->second.linkAnswers.end()) {
              out.body = set->second;
              return;
            }
          }
          if (!plainID(fiction) || !plainID(chapter) || it == state->serials.end() ||
              !it->second.chapters.count(chapter)) {
            out.body = "{\"msg\":\"no such chapter\",\"result\":1}";
            return;
          }
        }
        // The detail's reader takes the lock itself.
        if (!CurrencyRoutes::mayHaveChapter(*core, r, fiction, chapter))
          return route_guard::Refuse(out, 403, 1, "not bought");
        out.body = "{\"result\":0,\"url\":" +
                   jsonText(core->baseURL() + "/store/v0/fiction/file/" + fiction + "/" + chapter) +
                   "}";
      });
  service.route("GET", "/store/v0/fiction/file/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)",
                [state, core](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  if (r.matches.size() < 2) return;
                  {
                    std::lock_guard lock(state->mutex);
                    auto it = state->serials.find(r.matches[0]);
                    if (it == state->serials.end() || !it->second.chapters.count(r.matches[1])) {
                      out.status = 404;
                      out.body = "no such chapter";
                      return;
                    }
                  }
                  if (!CurrencyRoutes::mayHaveChapter(*core, r, r.matches[0], r.matches[1]))
                    return route_guard::Refuse(out, 403, 1, "not bought");
                  std::lock_guard lock(state->mutex);
                  out.contentType = "application/octet-stream";
                  out.body = state->serials[r.matches[0]].chapters[r.matches[1]];
                });
  service.route("GET", "/store/v0/fiction/cover/([A-Za-z0-9_-]+)![sm]",
                [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  std::lock_guard lock(state->mutex);
                  auto it =
                      r.matches.empty() ? state->serials.end() : state->serials.find(r.matches[0]);
                  if (it == state->serials.end() || it->second.cover.empty()) {
                    out.status = 404;
                    out.body = "no such cover";
                    return;
                  }
                  out.contentType = it->second.coverType;
                  out.body = it->second.cover;
                });
  service.route("GET", "/store/v0/fiction/preview",
                [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                  out.contentType = "application/json; charset=utf-8";
                  const std::string fiction = r.param("fiction_id"),
                                    chapter = r.param("chapter_id");
                  std::lock_guard lock(state->mutex);
                  auto it = state->serials.find(fiction);
                  auto p = it == state->serials.end() ? decltype(it->second.previews.end()){}
                                                      : it->second.previews.find(chapter);
                  if (it == state->serials.end() || p == it->second.previews.end()) {
                    out.body = "{\"data\":[],\"msg\":\"no such chapter\",\"result\":1}";
                    return;
                  }
                  out.body = "{\"data\":[{\"chapter_id\":" + jsonText(chapter) +
                             ",\"preview\":" + jsonText(p->second) + "}],\"result\":0}";
                });
  service.route(
      "POST", "/store/v0/fiction/check_update",
      [state](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        out.contentType = "application/json; charset=utf-8";
        const auto ids = split(r.param("id")), times = split(r.param("t"));
        if (ids.size() != times.size()) {
          out.body = "{\"msg\":\"id and t differ\",\"result\":1}";
          return;
        }
        std::lock_guard lock(state->mutex);
        std::string items;
        for (size_t i = 0; i < ids.size(); ++i) {
          auto it = state->serials.find(ids[i]);
          if (it == state->serials.end() ||
              static_cast<double>(it->second.updated) <= std::atof(times[i].c_str()))
            continue;
          items += (items.empty() ? "" : ",") + ids[i];
        }
        const int64_t now = state->time ? state->time : static_cast<int64_t>(std::time(nullptr));
        out.body = "{\"items\":[" + items + "],\"result\":0,\"time\":" + std::to_string(now) + "}";
      });
}

void setDetail(ServiceCore& service, const std::string& fictionID, const std::string& answer,
               int64_t updated) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].detail = answer;
  state->serials[fictionID].updated = updated;
}

std::string detail(ServiceCore& service, const std::string& fictionID) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  auto it = state->serials.find(fictionID);
  return it == state->serials.end() ? std::string() : it->second.detail;
}

std::vector<std::string> serialIDs(ServiceCore& service) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  std::vector<std::string> ids;
  for (const auto& [fictionID, serial] : state->serials)
    if (!serial.detail.empty()) ids.push_back(fictionID);
  return ids;
}

void setChapterFile(ServiceCore& service, const std::string& fictionID,
                    const std::string& chapterID, const std::string& bytes) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].chapters[chapterID] = bytes;
}

void setChapterLinkAnswer(ServiceCore& service, const std::string& fictionID,
                          const std::string& chapterID, const std::string& answer) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].linkAnswers[chapterID] = answer;
}

void setPreview(ServiceCore& service, const std::string& fictionID, const std::string& chapterID,
                const std::string& text) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->serials[fictionID].previews[chapterID] = text;
}

void setTime(ServiceCore& service, int64_t secondsSince1970) {
  auto state = stateOf(service);
  std::lock_guard lock(state->mutex);
  state->time = secondsSince1970;
}

}  // namespace SerialRoutes

// ------------------------------------------------------------ made serials

namespace SerialRoutes {
namespace {

void put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

struct Made {
  std::string title, special, authors, cover;
  int64_t price = 15, end = 0, updated = 1;
  std::vector<std::string> titles;
};
std::mutex gMadeMutex;
std::map<std::pair<const ServiceCore*, int64_t>, Made> gMade;

void publish(ServiceCore& service, int64_t serialID, const Made& m) {
  std::string toc;
  for (size_t i = 0; i < m.titles.size(); ++i) {
    const int64_t chapter = serialID * 1000 + static_cast<int64_t>(i) + 1;
    const int64_t price = i == 0 ? 0 : m.price;
    toc += std::string(i ? "," : "") + "{\"chapter_id\":\"" + std::to_string(chapter) +
           "\",\"title\":" + jsonText(m.titles[i]) + ",\"price\":" + std::to_string(price) +
           ",\"old_price\":" + std::to_string(price) + (i == 0 ? ",\"free\":true" : "") + "}";
  }
  const std::string detail =
      "{\"result\":0,\"related\":[],\"item\":{\"title\":" + jsonText(m.title) +
      ",\"authors\":" + jsonText(m.authors) + ",\"cover\":" + jsonText(m.cover) +
      ",\"finish\":false,\"price\":100,\"allow_discount\":true,"
      "\"discount\":{\"end\":" +
      std::to_string(m.end) + ",\"strategy\":[[10,5],[30,10],[20,20]]}," +
      (m.special.empty() ? "" : "\"special\":" + m.special + ",") +
      "\"updated\":" + std::to_string(m.updated) +
      ",\"chapter_count\":" + std::to_string(m.titles.size()) + ",\"toc\":[" + toc + "]}}";
  setDetail(service, std::to_string(serialID), detail, m.updated);
}

std::string generated(int64_t chapter) {
  return "<html><body><h1>Chapter " + std::to_string(chapter) + "</h1><p>Words of chapter " +
         std::to_string(chapter) + ".</p></body></html>";
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The spine's documents of an EPUB in reading order whose names hold the
// given text, at most count of them.
// A chapter's title: the text of its first heading, markup inside it left
// out, else the fallback.
std::string headingOf(const std::string& xhtml, const std::string& fallback) {
  static const std::regex heading(R"(<h([12])\b[^>]*>([\s\S]*?)</h\1>)"), tag(R"(<[^>]*>)"),
      space(R"(\s+)");
  std::smatch t;
  if (!std::regex_search(xhtml, t, heading)) return fallback;
  std::string text = std::regex_replace(std::regex_replace(t[2].str(), tag, ""), space, " ");
  const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  return a == std::string::npos ? fallback : text.substr(a, b - a + 1);
}

std::vector<Chapter> epubChapters(const std::string& path, const std::string& holding,
                                  size_t count) {
  std::vector<Chapter> out;
  auto zip = LibZipArchive::new_();
  if (!zip->UnzipOpenFile(NSString::fromUTF8(path))) return out;
  auto entry = [&](const std::string& name) -> std::string {
    if (!zip->locateFileInZip(NSString::fromUTF8(name)) || !zip->openCurrentFileInZip(nullptr))
      return {};
    auto data = zip->readCurrentFileData(nullptr);
    zip->closeCurrentFileInZip();
    return data ? std::string(static_cast<const char*>(data->bytes()), data->length())
                : std::string();
  };
  const std::string opf = entry("OPS/package.opf");
  std::map<std::string, std::string> hrefs;
  static const std::regex item(R"(<item\b[^>]*>)"), id(R"(\bid="([^"]+)\")"),
      href(R"(\bhref="([^"]+)\")"), ref(R"(<itemref\b[^>]*\bidref="([^"]+)\")");
  for (auto it = std::sregex_iterator(opf.begin(), opf.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::string tag = it->str();
    std::smatch a, b;
    if (std::regex_search(tag, a, id) && std::regex_search(tag, b, href)) hrefs[a[1]] = b[1];
  }
  for (auto it = std::sregex_iterator(opf.begin(), opf.end(), ref);
       it != std::sregex_iterator() && out.size() < count; ++it) {
    const std::string name = hrefs[(*it)[1]];
    if (name.find(holding) == std::string::npos || name.find(".xhtml") == std::string::npos)
      continue;
    std::string xhtml = entry("OPS/" + name);
    if (xhtml.empty()) continue;
    out.push_back({headingOf(xhtml, name), xhtml});
  }
  zip->UnzipCloseFile();
  return out;
}

// The text of a chapter's first paragraphs, one line each, about 300
// bytes of it.
std::string opening(const std::string& xhtml) {
  static const std::regex para(R"(<p\b[^>]*>([\s\S]*?)</p>)"), tag(R"(<[^>]*>)");
  std::string out;
  for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), para);
       it != std::sregex_iterator() && out.size() < 300; ++it) {
    std::string text = std::regex_replace((*it)[1].str(), tag, "");
    for (auto& c : text)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    out += (out.empty() ? "" : "\n") + text;
  }
  return out;
}

}  // namespace

std::string chapterFile(const std::string& content) {
  std::string out = "QVZA";
  const uint32_t n32 = static_cast<uint32_t>(content.size());
  put16(&out, n32 & 0xFFFF);
  put16(&out, n32 >> 16);
  out += std::string(8, '\0');
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(content.size() - at, 65535);
    out.push_back(at + n == content.size() ? 1 : 0);
    put16(&out, static_cast<uint32_t>(n));
    put16(&out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(content, at, n);
    at += n;
  } while (at < content.size());
  return out;
}

void makeSerial(ServiceCore& service, int64_t serialID, const std::string& title,
                const std::vector<Chapter>& chapters, int64_t chapterPrice,
                const std::string& special, int64_t discountEnd) {
  Made m;
  m.title = title;
  m.special = special;
  m.price = chapterPrice;
  m.end = discountEnd;
  for (size_t i = 0; i < chapters.size(); ++i) {
    m.titles.push_back(chapters[i].title);
    const std::string chapter = std::to_string(serialID * 1000 + static_cast<int64_t>(i) + 1);
    setChapterFile(service, std::to_string(serialID), chapter, chapterFile(chapters[i].xhtml));
    setPreview(service, std::to_string(serialID), chapter, opening(chapters[i].xhtml));
  }
  {
    std::lock_guard lock(gMadeMutex);
    gMade[{&service, serialID}] = m;
  }
  publish(service, serialID, m);
}

void setAuthorsAndCover(ServiceCore& service, int64_t serialID, const std::string& authors,
                        const std::string& cover, const std::string& coverType) {
  const std::string id = std::to_string(serialID);
  {
    auto state = stateOf(service);
    std::lock_guard lock(state->mutex);
    state->serials[id].cover = cover;
    state->serials[id].coverType = coverType;
  }
  Made m;
  {
    std::lock_guard lock(gMadeMutex);
    auto it = gMade.find({&service, serialID});
    if (it == gMade.end()) return;
    it->second.authors = authors;
    it->second.cover =
        cover.empty() ? "" : service.baseURL() + "/store/v0/fiction/cover/" + id + "!m";
    m = it->second;
  }
  publish(service, serialID, m);
}

void addChapters(ServiceCore& service, int64_t serialID, int count) {
  Made m;
  {
    std::lock_guard lock(gMadeMutex);
    auto it = gMade.find({&service, serialID});
    if (it == gMade.end()) return;
    for (int k = 0; k < count; ++k) {
      const int64_t chapter = serialID * 1000 + static_cast<int64_t>(it->second.titles.size()) + 1;
      it->second.titles.push_back("Chapter " + std::to_string(it->second.titles.size() + 1));
      setChapterFile(service, std::to_string(serialID), std::to_string(chapter),
                     chapterFile(generated(chapter)));
      setPreview(service, std::to_string(serialID), std::to_string(chapter),
                 opening(generated(chapter)));
    }
    it->second.updated += 1;
    m = it->second;
  }
  publish(service, serialID, m);
}

void makeGeneratedSerial(ServiceCore& service, int64_t serialID, int count) {
  std::vector<Chapter> chapters;
  for (int i = 1; i <= count; ++i)
    chapters.push_back({"Chapter " + std::to_string(i), generated(serialID * 1000 + i)});
  makeSerial(service, serialID, "Serial " + std::to_string(serialID), chapters);
}

int addCorpusSerials(ServiceCore& service, const std::string& corpusDir) {
  namespace fs = std::filesystem;
  int made = 0;
  const std::string mobyFile = corpusDir + "/epub/moby-dick.epub",
                    kusamakuraFile = corpusDir + "/epub/kusamakura-japanese-vertical-writing.epub";
  auto moby = epubChapters(mobyFile, "chapter_", 30);
  if (moby.size() == 30) {
    makeSerial(service, 9001, "Moby-Dick", moby);
    std::string authors, cover, coverType;
    if (StoreBookRoutes::readEPUBAuthorsAndCover(mobyFile, &authors, &cover, &coverType))
      setAuthorsAndCover(service, 9001, authors, cover, coverType);
    ++made;
  }
  auto kusamakura = epubChapters(kusamakuraFile, "xhtml/", 14);
  if (!kusamakura.empty()) {
    makeSerial(service, 9002, "Kusamakura", kusamakura, 20, "2.5");
    std::string authors, cover, coverType;
    if (StoreBookRoutes::readEPUBAuthorsAndCover(kusamakuraFile, &authors, &cover, &coverType))
      setAuthorsAndCover(service, 9002, authors, cover, coverType);
    ++made;
  }
  std::error_code ec;
  std::vector<Chapter> texts;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpusDir + "/txt", ec))
    if (e.path().filename().string().find("utf-8") != std::string::npos) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string body;
    std::stringstream in(fileText(f.string()));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) body += "<p>" + escape(line) + "</p>";
    texts.push_back({f.stem().string(), "<html><body>" + body + "</body></html>"});
  }
  if (!texts.empty()) {
    makeSerial(service, 9003, "Samples", texts, 10);
    ++made;
  }
  // A book folder of the operator's own (the sample library) brings its
  // serials as EPUBs under serials/: each one's first thirty chapters, at
  // the next id from 9001 the folder's other serials leave free.
  std::vector<fs::path> serialFiles;
  for (const auto& e : fs::directory_iterator(corpusDir + "/serials", ec))
    if (e.path().extension() == ".epub") serialFiles.push_back(e.path());
  std::sort(serialFiles.begin(), serialFiles.end());
  int64_t nextID = 9001;
  for (const auto& f : serialFiles) {
    auto chapters = epubChapters(f.string(), "chapter_", 30);
    std::string authors, cover, coverType, title;
    if (chapters.empty() ||
        !StoreBookRoutes::readEPUBAuthorsAndCover(f.string(), &authors, &cover, &coverType, &title))
      continue;
    while ((nextID == 9001 && moby.size() == 30) || (nextID == 9002 && !kusamakura.empty()) ||
           (nextID == 9003 && !texts.empty()))
      ++nextID;
    makeSerial(service, nextID, title.empty() ? f.stem().string() : title, chapters);
    setAuthorsAndCover(service, nextID, authors, cover, coverType);
    ++nextID;
    ++made;
  }
  return made;
}

}  // namespace SerialRoutes
