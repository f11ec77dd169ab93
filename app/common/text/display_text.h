#pragma once

#include <QString>

// The first `limit` UTF-16 units of `text` followed by `ellipsis`, never splitting a surrogate pair;
// the text itself when it fits.
QString cutText(const QString &text, qsizetype limit, const QString &ellipsis = QString());

// The first user-perceived character of the trimmed name, upper-cased; `fallback` for a blank name.
QString initialOf(const QString &name, const QString &fallback = QStringLiteral("?"));
