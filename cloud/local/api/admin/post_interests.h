#pragma once
// What a person's public posts say they care about: the hashtags they use, or else the words that
// come back across their posts, most used first.

#include <QString>
#include <QStringList>

#include "cloud/local/store/store.h"

namespace cloud::local::post_interests {

inline constexpr qint64 postsRead = 200;
inline constexpr qsizetype topicsKept = 8;

// The topics of these post texts, most used first; a word counts once per post.
QStringList topicsOf(const QStringList &texts);
// The person's newest public (active) posts' texts.
QStringList publicPostTexts(Store &store, const QString &uid);

}  // namespace cloud::local::post_interests
