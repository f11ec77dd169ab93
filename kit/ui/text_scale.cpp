/*
 * Multiplies the size of each listed text style in a copy of the theme, so the caller's theme
 * stays unscaled: 14 pixels at a scale of 1.25 become 17.5.
 */
#include "kit/ui/text_scale.h"

namespace kit {

ThemeData withTextScale(const ThemeData &theme, qreal scale) {
  ThemeData out = theme;
  for (TextStyle *style : {&out.text.displaySmall, &out.text.headlineMedium, &out.text.headlineSmall,
                           &out.text.titleLarge, &out.text.titleMedium, &out.text.titleSmall, &out.text.bodyLarge,
                           &out.text.bodyMedium, &out.text.bodySmall, &out.text.labelLarge, &out.text.labelMedium,
                           &out.appBarTitle})
    style->size *= scale;
  return out;
}

}  // namespace kit
