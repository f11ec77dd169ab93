#pragma once
// The composer's rules that need no view: when Post is enabled, what the word counter and the thread
// button say, the typed price in kobo, the pending video's labels, and the text edits of mentions and of
// a thread folded into one business post.

#include <QColor>
#include <QString>
#include <QStringList>

#include "app/feed/feed_markup.h"

namespace feedcomposer {

// The words each part may hold.
int wordLimit(bool asBusiness);

bool canPostWith(bool posting, int pictures, const QStringList &parts, bool quoting, bool video,
                 bool asBusiness = false);

struct WordCountLook {
  bool shown = false;
  QString text;
  QColor color;  // invalid: the muted tone
  int weight = 500;
};
WordCountLook wordCountLook(int count, int limit);

struct ThreadButtonLook {
  enum class Action { none, add, split };
  QString label;
  QString detail;  // the second line; empty when there is none
  Action action = Action::none;
  bool warning = false;  // the amber look of a split
  bool near = false;
  QString accessibleName() const { return detail.isEmpty() ? label : label + QStringLiteral(". ") + detail; }
};
ThreadButtonLook threadButtonLook(int count, int limit, bool canSplit);

// The price field's text in kobo, exact to the typed digits (halves away from zero); 0 for what does
// not read as a positive number.
qint64 priceKoboOf(const QString &text);

QString videoExtensionOf(const QString &fileName);
QString videoDurationLabel(qint64 ms);

// "@" (or " @" after a character that is not white space) over the selection, the caret after it.
FeedEditValue withMentionStarted(const FeedEditValue &value);

// A thread as one post: the first part without trailing blanks, then every later non-blank part
// trimmed, each after a blank line.
QString mergedForBusiness(const QStringList &parts);

}  // namespace feedcomposer
