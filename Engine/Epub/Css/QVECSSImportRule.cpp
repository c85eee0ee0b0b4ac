#include "Engine/Epub/Css/Header/QVECSSImportRule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"

QVECSSImportRule::QVECSSImportRule(const UnicodeString& basePath, QVECSSResolveHrefFunction resolve,
                                   QVECSSOpenResourceFunction open)
    : basePath_(basePath), resolve_(std::move(resolve)), open_(std::move(open)) {}

QVECSSImportRule::~QVECSSImportRule() = default;

const char* QVECSSImportRule::Parse(const char* text) {
  if (!text) return nullptr;
  UnicodeString url;
  const char* p = QVECSSLexer::ReadUrl(text, &url);
  if (!p || *p == '\0') {
    std::string value;
    p = QVECSSLexer::ReadString(text, ";", &value);
    if (!p) return nullptr;
    url.SetUtf8(value.c_str(), value.size());
  }
  p = QVECSSLexer::SkipBlanksAndComments(p);
  if (*p != ';') {
    auto list = std::make_unique<QVECSSMediaQueryList>();
    p = list->Parse(p);
    if (!p || *p != ';' || !list->CanMatch()) return nullptr;
    media_ = std::move(list);
  }
  ++p;
  if (resolve_ && basePath_.GetLength() > 0 && url.GetLength() > 0) {
    url_ = url;
    if (resolve_(basePath_, url_, &resolvedPath_) != 0) resolvedPath_.Clear();
  }
  return Load() ? p : nullptr;
}

bool QVECSSImportRule::Load() {
  if (!open_ || resolvedPath_.GetLength() == 0) return false;
  if (chain_.depth >= QVECSSStyleSheet::kMaxImportDepth) return false;
  if (cache_) {
    // A sheet already cached, or the one an import cycle leads back to.
    if (QVECSSStyleSheet* sheet = cache_->FindForImport(resolvedPath_)) {
      cachedSheet_ = sheet;
      return true;
    }
    if (!cache_->TakeImportLoad()) return false;
  } else {
    // Without a cache a cycle would recurse without end.
    if (std::find(chain_.paths.begin(), chain_.paths.end(), resolvedPath_) != chain_.paths.end())
      return false;
    if (!chain_.loadsLeft || *chain_.loadsLeft <= 0) return false;
    --*chain_.loadsLeft;
  }
  IQvStream* raw = nullptr;
  if (open_(resolvedPath_, &raw) != 0 || !raw) {
    delete raw;
    return false;
  }
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return false;
  if (stream->GetState() < QV_STATE_READ) return false;
  if (stream->GetSize() > QVECSSStyleSheet::kMaxSheetBytes) return false;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  if (stream->ReadAll(&bytes, &length) != 0 || length < 0 ||
      length > QVECSSStyleSheet::kMaxSheetBytes) {
    std::free(bytes);
    return false;
  }
  std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  std::free(bytes);
  stream.reset();
  if (cache_) {
    cachedSheet_ = cache_->GetImportedStyleSheet(resolvedPath_, text.c_str(), chain_.depth + 1);
    return cachedSheet_ != nullptr;
  }
  ownSheet_ = std::make_unique<QVECSSStyleSheet>(resolvedPath_, resolve_, open_);
  QVECSSImportChain chain = chain_;
  chain.paths.push_back(resolvedPath_);
  chain.depth += 1;
  ownSheet_->SetImportChain(chain);
  ownSheet_->Parse(text.c_str());
  return true;
}

QVECSSStyleSheet* QVECSSImportRule::GetStyleSheet() const {
  return cache_ ? cachedSheet_ : ownSheet_.get();
}
