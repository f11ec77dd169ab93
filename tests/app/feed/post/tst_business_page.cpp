// The business page a post's business name opens: who the business is, where and how to reach it, and
// the people behind it as the backend lists them.

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/business/business_page_screen.h"
#include "app/feed/post/feed_post_screen.h"
#include "app/feed/cards/feed_post_card.h"
#include "post_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using namespace feedposttest;

namespace {

// Keeps the order of people(), so comparing the result checks the order as well as the wording.
QStringList roleLines(const BusinessPageScreen *page) {
  QStringList out;
  for (const auto &p : page->people()) out << p.roleLine;
  return out;
}

// The shown name of the person row for `uid`, and whether it offers a message button.
std::pair<QString, bool> personShown(const BusinessPageScreen *page, const QString &uid) {
  // Rows are matched by object name and their "uid" property, and hidden ones are passed over.
  // With no matching row the result is an empty name and false, so a TRY_COMPARE goes on polling
  // until the row appears.
  for (QWidget *row : page->findChildren<QWidget *>(u"businessPerson"_s))
    if (row->property("uid").toString() == uid && !row->isHidden()) {
      const auto *name = row->findChild<QLabel *>(u"businessPersonName"_s);
      const auto *message = row->findChild<QToolButton *>(u"businessPersonMessage"_s);
      // isVisibleTo(row) asks whether the button would show if its row did, so the answer does not
      // depend on the page being on screen.
      return {name ? name->text() : QString(), message && message->isVisibleTo(row)};
    }
  return {};
}

}  // namespace

// The first test gives peopleOf hand-made maps with no store or screen. The second goes the whole
// way from a post card's signal to an open page that follows the store.
class BusinessPageTest : public QObject {
  Q_OBJECT
 private slots:
  void peopleOfTheTeamDocument() {
    const QString owner = u"owner-uid"_s;
    const auto none = BusinessPageScreen::peopleOf(std::nullopt, owner);
    QCOMPARE(none.size(), 1);
    QCOMPARE(none[0].uid, owner);
    QCOMPARE(none[0].roleLine, u"Owner"_s);
    // Not a list, entries that are not maps and entries without an id: the owner alone again.
    QCOMPARE(BusinessPageScreen::peopleOf(kit::Map{{u"members"_s, u"x"_s}}, owner)[0].uid, owner);
    // Each entry fails in its own way: a plain string, a map with a role but no uid, and a map
    // with an empty uid.
    const kit::List junk{kit::Value(u"x"_s), kit::Value(kit::Map{{u"role"_s, u"owner"_s}}), kit::Value(kit::Map{{u"uid"_s, u""_s}})};
    QCOMPARE(BusinessPageScreen::peopleOf(kit::Map{{u"members"_s, junk}}, owner)[0].uid, owner);
    const kit::List team{kit::Value(kit::Map{{u"uid"_s, u"m"_s}, {u"role"_s, u"manager"_s}}),
                         kit::Value(kit::Map{{u"uid"_s, u"s"_s}}), kit::Value(kit::Map{{u"uid"_s, u"c"_s}, {u"role"_s, u"cashier"_s}}),
                         kit::Value(kit::Map{{u"role"_s, u"owner"_s}})};
    // Four entries give three people, because the last has no uid. The owner is not added once the
    // list names somebody: owner-uid is missing from the team and from the result.
    const auto listed = BusinessPageScreen::peopleOf(kit::Map{{u"members"_s, team}}, owner);
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].roleLine, u"Manager"_s);
    // A missing role and one without wording of its own, such as "cashier", both read "Team
    // member".
    QCOMPARE(listed[1].roleLine, u"Team member"_s);
    QCOMPARE(listed[2].roleLine, u"Team member"_s);
  }

  void aPostsBusinessNameOpensItsPage() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    // The profile is stored under the owner's uid and the post below carries that same uid as
    // businessId; this is the link between post, business and owner.
    kit::test::await(f.bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s},
                                                                          {u"businessName"_s, u"Mama Bakery"_s},
                                                                          {u"address"_s, u"12 Broad Street, Lagos"_s},
                                                                          {u"phoneNumber"_s, u""_s}}));
    putPost(f.bed, u"p1"_s, ada, u"Fresh bread"_s, {{u"businessId"_s, ada}, {u"businessName"_s, u"Mama Bakery"_s}});
    f.bed.signInAs(u"bola"_s);
    const FeedPost given = FeedPost::fromData(u"p1"_s, storedAt(f.bed, u"feedPosts/p1"_s));
    auto *screen = f.open<FeedPostScreen>([given] { return new FeedPostScreen(given); });
    TRY_COMPARE(screen->cards().size(), 1);
    // The signal is sent straight from the card's actions, so this covers the way from there to
    // the page, not the click on the name.
    emit screen->cards()[0]->actions()->viewBusiness(screen->cards()[0]->inputs().post);
    BusinessPageScreen *page = nullptr;
    TRY_VERIFY((page = onShow<BusinessPageScreen>()));
    QCOMPARE(page->title(), u"Mama Bakery"_s);
    QCOMPARE(page->business().address, u"12 Broad Street, Lagos"_s);
    TRY_COMPARE(page->statusLine(), u"Verified business · 0 followers"_s);
    // The address accounts for the one row.
    QCOMPARE(page->findChildren<QWidget *>(u"businessInfo"_s).size(), 1);  // an empty phone number shows nothing
    // Without a team document the owner stands alone.
    QCOMPARE(page->peopleHeading(), u"The person behind Mama Bakery"_s);
    QCOMPARE(roleLines(page), QStringList{u"Owner"_s});
    // Bola is signed in, so Ada's row offers a message button.
    TRY_COMPARE(personShown(page, ada), (std::pair{u"Ada"_s, true}));

    // The team document is written while the page is open, and the page must take it up without
    // being opened again. Bola's entry has no role on purpose.
    kit::test::await(f.bed.admin().doc(u"businessProfiles/"_s + ada + u"/public/team"_s).set(
        {{u"members"_s, kit::List{kit::Value(kit::Map{{u"uid"_s, ada}, {u"role"_s, u"owner"_s}}),
                                  kit::Value(kit::Map{{u"uid"_s, bola}})}}}));
    TRY_COMPARE(page->peopleHeading(), u"The people behind Mama Bakery"_s);
    // Read without another wait, so the rows must already be up to date when the heading changes
    // from "person" to "people".
    QCOMPARE(roleLines(page), (QStringList{u"Owner"_s, u"Team member"_s}));
    TRY_COMPARE(personShown(page, bola), (std::pair{u"Bola"_s, false}));  // no message button to oneself
    TRY_COMPARE(personShown(page, ada), (std::pair{u"Ada"_s, true}));
  }
};

TALVIK_TEST(BusinessPageTest)
#include "tst_business_page.moc"
