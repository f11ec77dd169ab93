/*
 * Ranks help articles against a question with the BM25 formula. The constructor breaks each
 * article into terms and stores their counts, the article lengths and the average length; search
 * reads these tables and changes nothing. Articles and questions pass through the same terms
 * function, which is what lets their words meet. The tables run parallel to the article list, so
 * one index serves them all.
 */
#include "cloud/local/assistant/help_corpus.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace cloud::local::assistant {

namespace retrieval {

// k1 sets how soon repeats stop adding: in an article of average length one occurrence weighs 1,
// three weigh about 1.57, and no number reaches 2.2. b sets how strongly long articles are marked
// down.
constexpr double k1 = 1.2;
constexpr double b = 0.75;

const QSet<QString> &stopWords() {
  static const QSet<QString> words{
      "a",    "an",   "and",  "are",  "as",   "at",    "be",   "by",   "can",  "could", "do",   "does", "for",
      "from", "get",  "how",  "i",    "if",   "in",    "into", "is",   "it",   "kesu",  "me",   "my",   "of",
      "on",   "or",   "our",  "please", "should", "so", "talvik", "tell", "that", "the", "their", "then",
      "there", "this", "to",  "up",   "use",  "want",  "was",  "we",   "what", "when",  "where", "which",
      "who",  "why",  "will", "with", "would", "you",  "your"};
  return words;
}

// A light stem: enough that "sending", "sends" and "send" meet, not a linguist's stemmer.
QString stem(QString w) {
  // Only the first matching ending is removed, and the length tests leave short words such as
  // "bring" whole. A stem need not be a word: "string" becomes "str" in articles and questions
  // alike.
  if (w.size() > 5 && w.endsWith(QLatin1String("ing"))) w.chop(3);
  else if (w.size() > 4 && w.endsWith(QLatin1String("ied"))) w = w.left(w.size() - 3) + u'y';
  else if (w.size() > 4 && w.endsWith(QLatin1String("ies"))) w = w.left(w.size() - 3) + u'y';
  else if (w.size() > 4 && w.endsWith(QLatin1String("ed"))) w.chop(2);
  else if (w.size() > 3 && w.endsWith(u's') && !w.endsWith(QLatin1String("ss"))) w.chop(1);
  return w;
}

HelpArticle parse(const QString &id, const QString &text) {
  HelpArticle a;
  a.id = id;
  const QStringList lines = text.split(u'\n');
  qsizetype first = 0;
  for (; first < lines.size(); ++first)
    if (!lines[first].trimmed().isEmpty()) break;
  // Only the first line that is not blank can be the title, and it is then left out of the body.
  // Without one, or with nothing after the mark, the id serves as title.
  if (first < lines.size() && lines[first].startsWith(QLatin1String("# "))) {
    a.title = lines[first].mid(2).trimmed();
    ++first;
  }
  a.body = lines.mid(first).join(u'\n').trimmed();
  if (a.title.isEmpty()) a.title = id;
  return a;
}

}  // namespace retrieval

using namespace retrieval;

QStringList HelpCorpus::terms(const QString &text) {
  static const QRegularExpression word(QStringLiteral("[a-z0-9]+"));
  QStringList out;
  auto it = word.globalMatch(text.toLower());
  while (it.hasNext()) {
    const QString w = it.next().captured(0);
    // Stop words are matched before stemming, so the list holds them in their full forms.
    if (stopWords().contains(w)) continue;
    out << stem(w);
  }
  return out;
}

HelpCorpus::HelpCorpus(QList<HelpArticle> articles) : all(std::move(articles)) {
  qint64 total = 0;
  for (const HelpArticle &a : all) {
    // The title counts twice: it says what the article is about.
    const QStringList words = terms(a.title) + terms(a.title) + terms(a.body);
    QHash<QString, int> tf;
    for (const QString &w : words) ++tf[w];
    // The keys of `tf` are distinct, so a term adds one per article however often it occurs there:
    // this counts articles, not occurrences.
    for (auto it = tf.cbegin(); it != tf.cend(); ++it) ++documentCounts[it.key()];
    frequencies << tf;
    lengths << int(words.size());
    total += words.size();
  }
  averageLength = all.isEmpty() ? 0 : double(total) / double(all.size());
}

const HelpCorpus &HelpCorpus::shipped() {
  // Built once, on the first call, and kept until the program ends, so pointers in its hits stay
  // good.
  static const HelpCorpus corpus = [] {
    QList<HelpArticle> articles;
    const QDir dir(QStringLiteral(":/assistant/help"));
    // Sorted by name, which fixes the order of equally scored articles; chopped(3) below turns
    // "wallet.md" into the id "wallet".
    for (const QString &name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      articles << parse(name.chopped(3), QString::fromUtf8(f.readAll()));
    }
    return HelpCorpus(std::move(articles));
  }();
  return corpus;
}

QList<HelpHit> HelpCorpus::search(const QString &query, int limit) const {
  QStringList words = terms(query);
  // Repeating a word in the question must not raise its weight.
  words.removeDuplicates();
  QList<HelpHit> hits;
  const double n = double(all.size());
  for (qsizetype i = 0; i < all.size(); ++i) {
    double score = 0;
    for (const QString &w : words) {
      const int f = frequencies[i].value(w);
      // Besides saving work, this guards the division below: a term found here means the average
      // length is above zero.
      if (f == 0) continue;
      const double df = documentCounts.value(w);
      // The 1 inside the logarithm keeps common terms above zero: among 10 articles, a term in one
      // weighs about 1.99, a term in all about 0.05.
      const double idf = std::log(1.0 + (n - df + 0.5) / (df + 0.5));
      score += idf * (f * (k1 + 1)) / (f + k1 * (1 - b + b * lengths[i] / averageLength));
    }
    // Hits point into this corpus, so they must not outlive it. A question made only of stop words
    // gets none.
    if (score > 0) hits << HelpHit{&all[i], score};
  }
  std::stable_sort(hits.begin(), hits.end(), [](const HelpHit &x, const HelpHit &y) { return x.score > y.score; });
  if (hits.size() > limit) hits.resize(limit);
  return hits;
}

}  // namespace cloud::local::assistant
