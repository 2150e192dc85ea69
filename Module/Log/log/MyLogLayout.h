// Line layout of the console fallback:
// "DD/MM hh:mm:ss PRIO<ndc>: [category] message\n" in local time, the priority name
// right-aligned in 5 columns, the bracketed category only for a named category.
#pragma once

#include <string>

#include <log4cpp/BasicLayout.hh>

class MyLogLayout : public log4cpp::BasicLayout {
 public:
  ~MyLogLayout() override;
  std::string format(const log4cpp::LoggingEvent& event) override;
};
