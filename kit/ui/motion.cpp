#include "kit/ui/motion.h"

namespace kit {

namespace {
bool &motionFlag() {
  static bool on = true;
  return on;
}
}  // namespace

bool Motion::enabled() { return motionFlag(); }
void Motion::setEnabled(bool on) { motionFlag() = on; }

}  // namespace kit
