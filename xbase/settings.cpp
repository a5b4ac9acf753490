/*
 * Holds the one Settings object, built on the first call.
 */
#include "xbase/settings.h"

namespace xbase {

Settings& settings() {
  static Settings instance;
  return instance;
}

}  // namespace xbase
