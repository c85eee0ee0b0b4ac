// The text attributes of a font, with which labels and buttons measure and
// draw their texts.
#pragma once

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace UIFont_QvExtend {

// {NSFontAttributeName: font}; nil for no font.
Ref<NSDictionary> stringAttributesForFont(const Ref<UIFont>& font);

}  // namespace UIFont_QvExtend
