#pragma once
// Adlam to Latin letters, for readers who do not read the script.

#include <QString>

namespace app {

// The Latin spelling of `text`; everything that is not Adlam passes through unchanged.
QString adlamToLatin(const QString &text);

}  // namespace app
