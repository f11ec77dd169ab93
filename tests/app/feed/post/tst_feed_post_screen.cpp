/*
 * Runs the post screen, its reply bar and the inline replies against a test cloud. The tests store
 * people, posts and replies through the admin client, open the widgets as a signed-in user, then
 * click, type or emit card signals and check both what is shown and what is stored. Changes that
 * come back from the cloud are waited for with the TRY_ checks, while plain QVERIFY and QCOMPARE
 * state what must already hold at that moment. The tests that compare the two reply bars put both
 * on one page and run the same steps over each.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

#include "app/feed/post/feed_post_screen.h"
#include "app/feed/post/feed_post_views.h"
#include "app/common/adlam/adlam_preference.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/feed/post/feed_reply_target.h"
#include "app/common/paste_assist.h"
#include "app/common/app_loading_states.h"
#include "app/feed/post/feed_inline_replies.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/composer/mention_suggestions.h"
#include "kit/ui/dialogs.h"
#include "post_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using namespace feedposttest;

namespace {

// Sets nothing but the id, so any author, text or count the screen shows later must have come from
// the stored post.
FeedPost postScreenGiven(const QString &id) {
  FeedPost p;
  p.id = id;
  return p;
}

// Waits for the write, so the reply is stored before a screen is opened on it. The text is built
// from the id, and `extra` adds fields that only some replies have, such as likeCount or
// replyToAuthorName.
void postScreenReply(AppTestbed &bed, const QString &postId, const QString &id, const QString &author,
                     const QString &name, const QString &at, const kit::Map &extra = {}) {
  kit::Map doc{{u"authorId"_s, author}, {u"authorName"_s, name}, {u"text"_s, u"reply "_s + id}, {u"createdAt"_s, at}};
  for (const auto &e : extra) doc.insert(e.key, e.value);
  kit::test::await(bed.admin().doc(u"feedPosts/"_s + postId + u"/comments/"_s + id).set(doc));
}

// The post screen's reply bar over the inline replies of the stored post `postId`, on one page.
struct BothBars {
  PostReplyComposer *bar;
  FeedInlineReplies *inline_;
  // Parent of the other two, so `bar` and `inline_` are valid only while this page exists.
  QWidget *host;
};
// The post must be stored before this is called, since the inline replies are built from a read of
// its document. The bar is given no post at all, so tests that need its replies stored open the
// full post screen instead.
BothBars openBothBars(AppScreenFixture &f, const QString &postId) {
  auto *host = f.open<QWidget>([] { return new QWidget; });
  auto *column = new QVBoxLayout(host);
  auto *bar = new PostReplyComposer(host);
  auto *inline_ = new FeedInlineReplies(FeedPost::fromData(postId, storedAt(f.bed, u"feedPosts/"_s + postId)), {}, {}, host);
  column->addWidget(bar);
  column->addWidget(inline_);
  host->resize(420, 800);
  host->show();
  return {bar, inline_, host};
}

}  // namespace

// Qt Test runs each private slot as a separate test. Each one builds its own AppScreenFixture, and
// several reuse ids such as p1, so they count on documents not carrying over from one fixture to
// the next.
class FeedPostScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void aPostTakenDownWhileOpenSaysSoAndDeletingHereCloses() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    putPost(f.bed, u"p1"_s, ada, u"**Fresh** bread"_s);
    putPost(f.bed, u"p2"_s, ada, u"Second"_s);
    auto *screen = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"p1"_s)); });
    // The screen was given only an id, so the name shows that the stored post has arrived. The
    // checks on the card below depend on that.
    TRY_COMPARE(screen->post().authorName, u"Ada"_s);
    TRY_COMPARE(screen->cards().size(), 1);
    // The stored text is marked up as **Fresh**; the laid-out text has lost the asterisks.
    QCOMPARE(screen->cards()[0]->laidOut().text(), u"Fresh bread"_s);
    // Merging changes `active` alone and leaves the author and text in place, so the screen reacts
    // to the flag and not to an emptied document.
    kit::test::await(f.bed.admin().doc(u"feedPosts/p1"_s).set({{u"active"_s, false}}, cloud::SetOptions::mergeAll()));
    TRY_VERIFY(screen->removed());
    TRY_VERIFY(screen->findChild<AppEmptyState *>(u"postRemoved"_s)->isVisible());
    QCOMPARE(screen->findChild<AppEmptyState *>(u"postRemoved"_s)->title(), u"This post is no longer available"_s);

    // A QPointer, because closing may destroy the screen; it then reads as null instead of
    // dangling at the last check.
    QPointer<FeedPostScreen> second = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"p2"_s)); });
    TRY_COMPARE(second->cards().size(), 1);
    // Emits the card's own signal in place of a tap on its menu. The post goes away only after
    // Delete is confirmed in the dialog.
    emit second->cards()[0]->actions()->remove(second->post());
    TRY_VERIFY(feedposttest::onShow<kit::AlertDialog>());
    buttonWithText(feedposttest::onShow<kit::AlertDialog>(), u"Delete"_s)->click();
    TRY_VERIFY(!storedAt(f.bed, u"feedPosts/p2"_s).value(u"active"_s).asBool());
    // Either outcome counts as closed: the screen is already destroyed, or it still exists but is
    // hidden.
    TRY_VERIFY(!second || !second->isVisible());
  }

  void aThreadShowsItsLivePartsWithSpines() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"bola"_s);
    for (int i = 0; i < 3; ++i)
      putPost(f.bed, u"t%1"_s.arg(i), ada, u"part %1"_s.arg(i),
              {{u"threadId"_s, u"t0"_s}, {u"threadIndex"_s, qint64(i)}, {u"threadCount"_s, qint64(3)}});
    // Opened on the middle part, so the screen has to find the parts on both sides of it through
    // the shared threadId.
    auto *screen = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"t1"_s)); });
    TRY_COMPARE(screen->cards().size(), 3);
    // A spine joins two neighbouring parts, so there is one fewer than there are cards: 3 cards
    // give 2 spines, and a single card gives 0.
    QCOMPARE(screen->findChildren<ThreadSpine *>().size(), 2);
    // The first card is the part with threadIndex 0, not the part the screen was opened on.
    QCOMPARE(screen->cards()[0]->inputs().post.id, u"t0"_s);
    // Another part taken down leaves the screen open; with one part left it stands alone.
    kit::test::await(f.bed.admin().doc(u"feedPosts/t2"_s).set({{u"active"_s, false}}, cloud::SetOptions::mergeAll()));
    TRY_COMPARE(screen->cards().size(), 2);
    kit::test::await(f.bed.admin().doc(u"feedPosts/t0"_s).set({{u"active"_s, false}}, cloud::SetOptions::mergeAll()));
    TRY_COMPARE(screen->cards().size(), 1);
    TRY_COMPARE(screen->findChildren<ThreadSpine *>().size(), 0);
    // The parts taken down were t2 and t0. The screen was opened on t1, which is still live, so it
    // must not show the removed notice.
    QVERIFY(!screen->removed());
    // Still 3 with one card left: parts that drop out of the thread do not change this count.
    QCOMPARE(screen->likeStreams(), 3);
  }

  void aMinimalPostFillsFromTheLiveOneAndLikesGoToTheSource() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    f.bed.signInAs(u"bola"_s);
    putPost(f.bed, u"src"_s, ada, u"the original"_s, {{u"likeCount"_s, qint64(4)}});
    putPost(f.bed, u"rp"_s, bola, u"the original"_s,
            {{u"repostOfPostId"_s, u"src"_s}, {u"repostOfAuthorId"_s, ada}, {u"repostOfAuthorName"_s, u"Ada"_s}});
    // Has an id and an outdated text but no like count, so the 4 awaited below can only come from
    // the stored post.
    FeedPost minimal = postScreenGiven(u"src"_s);
    minimal.text = u"as the repost had it"_s;
    auto *screen = f.open<FeedPostScreen>([&] { return new FeedPostScreen(minimal); });
    TRY_COMPARE(screen->post().likeCount, 4);

    auto *repost = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"rp"_s)); });
    // The post names a source through its repostOf fields and carries no quote text, which is what
    // makes it a plain repost.
    TRY_VERIFY(repost->post().isPlainRepost());
    TRY_COMPARE(repost->cards().size(), 1);
    emit repost->cards()[0]->actions()->like(repost->post());
    // The like is filed under the source's id, src, although the card and the signal carried rp.
    TRY_VERIFY(kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/src"_s).get()).exists());
    // Checked after the like on src has been seen, so a like wrongly written to rp at the same
    // time would be found.
    QVERIFY(!kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/rp"_s).get()).exists());
    TRY_VERIFY(repost->cards()[0]->inputs().liked);

    // No document was ever stored under this id. A missing post ends in the same removed state as
    // one taken down.
    auto *gone = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"nothing"_s)); });
    TRY_VERIFY(gone->removed());
  }

  void repliesAnswerDeleteAndSendOnce() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    const QString carl = person(f.bed, u"Carl"_s);
    putPost(f.bed, u"p1"_s, ada, u"Bread"_s);
    postScreenReply(f.bed, u"p1"_s, u"c1"_s, bola, u"Bola"_s, u"2026-01-01T10:00:00Z"_s, {{u"likeCount"_s, qint64(3)}});
    postScreenReply(f.bed, u"p1"_s, u"c2"_s, carl, u"Carl"_s, u"2026-01-01T11:00:00Z"_s,
                    {{u"replyToAuthorName"_s, u"Bola"_s}});
    f.bed.signInAs(u"bola"_s);
    auto *screen = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"p1"_s)); });
    TRY_COMPARE(screen->commentRows().size(), 2);
    // Newest first; only one's own reply may be deleted; a name without an answered id says nothing.
    QCOMPARE(screen->commentRows()[0]->comment().commentId, u"c2"_s);
    QVERIFY(!screen->commentRows()[0]->menuButton());
    QVERIFY(!screen->commentRows()[0]->replyingTo());
    QVERIFY(screen->commentRows()[1]->menuButton());
    // c1 was stored with likeCount 3 and shows the number; c2 has no likes and shows the word
    // instead.
    QCOMPARE(screen->commentRows()[1]->likeButton()->text(), u"3"_s);
    QCOMPARE(screen->commentRows()[0]->likeButton()->text(), u"Like"_s);

    PostReplyComposer *bar = screen->composer();
    QVERIFY(!bar->sendButton()->isEnabled());
    // Spaces alone do not count as text, so the button stays disabled.
    bar->field()->setPlainText(u"   "_s);
    QVERIFY(!bar->sendButton()->isEnabled());
    // Row 0 is Carl's c2, which the stored answer must name further down.
    screen->commentRows()[0]->replyButton()->click();
    QCOMPARE(bar->replyingTo()->text(), u"Replying to Carl"_s);
    bar->field()->setPlainText(u"  thanks  "_s);
    bar->sendButton()->click();
    QVERIFY(!bar->sendButton()->isEnabled());  // while it is being sent
    // A second click during the send must do nothing. The count of answers below would be 2 if it
    // got through.
    bar->sendButton()->click();
    TRY_COMPARE(screen->commentRows().size(), 3);
    // The bar keeps its text until the reply is stored, so this is waited for; the inline replies
    // clear theirs at once.
    TRY_VERIFY(bar->text().isEmpty());
    QVERIFY(!screen->replyingTo());
    const cloud::QuerySnapshot all = kit::test::await(f.bed.admin().collection(u"feedPosts/p1/comments"_s).get());
    int answers = 0;
    // Looks for the trimmed text: "  thanks  " was typed, and "thanks" is what must be stored.
    for (const auto &d : all.docs())
      if (d.data().value(u"text"_s).asString() == u"thanks"_s) {
        ++answers;
        QCOMPARE(d.data().value(u"replyToCommentId"_s).asString(), u"c2"_s);
        QCOMPARE(d.data().value(u"replyToAuthorName"_s).asString(), u"Carl"_s);
      }
    QCOMPARE(answers, 1);

    // A cancelled answer sends a plain reply.
    screen->commentRows()[0]->replyButton()->click();
    bar->cancelButton()->click();
    bar->field()->setPlainText(u"plain"_s);
    bar->sendButton()->click();
    TRY_COMPARE(screen->commentRows().size(), 4);
    const auto comments = kit::test::await(f.bed.admin().collection(u"feedPosts/p1/comments"_s).get());
    // The field must be absent altogether, not present with an empty value.
    for (const auto &d : comments.docs())
      if (d.data().value(u"text"_s).asString() == u"plain"_s) QVERIFY(!d.data().contains(u"replyToCommentId"_s));

    // The post's author may delete every reply.
    f.bed.signInAs(u"ada"_s);
    auto *own = f.open<FeedPostScreen>([] { return new FeedPostScreen(postScreenGiven(u"p1"_s)); });
    TRY_COMPARE(own->commentRows().size(), 4);
    // Ada wrote none of these four replies, so she has the menu on them only as the post's author.
    for (CommentRow *row : own->commentRows()) QVERIFY(row->menuButton());
    CommentRow *carls = nullptr;
    // Found by id, because the replies sent above have moved c2 away from row 0.
    for (CommentRow *row : own->commentRows())
      if (row->comment().commentId == u"c2"_s) carls = row;
    carls->deleteAction()->trigger();
    TRY_COMPARE(own->commentRows().size(), 3);
  }

  void bothReplyBarsSuggestPeopleAsAHandleIsTyped() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    putPost(f.bed, u"p1"_s, ada, u"Hello"_s);
    auto [bar, inline_, host] = openBothBars(f, u"p1"_s);
    UserModel bola;
    bola.uid = u"bola-uid"_s;
    bola.displayName = u"Bola"_s;
    bola.username = u"bola_b"_s;
    // Stands in for the people search and answers only the query "bo", the part typed after the @.
    // The query is taken by value so that the coroutine holds its own copy for as long as it runs.
    const auto suggester = [bola](QString query) -> kit::Task<QList<UserModel>> {
      co_return query == u"bo"_s ? QList<UserModel>{bola} : QList<UserModel>{};
    };
    for (auto [field, mentions] : {std::pair{bar->field(), bar->mentions()}, std::pair{inline_->field(), inline_->mentions()}}) {
      QCOMPARE(mentions->field(), field);
      mentions->setSuggester(suggester);
      field->setFocus();
      QTest::keyClicks(field, u"thanks @bo"_s);
      QPushButton *row = nullptr;
      // The search is repeated on each try, since the row exists only after the suggester has
      // answered. Its object name is built from the username.
      TRY_VERIFY((row = visibleButton(host, u"mention_bola_b"_s)));
      QTest::mouseClick(row, Qt::LeftButton);
      // The typed "@bo" is replaced by the whole username and a space, so the next word can follow
      // directly. The display name is not what goes into the text.
      QCOMPARE(field->toPlainText(), u"thanks @bola_b "_s);
      TRY_VERIFY(!mentions->isVisible());
    }
  }
  // With people suggested, Enter picks the highlighted one (Down moves the highlight) and sends nothing;
  // with the list closed the inline bar sends and the post screen's bar breaks the line.
  void enterPicksTheHighlightedPersonWhileTheListIsOpen() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    putPost(f.bed, u"p1"_s, ada, u"Hello"_s);
    auto [bar, inline_, host] = openBothBars(f, u"p1"_s);
    QList<UserModel> people;
    // Both handles start with "bo", so one query lists two people and Down has somewhere to move.
    for (const QString &handle : {u"bola_b"_s, u"bob_k"_s}) {
      UserModel u;
      u.uid = handle + u"-uid"_s;
      u.displayName = handle;
      u.username = handle;
      people << u;
    }
    const auto suggester = [people](QString query) -> kit::Task<QList<UserModel>> {
      co_return query == u"bo"_s ? people : QList<UserModel>{};
    };
    for (auto [field, mentions] : {std::pair{bar->field(), bar->mentions()}, std::pair{inline_->field(), inline_->mentions()}}) {
      mentions->setSuggester(suggester);
      field->setFocus();
      QTest::keyClicks(field, u"hi @bo"_s);
      TRY_VERIFY(mentions->isOpen());
      QCOMPARE(mentions->highlighted(), 0);
      QTest::keyClick(field, Qt::Key_Down);
      QCOMPARE(mentions->highlighted(), 1);
      QTest::keyClick(field, Qt::Key_Return);
      // Return took row 1, bob_k, and added no line break, so the list used up the key.
      QCOMPARE(field->toPlainText(), u"hi @bob_k "_s);
      QVERIFY(!mentions->isOpen());
    }
    // The list is now closed, so the same key reaches the field itself and adds a line break after
    // the space the pick left.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(bar->field()->toPlainText(), u"hi @bob_k \n"_s);
    QTest::keyClick(inline_->field(), Qt::Key_Return);
    QVERIFY(inline_->field()->toPlainText().isEmpty());
    // Return was pressed in both bars but only one reply is stored, so the first bar sent nothing.
    TRY_COMPARE(kit::test::await(f.bed.admin().collection(u"feedPosts/p1/comments"_s).get()).size(), 1);
    const auto sent = kit::test::await(f.bed.admin().collection(u"feedPosts/p1/comments"_s).get());
    // The space left by the pick is trimmed before the reply is stored.
    QCOMPARE(sent.docs().front().data().value(u"text"_s).asString(), u"hi @bob_k"_s);
  }

  // Both reply fields: the paste chip over an empty focused field, the Adlam pill and keyboard for a
  // user who writes Adlam, and one "Replying to" line that cuts a long name but keeps it whole.
  void bothReplyBarsOfferAdlamPasteAndOneReplyingToLine() {
    // The preference is one shared instance that outlives a test, so it is reset on the way in and
    // again on the way out, even when a check returns early. Being declared before the fixture, it
    // is destroyed after it.
    struct PreferenceReset {
      PreferenceReset() { AdlamPreference::instance().reset(); }
      ~PreferenceReset() { AdlamPreference::instance().reset(); }
    } preference;
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    kit::test::await(f.bed.admin().doc(u"users/"_s + ada).set({{u"username"_s, u"ada"_s}, {u"adlamEnabled"_s, true}},
                                                              cloud::SetOptions::mergeAll()));
    AdlamPreference::instance().ensureStarted();
    TRY_VERIFY(AdlamPreference::instance().enabled().value());
    // The clipboard has to hold text before a field gets the focus, because the paste chip is
    // awaited right after that.
    f.bed.clipboard().setText(u"from the clipboard"_s);
    putPost(f.bed, u"p1"_s, ada, u"Hello"_s);
    postScreenReply(f.bed, u"p1"_s, u"c1"_s, ada, u"Carl"_s, u"2026-01-01T10:00:00Z"_s);
    const BothBars both = openBothBars(f, u"p1"_s);
    PostReplyComposer *bar = both.bar;
    FeedInlineReplies *inline_ = both.inline_;
    TRY_COMPARE(inline_->rows().size(), 1);

    struct Place {
      QPlainTextEdit *field;
      AdlamInput *adlam;
      PasteAssist *paste;
      // The two bars report this differently, one through its send button and one through
      // sendEnabled(), so the shared loop asks through a function.
      std::function<bool()> canSend;
    };
    const QList<Place> places{{bar->field(), bar->adlamInput(), bar->pasteAssist(), [bar] { return bar->sendButton()->isEnabled(); }},
                              {inline_->field(), inline_->adlamInput(), inline_->pasteAssist(), [inline_] { return inline_->sendEnabled(); }}};
    for (const Place &place : places) {
      QCOMPARE(place.adlam->field(), place.field);
      place.field->setFocus();
      TRY_VERIFY(place.paste->chipShown());
      TRY_VERIFY(place.adlam->adlamPill()->isVisibleTo(place.adlam));
      place.paste->pasteButton()->click();
      QCOMPARE(place.field->toPlainText(), u"from the clipboard"_s);
      QVERIFY(place.canSend());
      place.field->clear();
      QVERIFY(!place.canSend());
      QTest::mouseClick(place.adlam->adlamPill(), Qt::LeftButton);
      runQueuedWork();
      QVERIFY(place.adlam->ownKeyboard());
      QAbstractButton *letter = nullptr;
      // Takes the first key that is visible and has an Adlam letter on it, skipping hidden keys
      // and keys labelled in other ways.
      for (auto *key : place.adlam->keyboard()->findChildren<QAbstractButton *>())
        if (key->isVisibleTo(place.adlam->keyboard()) && app::containsAdlam(key->text())) {
          letter = key;
          break;
        }
      QVERIFY(letter);
      QTest::mouseClick(letter, Qt::LeftButton);
      QVERIFY(app::containsAdlam(place.field->toPlainText()));
      QVERIFY(place.canSend());
    }

    // The same line over both fields.
    FeedReplyTarget *lines[] = {bar->replyingTo(), inline_->targetLine()};
    inline_->rows().front()->replyButton()->click();
    FeedComment carl = inline_->rows().front()->comment();
    // The inline target is set by a click on its row, but the bar has no rows here, so it is
    // handed the same comment directly.
    bar->setReplyTo(carl);
    for (FeedReplyTarget *line : lines) {
      QVERIFY(line->isVisible());
      QCOMPARE(line->text(), u"Replying to Carl"_s);
    }
    inline_->cancelButton()->click();
    QVERIFY(!inline_->replyingTo());
    QVERIFY(!inline_->targetLine()->isVisible());
    // Five characters forty times over give a 200-character name, too long for one line on a page
    // 420 wide.
    carl.authorName = QString(u"Carl "_s).repeated(40);
    bar->setReplyTo(carl);
    // Lets the queued layout work run first, since the shortened text depends on the width the
    // line gets.
    runQueuedWork();
    auto *shown = bar->replyingTo()->findChild<QLabel *>(u"replyTargetText"_s);
    QVERIFY(shown->text().endsWith(u"…"_s));
    // Only the label is cut; text() still returns the whole name.
    QCOMPARE(bar->replyingTo()->text(), u"Replying to "_s + carl.authorName);
    QVERIFY(bar->replyingTo()->width() <= both.host->width());
  }
};

TALVIK_TEST(FeedPostScreenTest)
#include "tst_feed_post_screen.moc"
