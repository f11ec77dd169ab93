#pragma once
// The help articles about Talvik that the local assistant answers from, ranked by BM25.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace cloud::local::assistant {

struct HelpArticle {
  QString id;     // the file name without ".md" ("send-money")
  QString title;  // its first "# " heading
  QString body;   // the markdown under the heading
};

struct HelpHit {
  const HelpArticle *article = nullptr;
  double score = 0;
};

class HelpCorpus {
 public:
  explicit HelpCorpus(QList<HelpArticle> articles);
  // The articles shipped with the cloud (resources under :/assistant/help), read once.
  static const HelpCorpus &shipped();

  const QList<HelpArticle> &articles() const { return all; }
  // The best `limit` articles for `query` with a score above zero, best first.
  QList<HelpHit> search(const QString &query, int limit = 3) const;

  // Lower-case word stems of a text without stop words: what is indexed and searched.
  static QStringList terms(const QString &text);

 private:
  QList<HelpArticle> all;
  QList<QHash<QString, int>> frequencies;  // per article
  QList<int> lengths;
  QHash<QString, int> documentCounts;
  double averageLength = 0;
};

}  // namespace cloud::local::assistant
