#include <thread>

#include "Platform/Foundation/Tests/FaultWatch.h"

namespace {

// A protocol with one required and two optional members.
class PageSourceDelegate : public virtual NSProtocol {
 public:
  virtual NSInteger numberOfPages() = 0;
  virtual CGFloat heightOfPage(NSInteger) { return 0; }
  virtual void pageSourceDidReload() {}
};

class Reader : public NSObject, public PageSourceDelegate {
  NS_CLASS(Reader, NSObject)
 public:
  Reader() { implements(&PageSourceDelegate::heightOfPage); }
  Ref<Reader> initWithPages(NSInteger pages) {
    if (pages < 0) return nullptr;
    pages_ = pages;
    return self();
  }
  NSInteger numberOfPages() override { return pages_; }
  CGFloat heightOfPage(NSInteger i) override { return 10.0 * static_cast<double>(i); }

  void setOrientation(NSInteger o) {
    willChangeValueForKey("orientation"_ns);
    orientation_ = o;
    didChangeValueForKey("orientation"_ns);
  }
  NSInteger orientation() const { return orientation_; }
  Ref<NSString> title() const { return title_; }
  void setTitle(const Ref<NSString>& t) { title_ = t; }
  void reload() { ++reloads; }
  Ref<NSString> describe(const Ref<NSNumber>& n, const Ref<NSString>& s) {
    return NSString::stringWithFormat("%@-%@", n, s);
  }
  static void registerMethods(NSMethodTable& t) {
    t.add("setOrientation:", &Reader::setOrientation);
    t.add("orientation", &Reader::orientation);
    t.add("title", &Reader::title);
    t.add("setTitle:", &Reader::setTitle);
    t.add("reload", &Reader::reload);
    t.add("describe:with:", &Reader::describe);
  }
  int reloads = 0;

 private:
  NSInteger pages_ = 0;
  NSInteger orientation_ = 1;
  Ref<NSString> title_;
};

class Observer : public NSObject {
  NS_CLASS(Observer, NSObject)
 public:
  void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id&,
                                                      const Ref<NSDictionary>& change,
                                                      void*) override {
    seen.push_back(keyPath->utf8() + " " + change->objectForKey(NSKeyValueChangeOldKey)->description()->utf8() +
                   "->" + change->objectForKey(NSKeyValueChangeNewKey)->description()->utf8());
  }
  std::vector<std::string> seen;
};

using ObjectTest = FoundationTest;

TEST_F(ObjectTest, TwoPhaseConstructionAndClasses) {
  auto r = Reader::alloc()->initWithPages(3);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->numberOfPages(), 3);
  EXPECT_FALSE(Reader::alloc()->initWithPages(-1));  // init may refuse
  EXPECT_EQ(r->className()->utf8(), "Reader");
  EXPECT_TRUE(r->isKindOfClass(NSObject::class_()));
  EXPECT_TRUE(r->isMemberOfClass(Reader::class_()));
  EXPECT_FALSE(r->isKindOfClass(NSString::class_()));
  EXPECT_EQ(NSClassFromString("Reader"_ns), Reader::class_());
  auto m = NSMutableString::new_();
  EXPECT_TRUE(m->isKindOfClass(NSString::class_()));
  EXPECT_TRUE(isKind<NSString>(id(m)));
  EXPECT_EQ(as<NSString>(id(r)), nullptr);
  EXPECT_EQ(as<Reader>(id(r)), r);
}

TEST_F(ObjectTest, SendToNilAnswersZero) {
  Ref<Reader> none;
  EXPECT_EQ(send(none, &Reader::numberOfPages), 0);
  EXPECT_EQ(send(none, &Reader::title), nullptr);
  EXPECT_EQ(send(none, &Reader::heightOfPage, 4), 0.0);
  send(none, &Reader::reload);  // void: nothing happens
  auto r = Reader::alloc()->initWithPages(2);
  Weak<PageSourceDelegate> delegate = r;
  EXPECT_EQ(send(delegate, &PageSourceDelegate::numberOfPages), 2);
  r.reset();
  EXPECT_EQ(send(delegate, &PageSourceDelegate::numberOfPages), 0);  // freed: as nil
}

TEST_F(ObjectTest, OptionalProtocolMembersAnswerByFlag) {
  auto r = Reader::alloc()->initWithPages(2);
  Ref<PageSourceDelegate> d = r;
  EXPECT_TRUE(d->respondsTo(&PageSourceDelegate::heightOfPage));
  EXPECT_FALSE(d->respondsTo(&PageSourceDelegate::pageSourceDidReload));
  EXPECT_EQ(sendOptional(d, &PageSourceDelegate::heightOfPage, 3), 30.0);
  EXPECT_TRUE(r->conformsToProtocol<PageSourceDelegate>());
}

