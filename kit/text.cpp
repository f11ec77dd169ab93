/*
 * Cuts strings by two different units. The grapheme functions share one walk over Qt's boundary
 * finder, while the utf16 functions count code units and look only at the two units around a cut.
 */
#include "kit/text.h"

#include <QTextBoundaryFinder>

namespace kit::text {

namespace {
// True when a cut before index i would separate a surrogate pair.
bool splitsPair(const QString &s, qsizetype i) {
  return i > 0 && i < s.size() && s.at(i - 1).isHighSurrogate() && s.at(i).isLowSurrogate();
}

// Calls f(start, end) for each cluster until it returns false.
template <typename F>
void forEachCluster(const QString &s, F &&f) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    if (!f(start, end)) return;
    start = end;
  }
}
}  // namespace

QStringList graphemes(const QString &s) {
  QStringList out;
  forEachCluster(s, [&](qsizetype start, qsizetype end) {
    out << s.mid(start, end - start);
    return true;
  });
  return out;
}

qsizetype graphemeCount(const QString &s) {
  qsizetype n = 0;
  forEachCluster(s, [&](qsizetype, qsizetype) {
    ++n;
    return true;
  });
  return n;
}

QString takeGraphemes(const QString &s, qsizetype n) {
  if (n <= 0) return {};
  qsizetype taken = 0, cut = 0;
  forEachCluster(s, [&](qsizetype, qsizetype end) {
    cut = end;
    // Stops the walk at the n-th cluster; a shorter string runs out first and leaves cut at its
    // end.
    return ++taken < n;
  });
  return s.left(cut);
}

QString utf16Left(const QString &s, qsizetype maxUnits) {
  if (maxUnits >= s.size()) return s;
  if (maxUnits <= 0) return {};
  return s.left(splitsPair(s, maxUnits) ? maxUnits - 1 : maxUnits);
}

QString utf16Mid(const QString &s, qsizetype from, qsizetype len) {
  from = qBound(qsizetype(0), from, s.size());
  // Comparing len with the remainder, not from + len with the size, avoids overflow for a huge
  // len.
  qsizetype to = len < 0 || len > s.size() - from ? s.size() : from + len;
  if (splitsPair(s, from)) ++from;
  if (splitsPair(s, to)) --to;
  // A range inside one pair closes up: for a lone pair, from 0 and len 1 give to = 1, moved back
  // to 0.
  if (to <= from) return {};
  return s.mid(from, to - from);
}

QString collapseWhitespace(const QString &s) { return s.simplified(); }

}  // namespace kit::text
