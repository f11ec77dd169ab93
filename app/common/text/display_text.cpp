/*
 * Shortens text and picks initials without leaving half a character behind.
 */
#include "app/common/text/display_text.h"

#include "kit/text.h"

QString cutText(const QString &text, qsizetype limit, const QString &ellipsis) {
  if (limit < 0) limit = 0;
  if (text.size() <= limit) return text;
  qsizetype end = limit;
  // An emoji at the start with a limit of 1 leaves only the ellipsis.
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end) + ellipsis;
}

QString initialOf(const QString &name, const QString &fallback) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return fallback;
  return kit::text::takeGraphemes(trimmed, 1).toUpper();
}
