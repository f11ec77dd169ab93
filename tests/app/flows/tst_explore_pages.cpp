// The pages of the Flow pager, alone: what they show for the state they are given and which callback
// each gesture raises.
#include <QLabel>
#include <QTest>

#include "app/flows/flow_author_bar.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// The default text carries bold marks so a caption test can tell plain text from raw markup. Zero
// pictures leaves imageUrls empty, the case that shows the broken picture.
FeedPost picturePost(int pictures, const QString &text = u"Look at **this**"_s) {
  FeedPost p;
  p.id = u"p1"_s;
  p.authorId = u"ada"_s;
  p.authorName = u"Ada"_s;
  p.text = text;
  for (int i = 0; i < pictures; ++i) p.imageUrls << u"https://media.test/p%1.jpg"_s.arg(i);
  return p;
}

// Null when the page made no label of that name, which the tests also use as proof of absence.
QLabel *labelNamed(QWidget *root, const QString &name) { return root->findChild<QLabel *>(name); }

// A missing widget and a hidden one both count as not shown. isVisible() also needs every ancestor
// shown, so the page has to be open first.
bool shown(QWidget *w) { return w && w->isVisible(); }

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for its
// namesake. Q_OBJECT in a .cpp needs the .moc include at the end.
class ExplorePagesTest : public QObject {
  Q_OBJECT
 private slots:
  // The picture opened first, and the position shown only for more than one picture.
  void postPagePosition_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("badge");  // empty: none
    QTest::newRow("one picture") << 1 << 0 << 0 << QString();
    QTest::newRow("second of three") << 3 << 1 << 1 << u"2/3"_s;
    // The start index is clamped to the pictures there are: 7 becomes 2, and the badge counts from
    // one, hence 3/3.
    QTest::newRow("beyond the last") << 3 << 7 << 2 << u"3/3"_s;
    QTest::newRow("negative") << 3 << -2 << 0 << u"1/3"_s;
    QTest::newRow("no pictures") << 0 << 0 << 0 << QString();
  }
  void postPagePosition() {
    QFETCH(int, pictures);
    QFETCH(int, initial);
    QFETCH(QString, badge);
    AppScreenFixture f;
    auto *page = f.open<ExplorePostPage>([&] { return new ExplorePostPage(picturePost(pictures), initial, {}); });
    // QTEST reads the expected value from the row's "index" column, so that column has no QFETCH.
    QTEST(page->pictureIndex(), "index");
    QCOMPARE(page->findChild<kit::PageView *>(u"flowPostPictures"_s)->currentPage(), page->pictureIndex());
    QLabel *position = labelNamed(page, u"flowPostPosition"_s);
    QCOMPARE(shown(position), !badge.isEmpty());
    // The label may be absent or merely hidden. If it exists, its text must match even while
    // hidden, so it is empty for a single picture.
    if (position) QCOMPARE(position->text(), badge);
    QCOMPARE(shown(page->findChild<QWidget *>(u"flowPostDots"_s)), !badge.isEmpty());
    if (pictures == 0) QVERIFY(shown(labelNamed(page, u"brokenPicture"_s)));
  }

  // Paging the pictures moves the position.
  void postPageFollowsPictures() {
    AppScreenFixture f;
    auto *page = f.open<ExplorePostPage>([&] { return new ExplorePostPage(picturePost(3), 0, {}); });
    // The turn is made on the inner pager, so the page has to pick up the new index by itself.
    page->findChild<kit::PageView *>(u"flowPostPictures"_s)->jumpToPage(2);
    QCOMPARE(page->pictureIndex(), 2);
    QCOMPARE(labelNamed(page, u"flowPostPosition"_s)->text(), u"3/3"_s);
  }

  // The caption is the plain text; markup that leaves only spaces shows none. A business post names
  // the business.
  void postPageAuthorAndCaption() {
    AppScreenFixture f;
    auto *page = f.open<ExplorePostPage>([&] { return new ExplorePostPage(picturePost(1), 0, {}); });
    QCOMPARE(labelNamed(page, u"flowPostCaption"_s)->text(), u"Look at this"_s);
    QCOMPARE(page->findChild<FlowAuthorBar *>()->shownName(), u"Ada"_s);

    // The text is not empty, yet only a space is left once the marks go. authorName stays "Ada",
    // so the business name has to win over it.
    FeedPost business = picturePost(1, u"** **"_s);
    business.businessId = u"b1"_s;
    business.businessName = u"Ada Foods"_s;
    auto *second = f.open<ExplorePostPage>([&] { return new ExplorePostPage(business, 0, {}); });
    QVERIFY(!labelNamed(second, u"flowPostCaption"_s));
    QCOMPARE(second->findChild<FlowAuthorBar *>()->shownName(), u"Ada Foods"_s);
  }

  // The rail's labels and taps, the double tap on the pictures and the caption's tap.
  void postPageActions() {
    AppScreenFixture f;
    QStringList raised;
    // The callbacks are filled by position: like, double tap, comment, share, open.
    ExplorePostPageActions actions{[&] { raised << u"like"_s; }, [&] { raised << u"double"_s; },
                                   [&] { raised << u"comment"_s; }, [&] { raised << u"share"_s; },
                                   [&] { raised << u"open"_s; }};
    FeedPost post = picturePost(2);
    post.commentCount = 1234;
    auto *page = f.open<ExplorePostPage>([&] { return new ExplorePostPage(post, 0, actions); });
    auto *like = page->findChild<SideAction *>(u"flowPostLike"_s);
    // Until a like state is set the label is the word; afterwards it is the count.
    QCOMPARE(like->labelText(), u"Like"_s);
    page->setLikeState(true, 12);
    QCOMPARE(like->labelText(), u"12"_s);
    QCOMPARE(page->findChild<SideAction *>(u"flowPostComment"_s)->labelText(), u"1234"_s);
    for (const QString &name : {u"flowPostLike"_s, u"flowPostComment"_s, u"flowPostShare"_s, u"flowPostOpen"_s})
      QTest::mouseClick(page->findChild<SideAction *>(name), Qt::LeftButton);
    // The caption raises the same callback as the rail's open button, hence "open" twice in a row
    // below.
    QTest::mouseClick(labelNamed(page, u"flowPostCaption"_s), Qt::LeftButton);
    auto *pictures = page->findChild<kit::PageView *>(u"flowPostPictures"_s);
    // The exact list also proves that a double tap raises neither "like" nor "open" on the way.
    QTest::mouseDClick(pictures->page(0), Qt::LeftButton);
    QCOMPARE(raised, (QStringList{u"like"_s, u"comment"_s, u"share"_s, u"open"_s, u"open"_s, u"double"_s}));
  }

  // A busy action reads its progress, rounded half away from zero, and takes no taps.
  void busySideAction() {
    AppScreenFixture f;
    int taps = 0;
    auto *action = f.open<SideAction>([&] { return new SideAction(u"more_horiz"_s, u"More"_s, [&] { ++taps; }); });
    // 45.6 percent reads as 46%, while the ring keeps the unrounded 0.456.
    action->setBusy(true, 0.456);
    QCOMPARE(action->labelText(), u"46%"_s);
    QCOMPARE(action->ringValue(), std::optional<double>(0.456));
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(taps, 0);
    // Busy without a progress value: the label falls back to its own text and the ring has no
    // value.
    action->setBusy(true);
    QCOMPARE(action->labelText(), u"More"_s);
    QCOMPARE(action->ringValue(), std::nullopt);
    action->setBusy(false);
    // One tap in total shows that the click made while busy was dropped, not kept for later.
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(taps, 1);
    // 0.125 is exact in binary, so this is a true half: 12.5 gives 13, where rounding half to even
    // would give 12.
    QCOMPARE(SideAction::percent(0.125), u"13%"_s);
  }
};

TALVIK_TEST(ExplorePagesTest)
#include "tst_explore_pages.moc"
