// Book records (dictionaries) as lists show them: the author line, the
// record's id, the placeholder cover for the record's file kind and the
// cover size a store record is asked in. Covers: main thread.
#pragma once

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace NSDictionary_Readable {

// By the lower-case extension of "name": "txt", "epub" and "pdf" have
// their own picture, anything else the default book cover.
Ref<UIImage> defaultCover(const Ref<NSDictionary>& record);
// "m" on iPad, "s" elsewhere.
Ref<NSString> getCoverSpec(const Ref<NSDictionary>& record);
// The first non-empty of "authors", "editors", "author", "editor", line
// breaks made blanks and trimmed; the localized "WEB_UNKNOWN" when none.
Ref<NSString> getBookAuthorOrEditor(const Ref<NSDictionary>& record);
// The text of the first of "book_id", "fiction_id", "local_book_id" that
// holds a text or a number; "" when none does.
Ref<NSString> bookId(const Ref<NSDictionary>& record);

}  // namespace NSDictionary_Readable
