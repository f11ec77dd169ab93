/*
 * Reads the texts of one author's active posts and derives a short ranked list of topics from
 * them. The two halves meet only in a plain list of strings, so topics can be computed from texts
 * of other origin too. Counting is per post, not per occurrence, and the order of the input texts
 * settles ties.
 */
#include "cloud/local/api/admin/post_interests.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace cloud::local::post_interests {

namespace {

// Words that say nothing of a subject.
const QSet<QString> &commonWords() {
  // Entries must be lowercase, since words are lowercased before the lookup. Words under five
  // characters need no entry because the word pattern skips them.
  static const QSet<QString> words{
      u"about"_s, u"after"_s, u"again"_s, u"their"_s, u"there"_s, u"these"_s, u"those"_s, u"which"_s, u"while"_s,
      u"would"_s, u"could"_s, u"should"_s, u"where"_s, u"every"_s, u"today"_s, u"thanks"_s, u"thank"_s, u"please"_s,
      u"really"_s, u"still"_s, u"being"_s, u"other"_s, u"because"_s, u"before"_s, u"first"_s, u"great"_s, u"little"_s,
      u"people"_s, u"something"_s, u"things"_s, u"think"_s, u"through"_s, u"under"_s, u"until"_s, u"what's"_s,
      u"going"_s, u"never"_s, u"always"_s, u"anyone"_s, u"everyone"_s, u"someone"_s, u"right"_s, u"where's"_s};
  return words;
}

struct Tally {
  QHash<QString, qint64> counts;
  QHash<QString, qsizetype> firstSeen;
  void add(const QString &word) {
    // The size before insertion serves as the rank: 0 for the first word, 1 for the next.
    if (!firstSeen.contains(word)) firstSeen.insert(word, firstSeen.size());
    ++counts[word];
  }
  QStringList ranked(qint64 atLeast) const {
    QStringList words;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() >= atLeast) words << it.key();
    // Hash iteration order is arbitrary; the unique first-seen ranks make the result repeatable
    // when counts are equal.
    std::sort(words.begin(), words.end(), [&](const QString &a, const QString &b) {
      return counts[a] != counts[b] ? counts[a] > counts[b] : firstSeen[a] < firstSeen[b];
    });
    return words.mid(0, topicsKept);
  }
};

}  // namespace

QStringList topicsOf(const QStringList &texts) {
  // The lookbehind rejects a # that follows a word character or another #, so "a#bc" yields no
  // tag.
  static const QRegularExpression hashtag(u"(?<![\\w#])#(\\w{2,40})"_s, QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression word(u"\\b([\\p{L}][\\p{L}'-]{4,39})\\b"_s, QRegularExpression::UseUnicodePropertiesOption);
  Tally tags, words;
  for (const QString &text : texts) {
    QSet<QString> seenTags, seenWords;
    for (auto m = hashtag.globalMatch(text); m.hasNext();) seenTags.insert(m.next().captured(1).toLower());
    for (auto m = word.globalMatch(text); m.hasNext();) {
      const QString w = m.next().captured(1).toLower();
      if (!commonWords().contains(w)) seenWords.insert(w);
    }
    // In the order they first appear in the text, so ties keep the writer's order.
    for (auto m = hashtag.globalMatch(text); m.hasNext();) {
      const QString t = m.next().captured(1).toLower();
      // Removal succeeds once per text, so repeating a tag within one post adds a single count.
      if (seenTags.remove(t)) tags.add(t);
    }
    for (auto m = word.globalMatch(text); m.hasNext();) {
      const QString w = m.next().captured(1).toLower();
      if (seenWords.remove(w)) words.add(w);
    }
  }
  // Hashtags are what a writer names as the subject; without any, a word must come back in two posts.
  const QStringList named = tags.ranked(1);
  // For example, "garden garden" and "Garden tomatoes" give garden 2 and tomatoes 1, so only
  // garden is returned.
  return named.isEmpty() ? words.ranked(2) : named;
}

QStringList publicPostTexts(Store &store, const QString &uid) {
  QuerySpec spec;
  spec.collectionPath = u"feedPosts"_s;
  spec.filters.push_back(Filter::where(u"authorId"_s, FilterOp::Equal, uid));
  spec.filters.push_back(Filter::where(u"active"_s, FilterOp::Equal, true));
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  spec.limit = postsRead;
  QStringList texts;
  // The limit applies before this check, so posts without a string text can leave fewer than
  // postsRead entries.
  for (const Document &d : store.query(spec, Caller::serverRights()))
    if (d.data.value(u"text"_s).isString()) texts << d.data.value(u"text"_s).toString();
  return texts;
}

}  // namespace cloud::local::post_interests