TEST_F(ObjectTest, SelectorsAreInternedAndCallByName) {
  SEL a("setOrientation:");
  SEL b(std::string("setOrientation") + ":");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.arity(), 1);
  EXPECT_EQ(NSStringFromSelector(a)->utf8(), "setOrientation:");
  auto r = Reader::alloc()->initWithPages(1);
  EXPECT_TRUE(r->respondsToSelector("setOrientation:"));
  EXPECT_FALSE(r->respondsToSelector("setOrientation"));
  r->performSelector_withObject("setOrientation:", box(4));
  EXPECT_EQ(r->orientation(), 4);
  EXPECT_EQ(as<NSNumber>(r->performSelector("orientation"))->integerValue(), 4);
  auto s = as<NSString>(r->performSelector_withObject_withObject("describe:with:", box(7), "x"_ns));
  EXPECT_EQ(s->utf8(), "7-x");
  // An unknown selector is a fault that answers nil.
  expectFaults(1, [&] { EXPECT_EQ(r->performSelector("noSuchThing"), nullptr); });
  // An argument of the wrong kind is a fault; the call goes on with nil.
  expectFaults(1, [&] { r->performSelector_withObject("describe:with:", "not a number"_ns); });
}

// A category's method, performed by name on any object.
namespace NSObject_PerformBlockAfterDelay {
void qvFireBlockAfterDelay(const id&, const id& block) {
  if (auto b = as<NSBlock>(block)) b->invoke();
}
}  // namespace NSObject_PerformBlockAfterDelay

TEST_F(ObjectTest, CategoriesAddMethodsReachableByName) {
  class_addMethod(NSObject::class_(), "qvFireBlockAfterDelay:",
                  &NSObject_PerformBlockAfterDelay::qvFireBlockAfterDelay);
  auto r = Reader::new_();  // a subclass finds it too
  EXPECT_TRUE(r->respondsToSelector("qvFireBlockAfterDelay:"));
  int fired = 0;
  r->performSelector_withObject_afterDelay("qvFireBlockAfterDelay:",
                                           NSBlock::blockWithFunction([&] { ++fired; }), 0);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(fired, 1);
}

TEST_F(ObjectTest, KeyValueCodingAndObservingOfAnnouncedProperties) {
  auto r = Reader::alloc()->initWithPages(1);
  r->setValue_forKey("Hello"_ns, "title"_ns);
  EXPECT_EQ(r->title()->utf8(), "Hello");
  EXPECT_EQ(as<NSString>(r->valueForKey("title"_ns))->utf8(), "Hello");
  auto o = Observer::new_();
  r->addObserver_forKeyPath_options_context(o, "orientation"_ns,
                                            NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
                                            nullptr);
  r->setOrientation(3);
  r->setValue_forKey(box(2), "orientation"_ns);
  ASSERT_EQ(o->seen.size(), 2u);
  EXPECT_EQ(o->seen[0], "orientation 1->3");
  EXPECT_EQ(o->seen[1], "orientation 3->2");
  r->removeObserver_forKeyPath(o, "orientation"_ns);
  r->setOrientation(5);
  EXPECT_EQ(o->seen.size(), 2u);
  // A freed observer is not called.
  auto gone = Observer::new_();
  r->addObserver_forKeyPath_options_context(gone, "orientation"_ns, NSKeyValueObservingOptionNew, nullptr);
  gone.reset();
  r->setOrientation(6);
  expectFaults(1, [&] { r->valueForKey("nothing"_ns); });
}

TEST_F(ObjectTest, AssociatedValuesAndMonitor) {
  static const char kKey = 0, kWeak = 0;
  auto r = Reader::new_();
  auto v = "value"_ns;
  r->setAssociatedObject(&kKey, v);
  EXPECT_EQ(r->associatedObject(&kKey), v);
  {
    auto temp = NSObject::new_();
    r->setAssociatedObject(&kWeak, temp, OBJC_ASSOCIATION_ASSIGN);
    EXPECT_EQ(r->associatedObject(&kWeak), temp);
  }
  EXPECT_EQ(r->associatedObject(&kWeak), nullptr);
  r->setAssociatedObject(&kKey, nullptr);
  EXPECT_EQ(r->associatedObject(&kKey), nullptr);

  // The monitor is recursive and excludes other threads.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        NSSynchronized outer(r);
        NSSynchronized inner(r);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
}

TEST_F(ObjectTest, DescriptionsAndCopies) {
  auto o = NSObject::new_();
  EXPECT_EQ(o->description()->utf8().rfind("<NSObject: 0x", 0), 0u);
  expectFaults(1, [&] { EXPECT_EQ(o->copy(), nullptr); });  // not copyable
  auto m = NSMutableString::stringWithString("ab"_ns);
  auto c = m->copy();
  EXPECT_FALSE(c->isKindOfClass(NSMutableString::class_()));
  m->appendString("c"_ns);
  EXPECT_EQ(as<NSString>(c)->utf8(), "ab");
}

TEST_F(ObjectTest, ExceptionsAreCaughtByTheGuard) {
  LogCapture log;
  bool ok = NSRunGuarded([] {
    NSException::raise_format(NSInternalInconsistencyException, "broken"_ns);
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.contains("exception reason: broken"));
  EXPECT_TRUE(log.contains("exception callStackSymbols:"));
}

}  // namespace
