// The default notification centre: synchronous delivery by name and sender.
#include <gtest/gtest.h>

#include "qxp/notification_center.h"

using qxp::Notification;
using qxp::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder) {
  auto& center = NotificationCenter::Default();
  int sender = 0, otherSender = 0;
  std::vector<std::string> seen;
  int any = center.AddObserver("", nullptr,
                               [&](const Notification& n) { seen.push_back("any:" + n.name); });
  int named =
      center.AddObserver("Ping", &sender, [&](const Notification& n) { seen.push_back("ping"); });
  PlistDictionary info;
  info["Done"] = 1LL;
  const PlistDictionary* delivered = nullptr;
  int withInfo =
      center.AddObserver("Ping", nullptr, [&](const Notification& n) { delivered = n.userInfo; });
  center.Post("Ping", &otherSender, &info);
  center.Post("Ping", &sender);
  center.Post("Pong");
  EXPECT_EQ(seen, (std::vector<std::string>{"any:Ping", "any:Ping", "ping", "any:Pong"}));
  EXPECT_EQ(delivered, nullptr);  // the last Ping carried none
  center.Post("Ping", nullptr, &info);
  EXPECT_EQ(delivered, &info);  // the poster's dictionary itself, not a copy
  center.RemoveObserver(any);
  center.RemoveObserver(named);
  center.RemoveObserver(withInfo);
  seen.clear();
  center.Post("Ping", &sender);
  EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalled) {
  auto& center = NotificationCenter::Default();
  int second = 0;
  int calls = 0;
  int first = center.AddObserver("Quit", nullptr,
                                 [&](const Notification&) { center.RemoveObserver(second); });
  second = center.AddObserver("Quit", nullptr, [&](const Notification&) { ++calls; });
  center.Post(qxp::kApplicationWillTerminateNotification);
  center.Post("Quit");
  EXPECT_EQ(calls, 0);
  center.RemoveObserver(first);
  EXPECT_STREQ(qxp::kApplicationWillTerminateNotification,
               "NSApplicationWillTerminateNotification");
}
