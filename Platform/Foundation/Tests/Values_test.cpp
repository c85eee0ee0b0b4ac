#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

using ValuesTest = FoundationTest;

// A struct of the app's own, boxed under its type encoding.
struct FlowPosition {
  int64_t chapterIndex, paraIndex, atomIndex;
};

TEST_F(ValuesTest, NumbersKeepBoolIntegerAndRealApart) {
  struct Case {
    Ref<NSNumber> n;
    NSNumber::Kind kind;
    const char* type;
    const char* text;
  } cases[] = {
      {box(true), NSNumber::Kind::Bool, "B", "1"},
      {box(42), NSNumber::Kind::Integer, "q", "42"},
      {box(-7L), NSNumber::Kind::Integer, "q", "-7"},
      {box(18446744073709551615UL), NSNumber::Kind::Unsigned, "Q", "18446744073709551615"},
      {box(0.1), NSNumber::Kind::Real, "d", "0.1"},
      {box(2.0), NSNumber::Kind::Real, "d", "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.n->kind(), c.kind) << c.text;
    EXPECT_STREQ(c.n->objCType(), c.type);
    EXPECT_EQ(c.n->stringValue()->utf8(), c.text);
  }
  // Equal values are equal and hash alike whatever their kind.
  EXPECT_TRUE(box(1)->isEqual(box(1.0)));
  EXPECT_EQ(box(1)->hash(), box(1.0)->hash());
  EXPECT_TRUE(box(true)->isEqual(box(1)));
  EXPECT_FALSE(box(1)->isEqual(box(1.5)));
  EXPECT_EQ(box(3.9)->integerValue(), 3);
  EXPECT_EQ(box(1e300)->longLongValue(), LLONG_MAX);
  EXPECT_EQ(box(18446744073709551615UL)->compare(box(5)), NSOrderedDescending);
  EXPECT_EQ(box(-1)->compare(box(-0.5)), NSOrderedAscending);
}

TEST_F(ValuesTest, ValuesCarryTheirTypeEncoding) {
  FlowPosition p{3, 14, 15};
  auto v = NSValue::valueWith(p, "{QVFlowPosition=qqq}");
  ASSERT_TRUE(v);
  EXPECT_STREQ(v->objCType(), "{QVFlowPosition=qqq}");
  EXPECT_EQ(v->byteSize(), sizeof(FlowPosition));
  auto back = v->valueAs<FlowPosition>();
  EXPECT_EQ(back.paraIndex, 14);
  EXPECT_TRUE(v->isEqual(NSValue::valueWith(p, "{QVFlowPosition=qqq}")));
  EXPECT_EQ(NSValue::sizeOfObjCType("{CGRect={CGPoint=dd}{CGSize=dd}}"), 32u);
  EXPECT_EQ(NSValue::sizeOfObjCType("{S=ci}"), 8u);  // padded as C does
  EXPECT_EQ(NSValue::sizeOfObjCType("[4s]"), 8u);
  CGRect r = CGRectMake(1, 2, 3.5, 4);
  EXPECT_EQ(NSValue::valueWithCGRect(r)->CGRectValue(), r);
  EXPECT_EQ(NSValue::valueWithCGRect(r)->description()->utf8(), "{{1, 2}, {3.5, 4}}");
  EXPECT_EQ(CGRectFromString("{{1, 2}, {3.5, 4}}"_ns), r);
  expectFaults(1, [] { EXPECT_FALSE(NSValue::valueWithBytes_objCType("x", "{broken")); });
  expectFaults(1, [&] { NSValue::valueWithCGPoint({1, 2})->CGRectValue(); });
  auto target = NSString::fromUTF8("held elsewhere");
  auto weak = NSValue::valueWithNonretainedObject(target);
  EXPECT_EQ(weak->nonretainedObjectValue(), target);
  EXPECT_EQ(weak->pointerValue(), target.get());
  target.reset();
  EXPECT_FALSE(weak->nonretainedObjectValue());
  // A number keeps no bytes of a value.
  EXPECT_EQ(box(7)->byteSize(), 0u);
}

TEST_F(ValuesTest, GeometryHelpers) {
  CGRect a = CGRectMake(0, 0, 10, 10), b = CGRectMake(5, 5, 10, 10);
  EXPECT_EQ(CGRectIntersection(a, b), CGRectMake(5, 5, 5, 5));
  EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(20, 20, 1, 1))));
  EXPECT_EQ(CGRectUnion(a, b), CGRectMake(0, 0, 15, 15));
  EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -4, -6)), CGRectMake(6, 4, 4, 6));
  EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 0.5, 1.2, 1.2)), CGRectMake(0, 0, 2, 2));
  EXPECT_TRUE(CGRectContainsPoint(a, {9.9, 0}));
  EXPECT_FALSE(CGRectContainsPoint(a, {10, 0}));
  auto t = CGAffineTransformTranslate(CGAffineTransformMakeScale(2, 3), 1, 1);
  EXPECT_EQ(CGPointApplyAffineTransform({0, 0}, t), CGPointMake(2, 3));
  auto inv = CGAffineTransformInvert(t);
  CGPoint back = CGPointApplyAffineTransform(CGPointApplyAffineTransform({4, 5}, t), inv);
  EXPECT_NEAR(back.x, 4, 1e-12);
  EXPECT_NEAR(back.y, 5, 1e-12);
}

