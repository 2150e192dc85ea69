#include "MyLogLayout.h"

#include <cstdio>
#include <ctime>

#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/Priority.hh>

MyLogLayout::~MyLogLayout() = default;

std::string MyLogLayout::format(const log4cpp::LoggingEvent& event) {
  time_t seconds = event.timeStamp.getSeconds();
  struct tm local = {};
  localtime_r(&seconds, &local);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02d/%02d %02d:%02d:%02d ", local.tm_mday, local.tm_mon + 1,
           local.tm_hour, local.tm_min, local.tm_sec);

  std::string line = stamp;
  const std::string& name = log4cpp::Priority::getPriorityName(event.priority);
  if (name.size() < 5) line.append(5 - name.size(), ' ');
  line += name;
  line += event.ndc;
  line += ": ";
  if (!event.categoryName.empty()) line += "[" + event.categoryName + "] ";
  line += event.message;
  line += "\n";
  return line;
}
