// What the store search and the shelf search share: the store's hot words
// and hints for a text (their requests and answers), the query's
// percent-encoding and the account's search history.
#pragma once

#include <functional>

#include "Classes/Account/Header/UserSettings.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace SearchWords {

// A words answer larger than this is no answer.
constexpr NSUInteger kMaxAnswerBytes = 256 * 1024;

// The strings of {"result": 0, "items": [...]}, others in the list skipped;
// nil for any other body. With a status, nil too for no status or an error
// status: an error page is no list of words, whatever it holds.
Ref<NSArray> fromAnswer(const Ref<NSData>& body);
Ref<NSArray> fromAnswer(int status, const Ref<NSData>& body);

// Every byte but RFC 3986's unreserved ASCII as %XX (UTF-8), whatever the
// locale.
Ref<NSString> percentEncoded(const Ref<NSString>& text);

using Done = std::function<void(const Ref<NSArray>& words)>;

// The requests, made but not started (the caller keeps them to cancel);
// `done` runs once with the words, or nil when the request fails or the
// answer is none. nil where the service has no address.
Ref<HTTPRequest> hotWordsRequest(Done done);
Ref<HTTPRequest> hintsRequest(const Ref<NSString>& text, Done done);

// Newest first; empty, never nil, without settings.
Ref<NSArray> history(const Ref<UserSettings>& settings);

}  // namespace SearchWords