TEST_F(ValuesTest, CollectionsRefuseNilAndIndexPastTheEnd) {
  auto a = NSMutableArray::array();
  expectFaults(1, [&] { a->addObject(nullptr); });
  a->addObject("x"_ns);
  expectFaults(1, [&] { EXPECT_EQ(a->objectAtIndex(1), nullptr); });
  expectFaults(1, [&] { a->insertObject_atIndex("y"_ns, 5); });
  expectFaults(1, [&] { a->removeObjectAtIndex(3); });
  EXPECT_EQ(a->count(), 1u);
  expectFaults(1, [&] { EXPECT_EQ(NSArray::of({"a"_ns, nullptr, "b"_ns})->count(), 2u); });
  auto d = NSMutableDictionary::dictionary();
  expectFaults(1, [&] { d->setObject_forKey(nullptr, "k"_ns); });
  expectFaults(1, [&] { d->setObject_forKey("v"_ns, nullptr); });
  d->setValue_forKey(nullptr, "absent"_ns);  // KVC form: nil removes, no fault
  EXPECT_EQ(d->count(), 0u);
}

TEST_F(ValuesTest, StringsAndNumbersAreKeysByValue) {
  auto d = NSMutableDictionary::dictionary();
  auto key = NSMutableString::stringWithString("book"_ns);
  d->setObject_forKey("first"_ns, key);
  key->appendString("-changed"_ns);  // the dictionary copied the key
  EXPECT_EQ(as<NSString>(d->objectForKey("book"_ns))->utf8(), "first");
  d->setObject_forKey("one"_ns, box(1));
  EXPECT_EQ(as<NSString>(d->objectForKey(box(1.0)))->utf8(), "one");
  d->setObject_forKey("second"_ns, NSString::fromUTF16(u"book"));
  EXPECT_EQ(d->count(), 2u);  // replaced, not added
  // Insertion order is kept for output.
  auto ordered = NSMutableDictionary::dictionary();
  for (const char* k : {"c", "a", "b"}) ordered->setObject_forKey(box(1), nsstr(k));
  EXPECT_EQ(ordered->allKeys()->componentsJoinedByString(","_ns)->utf8(), "c,a,b");
  auto set = NSMutableSet::set();
  set->addObject("a"_ns);
  set->addObject(NSString::fromUTF16(u"a"));
  set->addObject(box(2));
  set->addObject(box(2.0));
  EXPECT_EQ(set->count(), 2u);
}

