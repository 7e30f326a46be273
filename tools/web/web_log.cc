/*
 * Formats an event as one stamped line and writes it to standard error. LogLine supplies the
 * present time and process id; LogLineText depends only on its arguments and the time zone.
 */
#include "tools/web/web_log.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace web {

std::string LogLineText(long long epoch_seconds, int pid, const std::string& text) {
  const time_t t = static_cast<time_t>(epoch_seconds);
  tm local {};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " vellomar-web[" + std::to_string(pid) + "]: ";
  // One line whatever the text holds.
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line + "\n";
}

void LogLine(const std::string& text) {
  const std::string line = LogLineText(static_cast<long long>(time(nullptr)), static_cast<int>(getpid()), text);
  // A failed or short write is not tried again, so logging does not hold up the caller with
  // retries.
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace web
