// The public side of a business on screen: the directory, the business page with its products and
// prices, and the profile card a conversation opens.

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/common/busy_button.h"
#include "app/business/business_directory_screen.h"
#include "app/business/business_follow_service.h"
#include "app/business/business_page_screen.h"
#include "app/business/products/business_menu_section.h"
#include "app/business/public_business_profile_screen.h"
#include "app/chat/conversation/chat_app_bar_title.h"
#include "cloud/local/store/store.h"
#include "support/app_screen.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace business_presence_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Shola's verified shop and Tayo's; Ada signed in.
struct Presence : talvik::test::AppScreenFixture {
  // Ada comes last because signing her in makes her the user the screens start with; the other two
  // only need accounts.
  QString shola = bed.ensureAccount(u"shola"_s);
  QString tayo = bed.ensureAccount(u"tayo"_s);
  QString ada = bed.signInAs(u"ada"_s);

  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  void remove(const QString &path) { bed.cloud().store().commit({Write::remove(path)}, Caller::serverRights()); }
  // Called by the tests and not by a constructor, so that the directory can also be opened with no
  // business at all. Only Mama's Shop has an address, which lets a search by address pick out one
  // row.
  void shops() {
    put(u"businessProfiles/"_s + shola, {{"status", "verified"}, {"businessName", "Mama's Shop"}, {"address", "4 Broad St"}});
    put(u"businessProfiles/"_s + tayo, {{"status", "verified"}, {"businessName", "Tayo Prints"}});
  }
  // Starts from a product that is on offer at 50000 kobo, shown as ₦500.00, and lets the entries
  // in data replace the defaults. The name is the id unless data gives another.
  void product(const QString &id, const kit::Map &data) {
    kit::Map p{{"name", id}, {"priceKobo", qint64(50000)}, {"available", true}, {"kind", "good"}};
    for (const auto &e : data) p.insert(e.key, e.value);
    put(u"businessProfiles/%1/menu/%2"_s.arg(shola, id), p);
  }
  // Only the id and the name are filled in, so whatever else the page shows it has to load itself.
  BusinessPageScreen *page() {
    return open<BusinessPageScreen>([this] { return new BusinessPageScreen(PayableBusiness{shola, u"Mama's Shop"_s}); });
  }
};

// A stock figure counts only when the product also has a stockUpdatedAt; the stock rows below use
// this time for it.
const QString counted = u"2026-12-01T09:00:00.000Z"_s;

}  // namespace business_presence_tests

using business_presence_tests::Presence;
using cloud::local::Caller;
using cloud::local::Write;

class BusinessPresenceScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void theDirectoryWithoutBusinesses() {
    Presence f;
    auto *screen = f.open<BusinessDirectoryScreen>();
    TRY_COMPARE(screen->state(), u"empty"_s);
    QCOMPARE(screen->stateText(), u"No businesses yet\nBusinesses Talvik has verified will appear here."_s);
    // With nothing to search, the field is hidden as well.
    QVERIFY(!screen->searchField()->isVisible());
  }

  // Followed businesses come first, live; the search filters on the device and says what it missed.
  void theDirectoryPutsFollowedBusinessesFirst() {
    Presence f;
    f.shops();
    auto *screen = f.open<BusinessDirectoryScreen>();
    TRY_COMPARE(screen->state(), u"list"_s);
    QCOMPARE(screen->rowTexts(), (QStringList{u"Mama's Shop"_s, u"Tayo Prints"_s}));  // no labels
    // The follow goes through the service and not through the screen, so the open directory can
    // only learn of it from its own watch.
    kit::test::await(BusinessFollowService().setFollowing(f.tayo, true));
    TRY_COMPARE(screen->rowTexts(),
                (QStringList{u"# FOLLOWING"_s, u"Tayo Prints · Following"_s, u"# ALL BUSINESSES"_s, u"Mama's Shop"_s}));
    QTest::keyClicks(screen->searchField(), u"  zobo "_s);
    // Compared without waiting: the filter has to have run by the time the last key is handled.
    // The message quotes the query without the blanks typed around it.
    QCOMPARE(screen->state(), u"nomatch"_s);
    QCOMPARE(screen->stateText(), u"No business matches \"zobo\"."_s);
    screen->clearButton()->click();
    QCOMPARE(screen->searchField()->text(), QString());
    // Two headings and two businesses, as before the search.
    QCOMPARE(screen->rowTexts().size(), 4);
    QTest::keyClicks(screen->searchField(), u"broad"_s);  // Mama's Shop by its address
    QCOMPARE(screen->rowTexts(), QStringList{u"Mama's Shop"_s});
    screen->clearButton()->click();
    kit::test::await(BusinessFollowService().setFollowing(f.shola, true));
    // With both shops followed nothing is left for the second group, so its heading goes too.
    TRY_COMPARE(screen->rowTexts(), (QStringList{u"# FOLLOWING"_s, u"Mama's Shop · Following"_s, u"Tayo Prints · Following"_s}));
    // Headings count as rows: 0 is "# FOLLOWING" and 1 is Mama's Shop.
    screen->openRow(1);
    BusinessPageScreen *page = nullptr;
    TRY_VERIFY((page = f.nav->findChild<BusinessPageScreen *>()));
    QCOMPARE(page->title(), u"Mama's Shop"_s);
  }

  // The count follows each follow; two quick taps make one request.
  void thePageFollowsAndCounts() {
    Presence f;
    f.shops();
    BusinessPageScreen *page = f.page();
    TRY_COMPARE(page->statusLine(), u"Verified business · 0 followers"_s);
    QCOMPARE(page->followButton()->text(), u"Follow"_s);
    QCOMPARE(page->followButton()->accessibleName(), u"Follow this business"_s);
    // Both calls are detached, so the second starts without waiting for the first to finish.
    // Awaiting the first would test a follow and then an unfollow instead.
    kit::detach(page->toggleFollow(false), "test");
    kit::detach(page->toggleFollow(false), "test");
    TRY_COMPARE(page->followButton()->text(), u"Following"_s);
    TRY_COMPARE(page->statusLine(), u"Verified business · 1 follower"_s);
    QCOMPARE(page->followButton()->accessibleName(), u"Unfollow this business"_s);
    // Tayo's follow brings the server to two while Ada's page is open, and her unfollow then
    // leaves one. A page that merely took one off the figure it was showing would end at 0.
    f.bed.signInAs(u"tayo"_s);
    kit::test::await(BusinessFollowService().setFollowing(f.shola, true));
    f.bed.signInAs(u"ada"_s);
    page->followButton()->click();
    TRY_COMPARE(page->followButton()->text(), u"Follow"_s);
    TRY_COMPARE(page->statusLine(), u"Verified business · 1 follower"_s);
    // Checks the plural directly, without setting up two followers; only a count of one drops the
    // "s".
    QCOMPARE(BusinessPageScreen::statusLineFor(2), u"Verified business · 2 followers"_s);
    TRY_COMPARE(page->postsText(), u"Mama's Shop has not posted anything yet."_s);
  }

  // The shelf is the owner's and managers'; staff and visitors do not see it.
  void theShelfEntryIsForManagers_data() {
    // An empty role stands for a visitor, who gets no roster entry.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("shelf");
    QTest::newRow("owner") << "owner" << true;
    QTest::newRow("manager") << "manager" << true;
    QTest::newRow("staff") << "staff" << false;
    QTest::newRow("visitor") << "" << false;
  }
  void theShelfEntryIsForManagers() {
    QFETCH(QString, role);
    Presence f;
    f.shops();
    // The owner needs no roster entry and is recognised by being signed in as Shola. The other
    // roles are Ada's, given by an active entry under her own id.
    if (role == u"owner"_s) f.bed.signInAs(u"shola"_s);
    else if (!role.isEmpty())
      f.put(u"businessMembers/%1/roster/%2"_s.arg(f.shola, f.ada), {{"uid", f.ada}, {"role", role}, {"status", "active"}});
    BusinessPageScreen *page = f.page();
    // Waits for the membership before reading the rights that depend on it. The two are not the
    // same: staff are members but may not manage.
    TRY_COMPARE(page->isMember(), !role.isEmpty());
    QTEST(page->canManage(), "shelf");
    QCOMPARE(page->shelfButton()->isVisible(), page->canManage());
    // So is the business's ride page.
    auto *rides = page->findChild<QPushButton *>(u"businessTalvikRide"_s);
    // The button is there for every role and merely hidden from those who may not manage, so a
    // null here would mean that it was not built or has another object name.
    QVERIFY(rides);
    QCOMPARE(rides->isVisible(), page->canManage());
  }

  void theMenuShowsSixAndTheRestOnAsk() {
    Presence f;
    f.shops();
    // The drinks refer to this category by its id. The snack added later has only a category text,
    // with no id and no category document, and still gets a heading of its own.
    f.put(u"businessProfiles/%1/categories/drinks"_s.arg(f.shola), {{"name", "Drinks"}, {"order", 0}});
    for (int i = 1; i <= 6; ++i) f.product(u"d%1"_s.arg(i), {{"category", "Drinks"}, {"categoryId", "drinks"}});
    BusinessPageScreen *page = f.page();
    BusinessMenuSection *menu = page->menuSection();
    TRY_COMPARE(menu->rowTexts().size(), 7);  // the heading and six
    QCOMPARE(menu->rowTexts().first(), u"# DRINKS"_s);
    // Six products are exactly the limit, so there is nothing more to show yet.
    QVERIFY(!menu->moreButton()->isVisible());
    f.product(u"x7"_s, {{"category", "Snacks"}});
    TRY_COMPARE(menu->moreButton()->text(), u"See all 7 items"_s);
    QVERIFY(!menu->rowTexts().contains(u"# SNACKS"_s));  // its only product is beyond the sixth row
    menu->moreButton()->click();
    // Two headings and seven products. Unfolding needs nothing new from the cloud, so the rows are
    // compared straight after the click.
    QCOMPARE(menu->rowTexts().size(), 9);
    QVERIFY(menu->rowTexts().contains(u"# SNACKS"_s));
    QCOMPARE(menu->moreButton()->text(), u"Show fewer"_s);
    // Hidden products leave the page; with none on offer the section takes no space.
    for (int i = 1; i <= 6; ++i) f.product(u"d%1"_s.arg(i), {{"available", false}});
    f.product(u"x7"_s, {{"available", false}});
    // isHidden() is true only if the section itself was hidden, whereas isVisible() would also be
    // false because of a parent that is not shown.
    TRY_VERIFY(menu->isHidden());
  }

  void theStockHintsAreTheServersFigures_data() {
    QTest::addColumn<kit::Map>("product");
    QTest::addColumn<QString>("row");
    using business_presence_tests::counted;
    // Three in stock gives a hint with the exact figure, and none in stock also switches the Buy
    // button off, written "(off)" in the row text.
    QTest::newRow("three left") << kit::Map{{"stockQty", qint64(3)}, {"stockUpdatedAt", counted}} << "Rice · ₦500.00 · Only 3 left · Buy";
    QTest::newRow("sold out") << kit::Map{{"stockQty", qint64(0)}, {"stockUpdatedAt", counted}} << "Rice · ₦500.00 · Sold out · Buy (off)";
    // 40 is under the low level of 50, yet the visitor sees no hint, so lowStockAt does not decide
    // what is shown here.
    QTest::newRow("plenty, below its low level") << kit::Map{{"stockQty", qint64(40)}, {"lowStockAt", qint64(50)}, {"stockUpdatedAt", counted}}
                                                 << "Rice · ₦500.00 · Buy";
    // Without a time of counting, a quantity of 0 is not taken as sold out; for a service it is
    // ignored even with one.
    QTest::newRow("never counted") << kit::Map{{"stockQty", qint64(0)}} << "Rice · ₦500.00 · Buy";
    QTest::newRow("a service") << kit::Map{{"kind", "service"}, {"stockQty", qint64(0)}, {"stockUpdatedAt", counted}}
                               << "Rice · ₦500.00 · Buy";
  }
  void theStockHintsAreTheServersFigures() {
    QFETCH(kit::Map, product);
    Presence f;
    f.shops();
    // The row's entries go over the name, and product() then puts both over its defaults, so each
    // row states only what matters to it.
    kit::Map p{{"name", "Rice"}};
    for (const auto &e : product) p.insert(e.key, e.value);
    f.product(u"rice"_s, p);
    // The section is opened on its own, without the page around it, so its rows depend on the
    // products alone.
    BusinessMenuSection *menu = f.open<BusinessMenuSection>([&f] { return new BusinessMenuSection(f.shola, u"Mama's Shop"_s); });
    QFETCH(QString, row);
    TRY_COMPARE(menu->rowTexts(), QStringList{row});
  }

  void headingsThatDifferInCaseGetTwoLabels() {
    Presence f;
    f.shops();
    f.product(u"a"_s, {{"category", "Rice"}, {"name", "Ofada"}});
    f.product(u"b"_s, {{"category", "rice"}, {"name", "Basmati"}});
    BusinessMenuSection *menu = f.open<BusinessMenuSection>([&f] { return new BusinessMenuSection(f.shola, u"Mama's Shop"_s); });
    // Two headings and two products. "Rice" and "rice" stay separate groups, although in capitals
    // both headings read "# RICE".
    TRY_COMPARE(menu->rowTexts().size(), 4);
    QCOMPARE(menu->rowTexts().filter(u"# RICE"_s).size(), 2);
  }

  void theProfileCardOfAVerifiedBusinessOnly() {
    Presence f;
    // The profile exists but is only pending, and the card treats it as missing. The Chat button
    // is then not merely hidden: there is none.
    f.put(u"businessProfiles/"_s + f.tayo, {{"status", "pending"}, {"businessName", "Tayo Prints"}});
    auto *missing = f.open<PublicBusinessProfileScreen>([&f] { return new PublicBusinessProfileScreen(f.tayo); });
    TRY_COMPARE(missing->state(), u"missing"_s);
    QVERIFY(!missing->chatButton());
    f.put(u"businessProfiles/"_s + f.shola,
          {{"status", "verified"}, {"businessName", "Mama's Shop"}, {"address", "4 Broad St"}, {"logoUrl", "   "}});
    auto *card = f.open<PublicBusinessProfileScreen>([&f] { return new PublicBusinessProfileScreen(f.shola); });
    TRY_COMPARE(card->state(), u"shown"_s);
    // The address is the only contact detail in the profile, so it is the only line; absent ones
    // leave no blank entry. The logo address, made of blanks, does not keep the card from being
    // shown.
    QCOMPARE(card->contactTexts(), QStringList{u"4 Broad St"_s});
  }

  void theWebsiteGetsAScheme_data() {
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("opened");
    QTest::newRow("bare") << "mamashop.ng" << "https://mamashop.ng";
    QTest::newRow("http") << "http://mamashop.ng" << "http://mamashop.ng";
    QTest::newRow("https") << "https://mamashop.ng/menu" << "https://mamashop.ng/menu";
  }
  void theWebsiteGetsAScheme() {
    QFETCH(QString, website);
    QTEST(PublicBusinessProfileScreen::websiteAddress(website), "opened");
  }

  // A conversation with a verified business carries its mark, which opens the card; a person's does not.
  void aChatWithAVerifiedBusinessOpensItsCard() {
    Presence f;
    f.shops();
    f.put(u"users/"_s + f.tayo, {{"displayName", "Tayo"}});
    ChatService chats;
    auto *host = f.open<QWidget>([] { return new QWidget; });
    auto *withShop = new ChatAppBarTitle(u"c1"_s, UserModel::fromMap({{"uid", f.shola}, {"displayName", "Shola"}}), false, f.ada, &chats, host);
    // Ada stands in for a person here because she has no business profile; who is in the
    // conversation does not matter otherwise.
    auto *withPerson = new ChatAppBarTitle(u"c2"_s, UserModel::fromMap({{"uid", f.ada}, {"displayName", "Ada"}}), false, f.ada, &chats, host);
    // The host is already on screen, and Qt leaves a child added to a visible parent hidden until
    // it is shown itself.
    withShop->show();
    withPerson->show();
    TRY_VERIFY(withShop->businessMark()->isVisible());
    // A mark that should not appear gives no signal to wait for, so the lookup for the second
    // title gets a moment to finish before its absence is checked.
    QTest::qWait(50);
    QVERIFY(!withPerson->businessMark()->isVisible());
    withShop->businessMark()->click();
    // The click opens the card through the navigator, so it is searched for below f.nav and polled
    // until it is there.
    PublicBusinessProfileScreen *card = nullptr;
    TRY_VERIFY((card = f.nav->findChild<PublicBusinessProfileScreen *>()));
    TRY_COMPARE(card->state(), u"shown"_s);
  }

  // The owner on their own card: the messaging service's refusal, once however often "Chat" is pressed.
  void theOwnerCannotChatWithThemselves() {
    Presence f;
    f.put(u"businessProfiles/"_s + f.shola, {{"status", "verified"}, {"businessName", "Mama's Shop"}});
    f.put(u"users/"_s + f.shola, {{"displayName", "Shola"}});
    // Signing in as the shop's own account makes the reader and the other party of the chat the
    // same user.
    f.bed.signInAs(u"shola"_s);
    auto *card = f.open<PublicBusinessProfileScreen>([&f] { return new PublicBusinessProfileScreen(f.shola); });
    TRY_COMPARE(card->state(), u"shown"_s);
    card->chatButton()->click();
    // The label and the busy state have to change within the click itself, before any answer can
    // arrive, because they are what holds off the second press below.
    QCOMPARE(card->chatButton()->text(), u"Opening chat..."_s);
    QVERIFY(card->chatButton()->isBusy());
    card->chatButton()->click();
    TRY_VERIFY(f.snackText().contains(u"You cannot chat with yourself."_s));
    // The refusal must also release the button, or the card would be left saying "Opening chat..."
    // with no way to try again.
    TRY_COMPARE(card->chatButton()->text(), u"Chat"_s);
    QVERIFY(!card->chatButton()->isBusy());
  }
};

TALVIK_TEST(BusinessPresenceScreensTest)
#include "tst_business_presence_screens.moc"
