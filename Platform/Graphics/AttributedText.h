// Attributed strings and attribute dictionaries as the text engine's specs,
// and text drawn into a context.
#pragma once

#include "Platform/Graphics/ContextImpl.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/TextLayout.h"

namespace graphics {

TextStyle StyleFromAttributes(const NSDictionary* attributes);
ParagraphSpec ParagraphFromStyle(const NSParagraphStyle* style);
// The spec of an attributed string: its runs, and the paragraph style of
// its first character.
TextSpec SpecFromAttributed(const NSAttributedString& string);
TextSpec SpecFromString(const NSString& string, const NSDictionary* attributes);

// Draws the laid-out lines with the layout's top left at (x, y) in user
// space; text without a colour is black. Honours the context's alpha,
// blend mode, shadow and clips.
void DrawLayout(ContextImpl* c, const TextLayout& layout, double x, double y);

}  // namespace graphics
