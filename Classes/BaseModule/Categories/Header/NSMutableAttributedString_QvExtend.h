// Text in which runs of Chinese characters take one font and every other
// run another.
#pragma once

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace NSMutableAttributedString_QvExtend {

// A UTF-16 unit in U+0800..U+FFFF (three UTF-8 bytes: the Chinese
// characters and their punctuation) is of the Chinese class, every other
// unit (surrogate halves too) of the other. Each maximal run of one class
// gets its font; a nil font leaves its runs without one.
Ref<NSMutableAttributedString> attributedStringWithString_chFont_enFont(const Ref<NSString>& text,
                                                                        const Ref<UIFont>& chFont,
                                                                        const Ref<UIFont>& enFont);

}  // namespace NSMutableAttributedString_QvExtend
