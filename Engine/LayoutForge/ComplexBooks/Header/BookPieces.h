// The paragraphs and headings of a real book's chapter files, read with the
// archive and XML modules, and a content provider that hands them to the
// HTML block processor as paragraph starts and text pieces. Shared by the
// corpus tests and the block benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"

namespace bookpieces {

struct Paragraph {
  int32_t level = 0;  // 1 to 6 for headings
  std::wstring text;
  int64_t position = 0;  // of its first character
};

inline std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
    out.push_back(static_cast<wchar_t>(v));
    i += static_cast<size_t>(n);
  }
  return out;
}

// The text of an element without ruby annotations.
inline void CollectText(const XMLDomNode& node, std::string* out) {
  auto child = std::make_unique<XMLDomNode>();
  if (node.GetFirstChild(child.get()) != 0) return;
  while (true) {
    if (child->GetNodeType() == XMLDOM_NODE_TEXT) {
      *out += child->GetName();
    } else if (child->GetNodeType() == XMLDOM_NODE_ELEMENT) {
      const std::string name = child->GetName();
      if (name != "rt" && name != "rp") CollectText(*child, out);
    }
    auto next = std::make_unique<XMLDomNode>();
    if (child->GetNextSibling(next.get()) != 0) break;
    child = std::move(next);
  }
}

// Blanks folded to one space, none at either end.
inline std::wstring Collapse(const std::wstring& w) {
  std::wstring out;
  for (wchar_t c : w) {
    const bool blank = c == L' ' || c == L'\n' || c == L'\r' || c == L'\t';
    if (blank) {
      if (!out.empty() && out.back() != L' ') out.push_back(L' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == L' ') out.pop_back();
  return out;
}

inline void CollectParagraphs(const XMLDomNode& node, std::vector<Paragraph>* out) {
  auto child = std::make_unique<XMLDomNode>();
  if (node.GetFirstChildElement(child.get()) != 0) return;
  while (true) {
    if (child->GetNodeType() == XMLDOM_NODE_ELEMENT) {
      const std::string name = child->GetName();
      int32_t level = -1;
      if (name == "p") level = 0;
      if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        level = name[1] - '0';
      if (level >= 0) {
        std::string text;
        CollectText(*child, &text);
        Paragraph p;
        p.level = level;
        p.text = Collapse(FromUtf8(text));
        if (!p.text.empty()) out->push_back(std::move(p));
      } else {
        CollectParagraphs(*child, out);
      }
    }
    auto next = std::make_unique<XMLDomNode>();
    if (child->GetNextSibling(next.get()) != 0) break;
    child = std::move(next);
  }
}

// The first `chapters` XHTML files by name; positions numbered through.
inline std::vector<Paragraph> ReadBook(const std::string& path, size_t chapters) {
  std::vector<Paragraph> paragraphs;
  std::unique_ptr<IQvArchive> book(CreateArchiveFromPath(0, path.c_str()));
  if (!book) return paragraphs;
  std::vector<std::pair<std::string, int32_t>> entries;
  for (int32_t i = 0; i < book->GetEntryCount(); ++i) {
    char* name = book->GetEntryName(i);
    const std::string entry = name ? name : "";
    std::free(name);
    if (entry.size() > 6 && entry.compare(entry.size() - 6, 6, ".xhtml") == 0) {
      entries.emplace_back(entry, i);
    }
  }
  std::sort(entries.begin(), entries.end());
  if (entries.size() > chapters) entries.resize(chapters);
  for (const auto& [name, index] : entries) {
    uint8_t* bytes = book->ReadEntry(index);
    if (bytes == nullptr) continue;
    XMLDomDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(bytes), false) && doc.GetRootElement()) {
      CollectParagraphs(*doc.GetRootElement(), &paragraphs);
    }
    std::free(bytes);
  }
  int64_t position = 0;
  for (Paragraph& p : paragraphs) {
    p.position = position;
    position += static_cast<int64_t>(p.text.size());
  }
  return paragraphs;
}

// Hands out, per paragraph, its start piece and its text in pieces of at
// most kPieceLength characters; Seek restarts at any flow position, as a
// layout that continues a paragraph in the next box does.
class Provider {
 public:
  static constexpr size_t kPieceLength = 160;

  Provider(const std::vector<Paragraph>* paragraphs, const LG_FONTLIST& fonts)
      : paragraphs_(paragraphs), fonts_(fonts) {
    for (const Paragraph& p : *paragraphs) {
      std::vector<std::wstring> pieces;
      for (size_t at = 0; at < p.text.size(); at += kPieceLength) {
        pieces.push_back(p.text.substr(at, kPieceLength));
      }
      chunks_.push_back(std::move(pieces));
    }
  }

  static bool Read(void* context, LG_CONTENTPIECE& piece) {
    return static_cast<Provider*>(context)->Next(&piece);
  }

  void Seek(int64_t position) {
    auto it = std::upper_bound(paragraphs_->begin(), paragraphs_->end(), position,
                               [](int64_t p, const Paragraph& para) { return p < para.position; });
    index_ = it == paragraphs_->begin() ? 0 : static_cast<size_t>(it - paragraphs_->begin()) - 1;
    offset_ = index_ < paragraphs_->size()
                  ? static_cast<size_t>(position - (*paragraphs_)[index_].position)
                  : 0;
    if (index_ < paragraphs_->size() && offset_ >= (*paragraphs_)[index_].text.size()) {
      ++index_;
      offset_ = 0;
    }
    started_ = false;
  }
  bool AtParagraphStart() const { return offset_ == 0; }
  int64_t Total() const {
    return paragraphs_->empty() ? 0
                                : paragraphs_->back().position +
                                      static_cast<int64_t>(paragraphs_->back().text.size());
  }

 private:
  LG_PARAGRAPH_STYLE Style(const Paragraph& p) const {
    LG_PARAGRAPH_STYLE s;
    s.headingLevel = p.level > 0 ? p.level : 0;
    s.alignment = p.level > 0 ? 0 : 3;
    s.lineHeightRatio = 1.5;
    s.gapRatio = 0.5;
    s.firstLineIndent = 2;
    return s;
  }
  LG_FONTLIST Fonts(const Paragraph& p) const {
    LG_FONTLIST f = fonts_;
    if (p.level > 0) f.size *= 1.5;
    return f;
  }
  bool Next(LG_CONTENTPIECE* piece) {
    if (index_ >= paragraphs_->size()) return false;
    const Paragraph& p = (*paragraphs_)[index_];
    *piece = LG_CONTENTPIECE{};
    piece->style = Style(p);
    piece->alignment = piece->style.alignment;
    piece->fontList = Fonts(p);
    if (!started_) {
      piece->kind = LG_PIECE_PARAGRAPH;
      piece->position = p.position + static_cast<int64_t>(offset_);
      started_ = true;
      return true;
    }
    // The rest of the stored piece that holds the offset.
    const std::wstring& chunk = chunks_[index_][offset_ / kPieceLength];
    const size_t within = offset_ % kPieceLength;
    piece->kind = LG_PIECE_TEXT;
    piece->position = p.position + static_cast<int64_t>(offset_);
    piece->text = chunk.c_str() + within;
    offset_ += chunk.size() - within;
    if (offset_ >= p.text.size()) {
      ++index_;
      offset_ = 0;
      started_ = false;
    }
    return true;
  }
  const std::vector<Paragraph>* paragraphs_;
  LG_FONTLIST fonts_;
  size_t index_ = 0;
  size_t offset_ = 0;
  bool started_ = false;
  std::vector<std::vector<std::wstring>> chunks_;
};

}  // namespace bookpieces
