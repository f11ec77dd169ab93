/*
 * Follows a link preview from a post's text to the stored post: picking the link, refusing private
 * hosts, reading the page's tags, and the trigger that writes the result after a post is created
 * or edited. The first tests call those steps directly; the later ones run a whole bed, with the
 * scripted server as the linked site.
 */
#include <QTest>

#include "app/feed/feed_service.h"
#include "cloud/local/triggers/feed_link_preview.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using namespace cloud::local::triggers;

namespace {

// Has both a plain title and an og:title, an entity, both kinds of quotes and a relative image
// path, so the expected preview shows how each is handled.
const QByteArray previewPage =
    "<html><head><title>Plain title</title>"
    "<meta property=\"og:title\" content=\"Fresh &amp; hot bread\">"
    "<meta property='og:description' content='Baked every morning'>"
    "<meta property=\"og:image\" content=\"/img/loaf.jpg\">"
    "<meta property=\"og:site_name\" content=\"Mama Bakery\"></head><body>hi</body></html>";

// Reads through admin() and takes the first post, which suits tests that create just one. With no
// post the map is empty, as it is for a post without a preview.
kit::Map linkPreviewOf(AppTestbed &bed) {
  const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"feedPosts"_s).get());
  return all.empty() ? kit::Map{} : all.docs()[0].data().value(u"linkPreview"_s).asMap();
}

}  // namespace

class FeedLinkPreviewTest : public QObject {
  Q_OBJECT
 private slots:
  // The switch is global, so it is put back even when the test that allowed private hosts fails
  // midway.
  void cleanup() { setFeedPreviewPrivateHostsAllowed(false); }

  void whichLink_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::newRow("markup link") << "see [the shop](https://shop.ng/a) and https://other.ng" << "https://shop.ng/a";
    // The site's own link is passed over for the next one, and the full stop ending the sentence
    // is not part of the address.
    QTest::newRow("own site skipped") << "https://talvik.app/post/1 then http://b.ng/x." << "http://b.ng/x";
    QTest::newRow("www only is no fetchable link") << "www.a.ng" << "";
    QTest::newRow("none") << "no links" << "";
  }
  void whichLink() {
    QFETCH(QString, text);
    QFETCH(QString, link);
    QCOMPARE(feedPreviewLinkOf(text).toString(), link);
  }

  void privateAddressesAreRefused() {
    for (const char *a : {"127.0.0.1", "10.1.2.3", "172.20.0.1", "192.168.1.1", "169.254.1.1", "::1", "fd00::1", "0.0.0.0"})
      QVERIFY2(!feedPreviewAddressAllowed(QHostAddress(QString::fromLatin1(a))), a);
    QVERIFY(feedPreviewAddressAllowed(QHostAddress(u"8.8.8.8"_s)));
  }

  void pageTagsAreCut() {
    const QByteArray longPage = "<title>" + QByteArray(500, 'a') + "</title>";
    const kit::Map p = feedPreviewOfPage(QUrl(u"https://x.ng/a"_s), longPage);
    // A title of 500 letters is cut to 200.
    QCOMPARE(p.value(u"title"_s).asString().size(), 200);
    QVERIFY(feedPreviewOfPage(QUrl(u"https://x.ng"_s), "<p>nothing</p>").isEmpty());
  }

  void newPostGetsThePreviewOfItsLink() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    // The scripted server runs on this machine, an address that is refused by default.
    setFeedPreviewPrivateHostsAllowed(true);
    bed.scripted().reply("GET", u"/bread"_s, ScriptedReply::ofBytes(previewPage, "text/html; charset=utf-8"));
    FeedService feed;
    FeedPostDraft d;
    d.text = u"Try this: "_s + bed.scripted().baseUrl() + u"/bread."_s;
    // The inner wait is for createPost() to return, the outer for done() on what it returned. The
    // preview comes later still, hence the retrying check.
    kit::test::await(kit::test::await(feed.createPost(d)).done());
    TRY_VERIFY(!linkPreviewOf(bed).isEmpty());
    const kit::Map p = linkPreviewOf(bed);
    QCOMPARE(p.value(u"title"_s).asString(), u"Fresh & hot bread"_s);
    QCOMPARE(p.value(u"description"_s).asString(), u"Baked every morning"_s);
    // The page's relative path is resolved against the address it was fetched from.
    QCOMPARE(p.value(u"imageUrl"_s).asString(), bed.scripted().baseUrl() + u"/img/loaf.jpg"_s);
    QCOMPARE(p.value(u"siteName"_s).asString(), u"Mama Bakery"_s);
    QCOMPARE(p.value(u"url"_s).asString(), bed.scripted().baseUrl() + u"/bread"_s);

    // An edit without the link takes the preview away.
    const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"feedPosts"_s).get());
    kit::test::await(feed.editPost(FeedPost::fromData(all.docs()[0].id(), all.docs()[0].data()), u"no link now"_s));
    TRY_VERIFY(linkPreviewOf(bed).isEmpty());
  }

  void loopbackIsNotFetchedOutsideTests() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    // A good page stands ready, so an empty preview cannot come from a failed fetch.
    bed.scripted().reply("GET", u"/secret"_s, ScriptedReply::ofBytes(previewPage, "text/html"));
    FeedService feed;
    FeedPostDraft d;
    d.text = bed.scripted().baseUrl() + u"/secret"_s;
    kit::test::await(kit::test::await(feed.createPost(d)).done());
    // The trigger and the host lookup of an address run from the event loop.
    runQueuedWork();
    runQueuedWork();
    QCOMPARE(bed.scripted().requests().size(), size_t(0));
    QVERIFY(linkPreviewOf(bed).isEmpty());
  }

  void clientCannotWriteAPreview() {
    AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    const kit::Map post{{u"authorId"_s, uid}, {u"text"_s, u"x"_s}, {u"active"_s, true},
                        {u"linkPreview"_s, kit::Map{{u"url"_s, u"https://evil"_s}, {u"title"_s, u"t"_s}}}};
    bool refused = false;
    try {
      // Written as the signed-in user, not through admin(); await() throws when the write is
      // refused.
      kit::test::await(bed.firestore().doc(u"feedPosts/p"_s).set(post));
    } catch (const std::exception &) {
      refused = true;
    }
    QVERIFY(refused);
  }
};

TALVIK_TEST(FeedLinkPreviewTest)
#include "tst_feed_link_preview.moc"
