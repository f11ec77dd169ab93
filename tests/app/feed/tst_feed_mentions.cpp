#include <QTest>

#include "app/feed/feed_service.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

QString mentionPerson(AppTestbed &bed, const QString &name, const QString &handle, bool redacted = false) {
  const QString uid = bed.ensureAccount(name);
  QString shown = name;
  shown[0] = shown[0].toUpper();
  kit::Map data{{u"displayName"_s, shown}, {u"usernameLower"_s, handle}};
  if (redacted) data.insert(u"redacted"_s, true);
  kit::test::await(bed.admin().doc(u"users/"_s + uid).set(data, cloud::SetOptions::mergeAll()));
  return uid;
}

QList<kit::Map> mentionNotices(AppTestbed &bed) {
  const cloud::QuerySnapshot all =
      kit::test::await(bed.admin().collection(u"notifications"_s).whereEqualTo(u"type"_s, u"feed_mention"_s).get());
  QList<kit::Map> out;
  for (const auto &doc : all.docs()) out << doc.data();
  return out;
}

}  // namespace

class FeedMentionsTest : public QObject {
  Q_OBJECT
 private slots:
  void aNewPostTellsEachNamedPersonOnce() {
    AppTestbed bed;
    const QString ada = mentionPerson(bed, u"ada"_s, u"ada"_s);
    const QString bola = mentionPerson(bed, u"bola"_s, u"bola.ade"_s);
    mentionPerson(bed, u"gone"_s, u"gone"_s, true);
    bed.signInAs(u"ada"_s);
    FeedService feed;
    FeedPostDraft d;
    // Twice in two cases, oneself, a redacted person, nobody, and an e-mail address.
    d.text = u"Bread with @Bola.Ade and @bola.ade, @ada, @gone, @nobody, mail x@bola.ade"_s;
    kit::test::await(kit::test::await(feed.createPost(d)).done());
    TRY_COMPARE(mentionNotices(bed).size(), 1);
    const kit::Map n = mentionNotices(bed).front();
    QCOMPARE(n.value(u"to"_s).asString(), bola);
    QCOMPARE(n.value(u"from"_s).asString(), ada);
    QCOMPARE(n.value(u"body"_s).asString(), u"Ada mentioned you in a post."_s);
    QVERIFY(!n.value(u"postId"_s).asString().isEmpty());

    // A plain repost of it tells nobody again.
    const FeedPost original =
        FeedPost::fromData(n.value(u"postId"_s).asString(),
                           kit::test::await(bed.admin().doc(u"feedPosts/"_s + n.value(u"postId"_s).asString()).get()).data());
    bed.signInAs(u"bola"_s);
    FeedService bolaFeed;
    kit::test::await(kit::test::await(bolaFeed.repost(original)).done());
    // Reactions run in commit order: once a later post's notice is in, the repost's would be too.
    FeedPostDraft thanks;
    thanks.text = u"@ada thank you"_s;
    FeedService later;
    kit::test::await(kit::test::await(later.createPost(thanks)).done());
    TRY_COMPARE(mentionNotices(bed).size(), 2);
    for (const kit::Map &m : mentionNotices(bed))
      if (m.value(u"to"_s).asString() == bola) QCOMPARE(m.value(u"from"_s).asString(), ada);
  }
};

TALVIK_TEST(FeedMentionsTest)
#include "tst_feed_mentions.moc"
