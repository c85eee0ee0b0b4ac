// The shell's alert queue for tests: alerts are kept in order and shown one
// at a time; answering the front one runs its block.
#pragma once

#include <vector>

#include "Classes/BaseModule/Header/QVAlertViewController.h"

namespace test_support {

class TestAlertQueue : public NSObject, public QVAlertViewControllerDelegate {
  NS_CLASS(TestAlertQueue, NSObject)
 public:
  std::vector<Ref<QVAlertViewController>> alerts;

  // A new queue, installed as the app's; the app holds it weakly, so the
  // test keeps it, and installs {} when done.
  static Ref<TestAlertQueue> install() {
    auto queue = TestAlertQueue::new_();
    Weak<TestAlertQueue> wq = queue;
    QVAlertViewController::installQueue({[wq](const Ref<QVAlertViewController>& a) {
                                           if (auto q = wq.lock()) {
                                             a->setDelegate(Weak<QVAlertViewControllerDelegate>(q));
                                             q->alerts.push_back(a);
                                           }
                                         },
                                         [wq]() -> Ref<QVAlertViewController> {
                                           auto q = wq.lock();
                                           return q ? q->front() : nullptr;
                                         }});
    return queue;
  }

  // Button 0 is the cancel button, then the others; only the front alert
  // answers.
  void alertViewController_didDismissWithButtonIndex(const Ref<QVAlertViewController>& alert, NSInteger i) override {
    if (alerts.empty() || alerts.front() != alert) return;
    alerts.erase(alerts.begin());
    if (i == 0) {
      if (alert->cancelBlock()) alert->cancelBlock()();
    } else if (alert->dismissBlock()) {
      alert->dismissBlock()(static_cast<int32_t>(i - 1));
    }
  }
  // Presses button i of the front alert (held here: answering drops it from
  // the list).
  void press(NSInteger i) {
    if (alerts.empty()) return;
    auto alert = alerts.front();
    alertViewController_didDismissWithButtonIndex(alert, i);
  }
  Ref<QVAlertViewController> front() const { return alerts.empty() ? nullptr : alerts.front(); }
};

}  // namespace test_support
