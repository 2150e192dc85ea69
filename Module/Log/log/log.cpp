#include "log.h"

#include <cstdarg>
#include <iostream>
#include <mutex>
#include <string>

#include <log4cpp/Category.hh>
#include <log4cpp/Configurator.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/PropertyConfigurator.hh>
#include <log4cpp/RollingFileAppender.hh>

#include "MyLogLayout.h"
#include "Public.h"
#include "qxp/process_info.h"
#include "std_file.h"
#include "std_objc.h"
#include "std_path.h"
#include "std_str.h"

log4cpp::Category* g_root = nullptr;

namespace {

const char kLogFileName[] = "QxBasicsUsing.log";
const char kDefaultLogFileName[] = "qxdriver.log";
const char kConfigFile[] = "Contents/MacOS/log_config.ini";

// Guards the check "root has no appender" together with the attaching that follows it.
std::mutex g_setupMutex;
// Serialises appends: the rolling file's roll-over is not safe under concurrent appends.
std::mutex g_appendMutex;
// The first set-up that log_handler triggers runs once, however many threads log at once.
std::once_flag g_firstSetup;

// log4cpp builds its category hierarchy lazily and without a lock on the first getRoot();
// the first touch goes through this function-local static so that concurrent first records
// cannot race inside log4cpp.
log4cpp::Category& Root() {
  static log4cpp::Category& root = log4cpp::Category::getRoot();
  return root;
}

// "<home>/Library/Logs/<executable name>/"; "" when no home folder is known.
std::string LogFolder() {
  std::string home = qxp::HomeFolder();
  if (home.empty()) return std::string();
  return home + "/Library/Logs/" + STD_PATH_GetNameA(STD_OBJC_GetCurrentAppPath()) + "/";
}

// Caller holds g_setupMutex.
void SetCategoryAppenderLocked(const char* fileName) {
  std::string folder = LogFolder();
  if (!folder.empty()) STD_FILE_EnsureDirExistA(folder);
  log4cpp::Category& root = Root();
  g_root = &root;
  // The appender opens (and creates) its file, so it is made only when it will be used.
  if (folder.empty() || !root.getAllAppenders().empty()) return;
  std::string name = fileName ? fileName : kDefaultLogFileName;
  auto* appender = new log4cpp::RollingFileAppender(name, folder + name, 102400, 1, true, 0644);
  auto* layout = new log4cpp::PatternLayout();
  layout->setConversionPattern("[%t] %d %m%n ");
  appender->setLayout(layout);
  root.addAppender(appender);
  root.setPriority(log4cpp::Priority::DEBUG);
}

}  // namespace

void InitLog(const char*) {
  std::lock_guard<std::mutex> lock(g_setupMutex);
  log4cpp::Category& root = Root();
  if (g_root && !root.getAllAppenders().empty()) return;

  // Without a known bundle folder the name would be read relative to the working folder;
  // an empty name fails like a missing file.
  std::string bundle = get_module_path();
  std::string config = bundle.empty() ? std::string() : bundle + kConfigFile;
  try {
    log4cpp::PropertyConfigurator::configure(config);
  } catch (const log4cpp::ConfigureFailure& failure) {
    std::cerr << "configure problem " << failure.what() << "\n";
    std::cerr.flush();
    auto* console = new log4cpp::OstreamAppender("stdin", &std::cout);
    console->setLayout(new MyLogLayout());
    root.addAppender(console);
    root.setPriority(log4cpp::Priority::DEBUG);
  }
  SetCategoryAppenderLocked(kLogFileName);
}

void setCategoryAppender(const char* fileName) {
  std::lock_guard<std::mutex> lock(g_setupMutex);
  SetCategoryAppenderLocked(fileName);
}

void setCategoryAppenderSafe(const char* fileName) { setCategoryAppender(fileName); }

void log_handler(const char* function, const char* file, int line, int level, const char* format,
                 ...) {
  if (!format || !*format) return;
  if (level > Root().getPriority()) return;

  va_list args;
  va_start(args, format);
  char* buffer = STD_FormatArgBufferA(format, args);
  va_end(args);
  std::string text = buffer ? buffer : "";
  delete[] buffer;

  // g_root is written under the set-up lock (InitLog may run on another thread right now),
  // so it is read only under that lock; records use the root category itself.
  std::call_once(g_firstSetup, [] {
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (!g_root) SetCategoryAppenderLocked(kLogFileName);
  });
  if (text.empty() || level > Root().getPriority()) return;

  const std::string fn = function ? function : "";
  std::string record;
  log4cpp::Priority::Value priority;
  switch (level) {
    case 300:
      record =
          "(" + std::string(file ? file : "") + ":" + fn + ", " + std::to_string(line) + ")" + text;
      priority = log4cpp::Priority::ERROR;
      break;
    case 400:
      record = "(" + fn + ")" + text;
      priority = log4cpp::Priority::WARN;
      break;
    case 600:
      record = text;
      priority = log4cpp::Priority::INFO;
      break;
    case 700:
      record = text;
      priority = log4cpp::Priority::DEBUG;
      break;
    default:
      return;
  }
  std::lock_guard<std::mutex> lock(g_appendMutex);
  // The string overload: the record is finished text, never read as a format.
  Root().log(priority, record);
}

void wlog_handler(int, const wchar_t*, ...) {}
