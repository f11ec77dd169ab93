#pragma once
// One switch for every animation of the UI kit (page transitions, sheets, page views, shimmer).
// Tests turn it off so that every transition completes at once.

namespace kit {

class Motion {
 public:
  static bool enabled();
  static void setEnabled(bool on);
};

}  // namespace kit
