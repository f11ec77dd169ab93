#pragma once
// What the post screens' tests share: people with names, posts written straight into the store, and
// finding the sheet or page on show.

#include <QApplication>
#include <QWidget>

#include "cloud/firestore/field_value.h"
#include "support/app_screen.h"
#include "support/wait.h"

namespace feedposttest {

using namespace Qt::StringLiterals;

// The visible widget of type W anywhere on screen, the last one made first; null when none.
template <class W>
W *onShow() {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    const QList<W *> all = top->findChildren<W *>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    if (auto *self = qobject_cast<W *>(top); self && self->isVisible()) return self;
  }
  return nullptr;
}

// An account whose user document carries a display name; its uid.
inline QString person(talvik::test::AppTestbed &bed, const QString &name) {
  const QString uid = bed.ensureAccount(name.toLower());
  kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{u"displayName"_s, name}}, cloud::SetOptions::mergeAll()));
  return uid;
}

// An active post, as the server would hold it, merged with `extra`.
inline void putPost(talvik::test::AppTestbed &bed, const QString &id, const QString &authorId, const QString &text,
                    const kit::Map &extra = {}) {
  kit::Map doc{{u"authorId"_s, authorId},        {u"authorName"_s, u"Ada"_s},    {u"text"_s, text},
               {u"active"_s, true},              {u"likeCount"_s, qint64(0)},    {u"commentCount"_s, qint64(0)},
               {u"repostCount"_s, qint64(0)},    {u"createdAt"_s, u"2026-01-01T00:00:00Z"_s}};
  for (const auto &e : extra) doc.insert(e.key, e.value);
  kit::test::await(bed.admin().doc(u"feedPosts/"_s + id).set(doc));
}

inline kit::Map storedAt(talvik::test::AppTestbed &bed, const QString &path) {
  return kit::test::await(bed.admin().doc(path).get()).data();
}

}  // namespace feedposttest
