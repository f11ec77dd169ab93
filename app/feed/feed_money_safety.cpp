/*
 * Judges a text by two tests that must both pass: a long run of digits and at least one payment
 * cue. Own-site links and certificate numbers are blanked out first, so their digits cannot make
 * up a run. The digit test comes before the cue loop, so a text without a run costs one search.
 */
#include "app/feed/feed_money_safety.h"

#include <QList>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

struct FeedMoneyPatterns {
  QRegularExpression ownLink;
  QRegularExpression certificateNumber{u"\\btc[a-z]{2}-\\d{4}-\\d{6}\\b"_s, QRegularExpression::CaseInsensitiveOption};
  // Each digit may be followed by one space or hyphen, so "0123-456 789 0" is a single run of
  // eleven, while a comma or two spaces in a row end the run.
  QRegularExpression digitRun{u"(?:\\d[\\s-]?){10,}"_s};
  QList<QRegularExpression> cues;

  FeedMoneyPatterns() {
    const QString host = QRegularExpression::escape(QUrl(QStringLiteral(TALVIK_WEB_SITE)).host());
    ownLink = QRegularExpression(u"https?://(?:www\\.)?"_s + host + u"/\\S*"_s, QRegularExpression::CaseInsensitiveOption);
    static const char *words[] = {"account", "acct", "a/c", "transfer", "send me", "send to", "pay me", "pay to",
                                  "bank", "naira", "deposit", "alert me", "my number", "gtb", "gtbank", "zenith",
                                  "uba", "access bank", "first bank", "wema", "kuda", "opay", "palmpay", "moniepoint",
                                  "fidelity", "sterling", "polaris", "fcmb", "stanbic", "union bank", "ecobank",
                                  "keystone", "jaiz", "providus", "momo"};
    // The look-arounds keep a cue from matching inside a longer word: "uba" is found in "uba 0123"
    // but not in "cubana". They know lower-case letters only, so the text must be lower-cased
    // before matching.
    for (const char *w : words)
      cues << QRegularExpression(u"(?<![a-z0-9])"_s + QRegularExpression::escape(QString::fromLatin1(w)) +
                                 u"(?![a-z0-9])"_s);
  }
};

const FeedMoneyPatterns &feedMoneyPatterns() {
  static const FeedMoneyPatterns p;
  return p;
}

}  // namespace

bool FeedMoneySafety::looksLikeOffPlatformPayment(const QString &text) {
  if (text.isEmpty()) return false;
  const FeedMoneyPatterns &p = feedMoneyPatterns();
  QString t = text.toLower();
  t.replace(p.ownLink, u" "_s);
  t.replace(p.certificateNumber, u" "_s);
  if (!p.digitRun.match(t).hasMatch()) return false;
  for (const QRegularExpression &cue : p.cues)
    if (cue.match(t).hasMatch()) return true;
  return false;
}