TEST_F(ValuesTest, LargeDictionariesFindTheirKeysAfterCopiesAndChanges) {
  // Past a dozen members a dictionary looks keys up through a hash index;
  // a copy has its own, so changing one leaves the other's lookups right.
  auto d = NSMutableDictionary::dictionary();
  for (int i = 0; i < 40; ++i) d->setObject_forKey(box(i), nsstr("k" + std::to_string(i)));
  auto frozen = as<NSDictionary>(d->copy());
  auto changed = as<NSMutableDictionary>(d->mutableCopy());
  ASSERT_TRUE(frozen && changed);
  for (int i = 0; i < 40; i += 2) changed->removeObjectForKey(nsstr("k" + std::to_string(i)));
  changed->setObject_forKey(box(-1), "k1"_ns);
  changed->setObject_forKey(box(99), "new"_ns);
  d->removeAllObjects();
  EXPECT_EQ(frozen->count(), 40u);
  EXPECT_EQ(changed->count(), 21u);
  for (int i = 0; i < 40; ++i) {
    auto key = nsstr("k" + std::to_string(i));
    EXPECT_EQ(as<NSNumber>(frozen->objectForKey(key))->intValue(), i) << i;
    auto now = as<NSNumber>(changed->objectForKey(key));
    if (i % 2 == 0)
      EXPECT_FALSE(now) << i;
    else
      EXPECT_EQ(now ? now->intValue() : 0, i == 1 ? -1 : i) << i;
  }
  EXPECT_EQ(as<NSNumber>(changed->objectForKey("new"_ns))->intValue(), 99);
  EXPECT_FALSE(d->objectForKey("k1"_ns));
  // Entries taken whole: a repeated key, small table or large, keeps the last.
  for (int n : {3, 30}) {
    std::vector<NSDictionary::Entry> entries;
    for (int i = 0; i < n; ++i) entries.emplace_back(nsstr("k" + std::to_string(i)), box(i));
    entries.emplace_back("k0"_ns, box(-5));
    auto taken = NSDictionary::dictionaryWithEntries(std::move(entries), false);
    EXPECT_EQ(taken->count(), static_cast<NSUInteger>(n)) << n;
    EXPECT_EQ(as<NSNumber>(taken->objectForKey("k0"_ns))->intValue(), -5) << n;
    EXPECT_EQ(as<NSNumber>(taken->objectForKey(nsstr("k" + std::to_string(n - 1))))->intValue(), n - 1);
  }
}

TEST_F(ValuesTest, ArraysSortFilterAndCompare) {
  auto a = NSArray::of({"pear"_ns, "Apple"_ns, "fig"_ns});
  auto sorted = a->sortedArrayUsingSelector("caseInsensitiveCompare:");
  EXPECT_EQ(sorted->componentsJoinedByString(" "_ns)->utf8(), "Apple fig pear");
  auto byLength = a->sortedArrayUsingComparator([](const id& x, const id& y) {
    auto lx = as<NSString>(x)->length(), ly = as<NSString>(y)->length();
    return lx < ly ? NSOrderedAscending : lx > ly ? NSOrderedDescending : NSOrderedSame;
  });
  EXPECT_EQ(byLength->componentsJoinedByString(" "_ns)->utf8(), "fig pear Apple");  // stable
  EXPECT_TRUE(a->isEqual(NSArray::of({"pear"_ns, "Apple"_ns, "fig"_ns})));
  EXPECT_EQ(a->indexOfObject("fig"_ns), 2u);
  auto indexes = NSMutableIndexSet::indexSet();
  indexes->addIndex(0);
  indexes->addIndex(2);
  EXPECT_EQ(a->objectsAtIndexes(indexes)->count(), 2u);
  auto m = NSMutableArray::arrayWithArray(a);
  m->removeObjectsAtIndexes(indexes);
  EXPECT_EQ(m->count(), 1u);
  EXPECT_EQ(as<NSString>(m->firstObject())->utf8(), "Apple");
  EXPECT_EQ(as<NSArray>(NSArray::of({"a"_ns, "bb"_ns})->valueForKey("length"_ns))
                ->componentsJoinedByString(","_ns)->utf8(),
            "1,2");
}

