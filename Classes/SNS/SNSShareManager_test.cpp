// The share dispatcher's payload of a digest, and what it keeps of its
// data source.
#include "Classes/SNS/Header/SNSShareManager.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/NSValue.h"

namespace {

std::string S(const id& v) {
  auto s = as<NSString>(v);
  return s ? s->utf8() : std::string("<none>");
}

TEST(SNSShareManager, DigestPayloadAndCancel) {
  auto sns = SNSShareManager::defaultManager();
  sns->reset();
  EXPECT_EQ(SNSShareManager::defaultManager(), sns) << "one dispatcher";
  sns->snsShareDigest_forBook_bookId_author_withNotes_imageUrl("quoted"_ns, "Title"_ns, "b1"_ns,
                                                               nullptr, "mine"_ns, nullptr);
  auto p = sns->sharePayload();
  EXPECT_EQ(as<NSNumber>(p->objectForKey(kSNSShareKeyType))->longLongValue(), kSNSShareTypeDigest);
  EXPECT_EQ(S(p->objectForKey(kSNSShareKeyBookTitle)), "Title");
  EXPECT_EQ(S(p->objectForKey(kSNSShareKeyBookId)), "b1");
  EXPECT_EQ(S(p->objectForKey(kSNSShareKeyAuthor)), "") << "missing texts are empty";
  EXPECT_EQ(S(p->objectForKey(kSNSShareKeyImageUrl)), "");
  auto digest = as<NSDictionary>(p->objectForKey(kSNSShareKeyDigest));
  ASSERT_TRUE(digest);
  EXPECT_EQ(S(digest->objectForKey(kSNSShareKeyDigestText)), "quoted");
  EXPECT_EQ(S(digest->objectForKey(kSNSShareKeyDigestNotes)), "mine");
  ASSERT_EQ(sns->requests().size(), 1u);
  EXPECT_FALSE(sns->requests()[0].over.lock()) << "no data source, no screen";
  sns->cancelShare();
  EXPECT_EQ(sns->sharePayload()->count(), 0u);
  EXPECT_EQ(sns->requests().size(), 1u);
  sns->reset();
  EXPECT_TRUE(sns->requests().empty());
}

}  // namespace
