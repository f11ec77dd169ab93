#pragma once
// Text cuts that respect what the user sees as one character.

#include <QString>
#include <QStringList>

namespace kit::text {

// Extended grapheme clusters: an emoji with its skin tone or a ZWJ family counts as one.
QStringList graphemes(const QString &s);
qsizetype graphemeCount(const QString &s);
QString takeGraphemes(const QString &s, qsizetype n);  // the first n clusters (all when fewer)

// UTF-16 cuts that never leave half of a surrogate pair: the cut moves back by one unit instead.
QString utf16Left(const QString &s, qsizetype maxUnits);
// At most len units from `from` (len < 0: to the end). A start inside a pair moves past its second half,
// an end inside a pair moves before its first half.
QString utf16Mid(const QString &s, qsizetype from, qsizetype len = -1);

// Runs of whitespace become one space; leading and trailing whitespace goes.
QString collapseWhitespace(const QString &s);

}  // namespace kit::text
