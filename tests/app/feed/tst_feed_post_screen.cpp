#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "app/screens/feed_post_screen.h"
#include "app/widgets/feed/feed_text.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

class FeedPostScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void followsThePostUntilItIsTakenDown() {
    AppScreenFixture f;
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    f.bed.signInAs(u"bola"_s);
    kit::test::await(f.bed.admin().doc(u"feedPosts/p1"_s).set(
        {{u"authorId"_s, ada}, {u"authorName"_s, u"Ada"_s}, {u"text"_s, u"**Fresh** bread"_s}, {u"active"_s, true},
         {u"likeCount"_s, qint64(0)}, {u"createdAt"_s, u"2026-01-01T00:00:00Z"_s}}));
    FeedPost given;
    given.id = u"p1"_s;
    auto *screen = f.open<FeedPostScreen>([&] { return new FeedPostScreen(given); });
    TRY_COMPARE(screen->post().authorName, u"Ada"_s);
    auto *text = screen->findChild<FeedText *>(u"postText"_s);
    QCOMPARE(text->laidOut().text(), u"Fresh bread"_s);

    visibleButton(screen, u"postLike"_s)->click();
    TRY_COMPARE(screen->findChild<QLabel *>(u"postCounts"_s)->text(), u"1 like · 0 replies · 0 reposts"_s);
    TRY_COMPARE(visibleButton(screen, u"postLike"_s)->text(), u"Liked"_s);

    auto *field = screen->findChild<QPlainTextEdit *>(u"replyField"_s);
    QVERIFY(!visibleButton(screen, u"replySend"_s)->isEnabled());
    field->setPlainText(u"  lovely  "_s);
    visibleButton(screen, u"replySend"_s)->click();
    TRY_COMPARE(screen->post().commentCount, 1);
    QCOMPARE(field->toPlainText(), QString());

    kit::test::await(f.bed.admin().doc(u"feedPosts/p1"_s).set({{u"active"_s, false}}, cloud::SetOptions::mergeAll()));
    TRY_VERIFY(screen->removed());
    auto *notice = screen->findChild<QLabel *>(u"postRemovedTitle"_s);
    TRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), u"This post is no longer available"_s);
  }
};

TALVIK_TEST(FeedPostScreenTest)
#include "tst_feed_post_screen.moc"
