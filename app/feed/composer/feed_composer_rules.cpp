/*
 * Turns plain composer state into decisions and wording without touching a widget: whether a post
 * may go out, what the counter and thread button show, and how prices, file names, durations and
 * drafts are read or rewritten. The functions work from their arguments alone and leave it to the
 * caller to apply the result. Word limits and word counts come from FeedService, so the checks
 * here and the service share one measure.
 */
#include "app/feed/composer/feed_composer_rules.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "app/feed/feed_service.h"

using namespace Qt::StringLiterals;

namespace feedcomposer {

int wordLimit(bool asBusiness) { return asBusiness ? FeedService::businessWordLimit : FeedService::wordLimit; }

// The first part needs text unless a picture or video stands in for it, and a quote gets no such
// substitute. Later parts need text whatever is attached, and one part over the limit blocks the
// whole thread.
bool canPostWith(bool posting, int pictures, const QStringList &parts, bool quoting, bool video, bool asBusiness) {
  if (posting || parts.isEmpty()) return false;
  const bool body = !parts.front().trimmed().isEmpty() || (!quoting && (pictures > 0 || video));
  if (!body) return false;
  const int limit = wordLimit(asBusiness);
  for (const QString &p : parts)
    if (FeedService::wordCount(p) > limit) return false;
  for (qsizetype i = 1; i < parts.size() && parts.size() >= 2; ++i)
    if (parts[i].trimmed().isEmpty()) return false;
  return true;
}

WordCountLook wordCountLook(int count, int limit) {
  WordCountLook look;
  // Hidden below a fifth of the limit: with 250 the counter appears at 50 words, turns amber at
  // 150 (100 left) and red at 251.
  if (count * 5 < limit) return look;
  look.shown = true;
  if (count > limit) {
    look.text = u"%1 words over"_s.arg(count - limit);
    look.color = QColor(0xFFDC2626);
    look.weight = 700;
  } else if (limit - count <= 100) {
    look.text = u"%1 / %2 words"_s.arg(count).arg(limit);
    look.color = QColor(0xFFF59E0B);
    look.weight = 700;
  } else {
    look.text = u"%1 / %2 words"_s.arg(count).arg(limit);
  }
  return look;
}

ThreadButtonLook threadButtonLook(int count, int limit, bool canSplit) {
  ThreadButtonLook look;
  const bool over = count > limit;
  // With a limit of 250 this holds from 200 to 250 words; past the limit the overflow wording
  // takes over.
  look.near = !over && count >= qRound(limit * 0.8);
  if (over && canSplit) {
    look.label = u"Move the extra %1 words to a new post"_s.arg(count - limit);
    look.detail = u"Split at a paragraph or sentence, nothing is lost"_s;
    look.action = ThreadButtonLook::Action::split;
    look.warning = true;
  } else if (over) {
    look.label = u"%1 words over the limit"_s.arg(count - limit);
    look.detail = u"Shorten this post to post it"_s;
  } else if (look.near) {
    look.label = u"Continue in a new post"_s;
    look.detail = u"%1 words left in this one"_s.arg(limit - count);
    look.action = ThreadButtonLook::Action::add;
  } else {
    look.label = u"Add to thread"_s;
    look.action = ThreadButtonLook::Action::add;
  }
  return look;
}

qint64 priceKoboOf(const QString &text) {
  QString t = text.trimmed();
  t.remove(u',');
  static const QRegularExpression number(u"^(\\d*)(?:\\.(\\d*))?$"_s);
  const QRegularExpressionMatch m = number.match(t);
  if (t.isEmpty() || !m.hasMatch()) return 0;
  const QString whole = m.captured(1), fraction = m.captured(2);
  if (whole.isEmpty() && fraction.isEmpty()) return 0;  // a lone point
  // Far beyond any allowed price: kept large so that the service refuses it with its own sentence.
  if (whole.size() > 15) return std::numeric_limits<qint64>::max() / 4;
  // "1,234.565" gives 123400, plus 56 from two decimals, plus 1 because the third is 5: 123457.
  // The zero padding makes ".5" read as 50 kobo.
  qint64 kobo = (whole.isEmpty() ? 0 : whole.toLongLong()) * 100;
  const QString digits = (fraction + u"000"_s).left(3);
  kobo += digits.left(2).toLongLong();
  if (digits.at(2) >= u'5') kobo += 1;
  return kobo > 0 ? kobo : 0;
}

QString videoExtensionOf(const QString &fileName) {
  const QStringList pieces = fileName.split(u'.');
  if (pieces.size() < 2) return u"mp4"_s;
  QString ext = pieces.last();
  static const QRegularExpression other(u"[^A-Za-z0-9]"_s);
  ext.remove(other);
  return ext.isEmpty() ? u"mp4"_s : ext;
}

QString videoDurationLabel(qint64 ms) {
  // 65999 ms gives "1:05": part seconds are dropped, and minutes run past 59 instead of becoming
  // hours. An unknown length of 0 gives no label.
  if (ms < 1) return {};
  const qint64 seconds = ms / 1000;
  return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

FeedEditValue withMentionStarted(const FeedEditValue &value) {
  const QString &text = value.text;
  int start = value.start, end = value.end;
  // A negative position means no caret, so the mention goes at the end. The swap and clamps below
  // keep a backward or outdated selection from indexing outside the text.
  if (start < 0 || end < 0) start = end = int(text.size());
  if (start > end) std::swap(start, end);
  start = std::min(start, int(text.size()));
  end = std::min(end, int(text.size()));
  const QChar before = start == 0 ? QChar(u' ') : text.at(start - 1);
  const QString insertion = before.isSpace() ? u"@"_s : u" @"_s;
  FeedEditValue out;
  out.text = text.left(start) + insertion + text.mid(end);
  out.start = out.end = start + int(insertion.size());
  return out;
}

QString mergedForBusiness(const QStringList &parts) {
  if (parts.isEmpty()) return {};
  QString merged = parts.front();
  while (!merged.isEmpty() && merged.back().isSpace()) merged.chop(1);
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString t = parts[i].trimmed();
    if (!t.isEmpty()) merged += u"\n\n"_s + t;
  }
  return merged;
}

}  // namespace feedcomposer
