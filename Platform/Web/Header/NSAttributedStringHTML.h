// HTML documents read as attributed text, for labels that show a fragment
// of markup: text with the fonts (size, bold, italic), colours and links of
// the tags, the inline styles and the simple rules (tag, .class, #id) of
// the page's style sheets; blocks and line breaks end paragraphs. Scripts,
// pictures and layout beyond that are not read.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

// A link's address (an NSURL) on its text.
inline constexpr NSConstantString NSLinkAttributeName{"NSLink"};

namespace NSAttributedString_HTML {
// The document's text; nil with *error set when the data is missing, not
// UTF-8 or past the page's size cap.
Ref<NSAttributedString> attributedStringWithHTMLData(const Ref<NSData>& data, Ref<NSError>* error);
}  // namespace NSAttributedString_HTML