TEST_F(ValuesTest, IndexSetsAndPaths) {
  auto s = NSMutableIndexSet::indexSet();
  s->addIndexesInRange(NSMakeRange(2, 3));
  s->addIndex(9);
  s->addIndex(5);  // joins 2-4
  EXPECT_EQ(s->description()->utf8(), "(2-5 9)");
  EXPECT_EQ(s->count(), 5u);
  EXPECT_EQ(s->indexGreaterThanIndex(5), 9u);
  s->shiftIndexesStartingAtIndex_by(3, 2);
  EXPECT_EQ(s->description()->utf8(), "(2 5-7 11)");
  auto p = NSIndexPath::indexPathForRow_inSection(4, 1);
  EXPECT_EQ(p->section(), 1);
  EXPECT_EQ(p->row(), 4);
  EXPECT_TRUE(p->isEqual(NSIndexPath::indexPathForRow_inSection(4, 1)));
  EXPECT_EQ(p->compare(NSIndexPath::indexPathForRow_inSection(0, 2)), NSOrderedAscending);
}

TEST_F(ValuesTest, DataAdoptsBuffersAndEncodesBase64) {
  bool freed = false;
  auto* buffer = new uint8_t[4]{1, 2, 3, 4};
  {
    auto d = NSData::dataWithBytesNoCopy_length_deallocator(buffer, 4, [&](void* p, NSUInteger) {
      delete[] static_cast<uint8_t*>(p);
      freed = true;
    });
    EXPECT_EQ(d->bytes(), buffer);  // no copy
    EXPECT_EQ(d->description()->utf8(), "<01020304>");
  }
  EXPECT_TRUE(freed);
  auto d = "hello world"_ns->dataUsingEncoding(NSUTF8StringEncoding);
  auto b64 = d->base64EncodedStringWithOptions(0);
  EXPECT_EQ(b64->utf8(), "aGVsbG8gd29ybGQ=");
  EXPECT_TRUE(NSData::alloc()->initWithBase64EncodedString_options(b64, 0)->isEqualToData(d));
  EXPECT_FALSE(NSData::alloc()->initWithBase64EncodedString_options("a*b="_ns, 0));
  EXPECT_TRUE(NSData::alloc()->initWithBase64EncodedString_options("aGVs\nbG8="_ns, 0));
  auto m = NSMutableData::dataWithData(d);
  m->appendBytes_length(m->bytes(), 5);  // from itself
  EXPECT_EQ(m->length(), 16u);
  m->replaceBytesInRange_withBytes_length(NSMakeRange(0, 5), "HEY", 3);
  EXPECT_EQ(std::string(static_cast<const char*>(m->bytes()), m->length()), "HEY worldhello");
}

class Target : public NSObject {
  NS_CLASS(Target, NSObject)
 public:
  NSInteger add_to(NSInteger a, NSInteger b) { return a + b; }
  static void registerMethods(NSMethodTable& t) { t.add("add:to:", &Target::add_to); }
};

TEST_F(ValuesTest, InvocationsCallByName) {
  auto t = Target::new_();
  auto sig = NSMethodSignatureForSelector(t, "add:to:");
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->numberOfArguments(), 4u);
  auto inv = NSInvocation::invocationWithMethodSignature(sig);
  inv->setTarget(t);
  inv->setArgument_atIndex(NSInteger{40}, 2);
  inv->setArgument_atIndex(NSInteger{2}, 3);
  inv->invoke();
  EXPECT_EQ(inv->returnValueAs<NSInteger>(), 42);
  EXPECT_FALSE(NSMethodSignatureForSelector(t, "missing"));
  expectFaults(1, [&] { inv->setArgument_atIndex(1, 4); });
}

}  // namespace
