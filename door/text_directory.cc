/*
 * Turns the caller's language number into a configured directory, reading both afresh each call.
 */
#include "door/text_directory.h"

#include "door/door_session.h"

namespace vellomar {

std::string CallerTextDir() {
  int language = Caller().Language();
  if (language < 1 || language > 5) language = 1;
  return Config().LanguageDir(language);
}

}  // namespace vellomar
