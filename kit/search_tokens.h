#pragma once
// The name normalisation and prefix rules of the people search, shared by the app's queries and the
// server's search cards so that what one writes the other finds. Code points are Unicode scalar values.

#include <QString>
#include <QStringList>

namespace kit {

class SearchTokens {
 public:
  // Adlam and Latin case and accent folding; every run of other characters becomes one blank; trimmed.
  static QString normalize(const QString &text);
  // The normalised pieces of at least 2 code points, in order.
  static QStringList words(const QString &text);
  // At most 3 prefixes to query for, longest first; words over 12 code points are cut to 6.
  static QStringList queryPrefixes(const QString &query);
  // The one prefix a text without words can still be found by; empty when there is none.
  static QString matchablePrefix(const QString &text);

  // What a search card holds so that every query prefix of these texts finds it: each prefix of each
  // normalised piece, up to the longest prefix a query asks for.
  static QStringList indexPrefixes(const QStringList &texts);
  // Whether every word of `query` begins some word of one of `texts` (a query without words matches).
  static bool matchesAllWords(const QString &query, const QStringList &texts);

  static constexpr int longWord = 12;   // a longer word is searched by
  static constexpr int longWordCut = 6;  // its first this many code points
};

}  // namespace kit
