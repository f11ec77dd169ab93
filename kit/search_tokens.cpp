/*
 * Folds free text into blank-separated pieces and derives from them both the prefixes a query asks
 * for and the prefixes a search card stores. Both sides go through normalize first, so they
 * compare text folded the same way. Lengths and cuts count code points, not QString's UTF-16
 * units, because an Adlam letter takes two units. The limits of both sides depend on each other: a
 * query prefix has at most longWord code points, and the index holds the prefixes of each piece up
 * to that length.
 */
#include "kit/search_tokens.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kit {

namespace {

using CodePoints = QList<char32_t>;

CodePoints codePoints(const QString &s) {
  CodePoints out;
  for (uint c : s.toUcs4()) out.push_back(char32_t(c));
  return out;
}

QString fromCodePoints(const CodePoints &cps, qsizetype from = 0, qsizetype count = -1) {
  QString out;
  const qsizetype end = count < 0 ? cps.size() : std::min(cps.size(), from + count);
  for (qsizetype i = from; i < end; ++i) {
    const char32_t c = cps[i];
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

qsizetype length(const QString &s) { return s.toUcs4().size(); }
QString head(const QString &s, qsizetype n) { return fromCodePoints(codePoints(s), 0, n); }

// The keys are lower case only, so a character must be lowercased before it is looked up here.
const QHash<char32_t, char32_t> &latinFolds() {
  static const QHash<char32_t, char32_t> table = [] {
    QHash<char32_t, char32_t> t;
    const auto add = [&t](const char16_t *from, char32_t to) {
      for (const char32_t c : codePoints(QString::fromUtf16(from))) t.insert(c, to);
    };
    add(u"àáâãäåā", U'a');
    add(u"èéêëēẹ", U'e');
    add(u"ìíîïī", U'i');
    add(u"òóôõöōọ", U'o');
    add(u"ùúûüū", U'u');
    add(u"ç", U'c');
    add(u"ñ", U'n');
    add(u"şṣ", U's');
    add(u"źž", U'z');
    add(u"ý", U'y');
    return t;
  }();
  return table;
}

// Capitals are not kept, so this test has to follow case folding. A letter that latinFolds lacks
// splits its word: "Søren" becomes "s ren".
bool kept(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || (c >= 0x1E922 && c <= 0x1E943) ||
         (c >= 0x1E950 && c <= 0x1E959);
}

QStringList pieces(const QString &normalized) {
  return normalized.split(u' ', Qt::SkipEmptyParts);
}

QString cutLong(const QString &word) {
  return length(word) > SearchTokens::longWord ? head(word, SearchTokens::longWordCut) : word;
}

}  // namespace

QString SearchTokens::normalize(const QString &text) {
  CodePoints cps = codePoints(text);
  // Adlam capitals lie 34 below their small letters: U+1E900 becomes U+1E922 and U+1E921 becomes
  // U+1E943.
  for (char32_t &c : cps)
    if (c >= 0x1E900 && c <= 0x1E921) c += 34;
  cps = codePoints(fromCodePoints(cps).toLower());
  CodePoints out;
  bool blank = false;
  for (char32_t c : cps) {
    c = latinFolds().value(c, c);
    // Skipped without touching `blank`, so a decomposed accent does not split a word: "e" followed
    // by U+0301 gives just "e".
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1E944 && c <= 0x1E94A)) continue;
    if (kept(c)) {
      out.push_back(c);
      blank = false;
    } else if (!blank) {
      out.push_back(U' ');
      blank = true;
    }
  }
  return fromCodePoints(out).trimmed();
}

QStringList SearchTokens::words(const QString &text) {
  QStringList out;
  for (const QString &p : pieces(normalize(text)))
    if (length(p) >= 2) out << p;
  return out;
}

QStringList SearchTokens::queryPrefixes(const QString &query) {
  QStringList prefixes;
  for (const QString &w : words(query)) {
    const QString p = cutLong(w);
    if (!prefixes.contains(p)) prefixes << p;
  }
  if (prefixes.isEmpty()) {
    // Reached when no piece has two code points: "a b" is searched by "a", while "a" alone yields
    // nothing.
    const QString only = matchablePrefix(query);
    return only.isEmpty() ? QStringList() : QStringList{only};
  }
  std::stable_sort(prefixes.begin(), prefixes.end(),
                   [](const QString &a, const QString &b) { return length(a) > length(b); });
  return prefixes.mid(0, 3);
}

QString SearchTokens::matchablePrefix(const QString &text) {
  const QString n = normalize(text);
  if (length(n) < 2) return {};
  const QStringList parts = pieces(n);
  if (parts.isEmpty()) return {};
  for (const QString &p : parts)
    if (length(p) >= 2) return cutLong(p);
  return cutLong(parts.first());
}

QStringList SearchTokens::indexPrefixes(const QStringList &texts) {
  QStringList out;
  QSet<QString> seen;
  for (const QString &text : texts) {
    for (const QString &piece : pieces(normalize(text))) {
      const CodePoints cps = codePoints(piece);
      const qsizetype longest = std::min<qsizetype>(cps.size(), longWord);
      // Starts at 1 because matchablePrefix can return a single code point. A 13-letter piece
      // stores its prefixes of 1 to 12 letters: a query of 12 letters is looked up uncut, one of
      // all 13 by its first 6.
      for (qsizetype n = 1; n <= longest; ++n) {
        const QString p = fromCodePoints(cps, 0, n);
        if (!seen.contains(p)) {
          seen.insert(p);
          out << p;
        }
      }
    }
  }
  return out;
}

// Compares whole, uncut words, so it tells apart long names that share their first 6 code points.
bool SearchTokens::matchesAllWords(const QString &query, const QStringList &texts) {
  QStringList candidates;
  for (const QString &t : texts) candidates << words(t);
  for (const QString &w : words(query)) {
    const bool found = std::any_of(candidates.begin(), candidates.end(), [&](const QString &c) { return c.startsWith(w); });
    if (!found) return false;
  }
  return true;
}

}  // namespace kit
