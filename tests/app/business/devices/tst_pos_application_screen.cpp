// "Get a POS" on screen against the local cloud: the owner's requests as the server keeps them, the
// form while none is open, and a request sent through the route and coming back through the live list.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/business/counter/pos_application_screen.h"
#include "cloud/local/store/store.h"
#include "kit/json.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace pos_screen_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A shop whose owner is signed in before anything is stored. The ada member is initialised ahead
// of the constructor's body, so her user id is ready to serve as the id of the business profile.
struct PosShop : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  PosShop() { put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"status", "active"}}); }
  void put(const QString &path, const kit::Map &data) {
    // Written straight into the store with the server's rights, so a test can set up states, such
    // as an issued terminal, without going through the screen.
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Adds the business id and otherwise stores just what the test gives. A missing status or date
  // stays missing, which the undated rows depend on.
  void request(const QString &id, const kit::Map &data) {
    kit::Map d{{"businessId", ada}};
    for (const auto &e : data) d.insert(e.key, e.value);
    put(u"posApplications/"_s + id, d);
  }
  PosApplicationScreen *screen(const QString &name = u"Ada Foods"_s) {
    // The name is captured by value, so the builder does not depend on the caller's string still
    // being there when it runs.
    return open<PosApplicationScreen>([this, name] { return new PosApplicationScreen(ada, name); });
  }
};

}  // namespace pos_screen_tests

using pos_screen_tests::PosShop;

class PosApplicationScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void theStatusCardAndTheFormFollowTheRequests_data() {
    QTest::addColumn<QString>("requests");  // a JSON list
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QStringList>("earlier");
    QTest::newRow("none yet") << u"[]"_s << "" << "" << true << QStringList{};
    // A declined request is closed, so the form comes back, and the decision note takes the place
    // of the card's text.
    QTest::newRow("declined with a note")
        << uR"([{"status":"declined","decisionNote":"We need a shop address.","appliedAt":"2026-12-01T09:00:00Z"}])"_s
        << "Not approved this time" << "We need a shop address." << true << QStringList{};
    // The card goes to the newest appliedAt, not to the first in the list; the older issued one
    // moves to the earlier titles. A request still being looked at hides the form. The time is
    // shown an hour ahead of the stored UTC value, 09:00 as 10:00.
    QTest::newRow("applied, an older one issued")
        << uR"([{"status":"issued","terminalSerial":"98211405","appliedAt":"2026-10-01T09:00:00Z"},
               {"status":"applied","appliedAt":"2026-12-01T09:00:00Z"}])"_s
        << "Talvik is looking at your request" << "Sent 1 Dec, 10:00. You will hear back within a working day." << false
        << QStringList{u"Terminal 98211405 issued"_s};
    QTest::newRow("undated, still applied") << uR"([{"plan":"buy"}])"_s << "Talvik is looking at your request"
                                            << "Sent . You will hear back within a working day." << false << QStringList{};
    // The undated request is stored first and still ends up among the earlier ones, since any date
    // sorts before none. An issued terminal leaves the form open for another request, and its plan
    // is added as a last line.
    QTest::newRow("an undated one sorts last")
        << uR"([{"status":"declined"},{"status":"issued","terminalSerial":"T-7","plan":"rent","appliedAt":"2026-01-01T09:00:00Z"}])"_s
        << "Terminal T-7 is yours"
        << "When it arrives, open the Counter, tap Card, and follow the steps on the device. The first card payment finishes the set-up.\nPlan: Rent"
        << true << QStringList{u"Not approved this time"_s};
  }
  void theStatusCardAndTheFormFollowTheRequests() {
    QFETCH(QString, requests);
    const kit::List list = kit::json::decode(requests).asList();
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, form);
    QFETCH(QStringList, earlier);
    PosShop t;
    // Ids follow the list order (r0, r1), so a row that expects another order shows that the dates
    // decide.
    for (size_t i = 0; i < list.size(); ++i) t.request(u"r%1"_s.arg(i), list.at(i).asMap());
    PosApplicationScreen *s = t.screen();
    // The requests arrive through a live list, so the title and the earlier ones are waited for
    // together before the rest is compared.
    QVERIFY(talvik::test::waitUntil([&] { return s->statusTitle() == title && s->earlierTitles() == earlier; }));
    QCOMPARE(s->statusText(), text);
    QCOMPARE(s->formShown(), form);
    QCOMPARE(s->introTitle(), u"A card terminal for Ada Foods"_s);
  }

  void aRequestGoesToTheServerAndComesBackLive() {
    PosShop t;
    PosApplicationScreen *s = t.screen(QString());
    // Without a business name the heading falls back to "your shop".
    QCOMPARE(s->introTitle(), u"A card terminal for your shop"_s);
    // Sent with the fields still blank: the screen must ask for the address and the holder instead
    // of sending.
    s->sendButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return t.snackText().contains(u"Say where the terminal will sit and who will hold it."_s); }));
    s->addressField()->setText(u" 4 Broad St "_s);
    s->holderNameField()->setText(u"Bola"_s);
    s->volumeField()->setText(u"250000"_s);
    s->choosePlan(u"buy"_s);
    // Clears the first message, so the next wait can only be met by what the second tap brings.
    t.clearSnacks();
    s->sendButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return t.snackText().contains(u"Sent. Talvik will look at it today."_s); }));
    // The card's title and the hidden form come from the stored request arriving back through the
    // live list, not from the tap itself.
    QVERIFY(talvik::test::waitUntil([&] { return s->statusTitle() == u"Talvik is looking at your request"_s && !s->formShown(); }));
    QCOMPARE(s->addressField()->text(), u" 4 Broad St "_s);
    // The currency sign and the commas are skipped. Twenty nines do not fit in 64 bits, and such a
    // number gives 0, not a wrapped value.
    QCOMPARE(PosApplicationScreen::volumeOf(u"₦1,250,000"_s), 1250000);
    QCOMPARE(PosApplicationScreen::volumeOf(u"99999999999999999999"_s), 0);
  }

  void aRefusedRequestSaysSoAndOffersToTryAgain() {
    PosShop t;
    // Signed in as someone with no say over this business: the server refuses.
    t.bed.signInAs(u"carl"_s);
    // The screen is still opened for ada's business, so the sender and the business no longer
    // belong together.
    PosApplicationScreen *s = t.screen();
    s->addressField()->setText(u"4 Broad St"_s);
    s->holderNameField()->setText(u"Bola"_s);
    s->sendButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return t.snackText().contains(u"Could not send the application."_s); }));
    QWidget *bar = t.nav->snackBars()->currentWidget();
    QVERIFY(bar && talvik::test::buttonWithText(bar, u"Try again"_s));
    // After a refusal the button must be usable again, or the typed form could not be sent a
    // second time.
    QVERIFY(s->sendButton()->isEnabled());
  }
};

TALVIK_TEST(PosApplicationScreenTest)
#include "tst_pos_application_screen.moc"
