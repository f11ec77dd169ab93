// The partner programme in the app: the application page against the cloud's route and its limit, the
// refusal sentences, and the partner's card with the figures the server counted.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/common/busy_button.h"
#include "app/business/partner_application_service.h"
#include "app/business/partner_apply_screen.h"
#include "app/business/partner_profile_card.h"
#include "app/business/partner_service.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::waitUntil;

namespace partner_tests {

// Completes the form for one area, leaving the choice between area and whole state alone. The
// state must be set before the area, because a change of state empties the area. The phone number
// is a parameter so that the same number can be written in different ways.
void fill(PartnerApplyScreen *s, const QString &phone) {
  s->stateBox()->setCurrentText(u"Lagos"_s);
  s->lgaBox()->setCurrentText(u"Ikeja"_s);
  // The name is typed in small letters and key by key, so that the field's own capitals can be
  // checked: "chidi okafor" has to become "Chidi Okafor".
  QTest::keyClicks(s->nameField(), u"chidi okafor"_s);
  QTest::keyClicks(s->phoneField(), phone);
  QTest::keyClicks(s->emailField(), u"chidi@example.com"_s);
  s->aboutField()->setPlainText(u"The traders' association of Computer Village."_s);
}

}  // namespace partner_tests

// The refusal sentences and the summary are checked as plain functions without an app. The other
// tests open real widgets, each on a fixture of its own with its own cloud.
class PartnersTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows fix an order of choice: a wait of at least one whole second wins over the message,
  // then comes the message, then the general sentence. A wait of 1.9 is cut to 1 and takes the
  // singular, while a wait of 0 counts as none.
  void refusalsAreWorded_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("one second") << R"({"retryAfterSeconds": 1, "message": "x"})" << "Too many attempts. Try again in 1 second.";
    QTest::newRow("cut down") << R"({"retryAfterSeconds": 1.9})" << "Too many attempts. Try again in 1 second.";
    QTest::newRow("many") << R"({"retryAfterSeconds": 600})" << "Too many attempts. Try again in 600 seconds.";
    QTest::newRow("zero wait") << R"({"retryAfterSeconds": 0, "message": "Choose your state."})" << "Choose your state.";
    QTest::newRow("no message") << R"({"status": false})" << "Could not submit your application.";
    QTest::newRow("blank body") << "" << "Could not submit your application.";
  }
  void refusalsAreWorded() {
    QFETCH(QString, reply);
    QFETCH(QString, sentence);
    // An empty body is not handed to the JSON reader but stands as an empty map, the case of an
    // answer with nothing to read in it.
    QCOMPARE(PartnerApplicationService::refusal(reply.isEmpty() ? kit::Map{} : kit::json::decode(reply.toUtf8()).asMap()), sentence);
  }

  void theFormAsksForEachFieldInTurn() {
    talvik::test::AppScreenFixture f;
    auto *s = f.open<PartnerApplyScreen>([] { return new PartnerApplyScreen({}); });
    // Only the first missing field is named, and the state is the first one asked for. An empty
    // line and an enabled button go together throughout this test.
    QCOMPARE(s->missingLine(), u"Add your state to continue"_s);
    QVERIFY(!s->submitButton()->isEnabled());
    partner_tests::fill(s, u"08031234567"_s);
    QCOMPARE(s->nameField()->text(), u"Chidi Okafor"_s);
    QVERIFY(s->submitButton()->isEnabled());
    QCOMPARE(s->missingLine(), QString());
    // A new state empties the area.
    s->stateBox()->setCurrentText(u"Kano"_s);
    // The area is unset, not merely blank, so the form asks for it again and cannot send Ikeja as
    // part of Kano.
    QVERIFY(!s->fields().lga);
    QCOMPARE(s->missingLine(), u"Add your local government area to continue"_s);
    QVERIFY(!s->submitButton()->isEnabled());
    // A whole state needs no area.
    s->stateChoice()->setChecked(true);
    QVERIFY(s->submitButton()->isEnabled());
    s->aboutField()->clear();
    QCOMPARE(s->missingLine(), u"Add why this area suits you to continue"_s);
  }

  // A whole-state application carries no area even when one was picked before; the same number again
  // is refused with the wait in words.
  void anApplicationReachesTheServerOnceWithinTheLimit() {
    talvik::test::AppScreenFixture f;
    auto *s = f.open<PartnerApplyScreen>([] { return new PartnerApplyScreen({}); });
    partner_tests::fill(s, u"08031234567"_s);
    // The area filled in above is still Ikeja at this point, which is what makes the check for a
    // missing "lga" key below meaningful.
    s->stateChoice()->setChecked(true);
    s->submitButton()->click();
    QVERIFY(waitUntil([s] { return s->isSent(); }, 20000));
    QVERIFY(s->findChild<QWidget *>(u"partnerThanks"_s)->isVisible());
    // Read with admin rights from the store, so the test sees what the server kept and does not
    // rely on the screen's word.
    const auto kept = await(f.bed.admin().collection(u"partnerApplications"_s).get());
    QCOMPARE(int(kept.docs().size()), 1);
    const kit::Map stored = kept.docs().front().data();
    QCOMPARE(stored.value(u"type"_s).asString(), u"state"_s);
    QVERIFY(!stored.contains(u"lga"_s));
    QCOMPARE(stored.value(u"name"_s).asString(), u"Chidi Okafor"_s);

    // Opened on the same fixture, so the cloud still remembers the first application. The number
    // is now written with spaces and must nevertheless count as the same one.
    auto *again = f.open<PartnerApplyScreen>([] { return new PartnerApplyScreen({}); });
    partner_tests::fill(again, u"0803 123 4567"_s);
    again->submitButton()->click();
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Too many attempts. Try again in"_s); }, 20000));
    // The end of sending is awaited separately, as the snack alone does not show that the form can
    // be used again.
    QVERIFY(waitUntil([again] { return !again->isSending(); }));
    QVERIFY(!again->isSent());
    QCOMPARE(again->fields().name, u"Chidi Okafor"_s);  // everything kept for another try
    // Still one document: the refused attempt has left nothing behind.
    QCOMPARE(int(await(f.bed.admin().collection(u"partnerApplications"_s).get()).docs().size()), 1);
  }

  void theSummaryReadsItsDefaultsAndShares() {
    // Only the code is given, so every other figure is a default: a bounty of 5000 kobo, shown as
    // ₦50, and a least funding of ₦500.
    const PartnerSummary bare = PartnerSummary::fromMap({{"referralCode", "ADA1"}});
    QCOMPARE(bare.bountyKobo, 5000);
    QCOMPARE(PartnerSummary::money(bare.bountyKobo), u"\u20A650"_s);
    QCOMPARE(PartnerSummary::money(bare.minFundingKobo), u"\u20A6500"_s);
    // Kobo are shown only when there are some, and then with two digits: 12345 gives 123.45,
    // 1234550 gives 12345.50 and 1500000 gives 15000. Thousands are not separated.
    QCOMPARE(PartnerSummary::money(12345), u"\u20A6123.45"_s);
    QCOMPARE(PartnerSummary::money(1234550), u"\u20A612345.50"_s);
    QCOMPARE(PartnerSummary::money(1500000), u"\u20A615000"_s);
    QVERIFY(!bare.isActive());
    // With nobody referred the share is 0, not the result of a division by zero.
    QCOMPARE(bare.activationProgress(), 0.0);
    // The area is named only for a partner of type "lga" whose area is not blank; in the other
    // cases the state stands alone.
    QCOMPARE(PartnerSummary::fromMap({{"type", "lga"}, {"state", "Lagos"}, {"lga", ""}}).territory(), u"Lagos"_s);
    QCOMPARE(PartnerSummary::fromMap({{"type", "state"}, {"state", "Lagos"}, {"lga", "Ikeja"}}).territory(), u"Lagos"_s);
    QCOMPARE(PartnerSummary::fromMap({{"type", "lga"}, {"state", "Lagos"}, {"lga", "Ikeja"}}).territory(), u"Ikeja, Lagos"_s);
    // A count of 3.7 is cut to 3, which leaves 7 - 3 = 4 pending and a share of 3 / 7, or 43
    // percent after rounding.
    const PartnerSummary seven = PartnerSummary::fromMap({{"referredCount", 7}, {"activationCount", 3.7}});
    QCOMPARE(seven.pendingCount(), 4);
    QCOMPARE(qRound(seven.activationProgress() * 100), 43);
    // More activations than referrals must not give a share above 1 or a negative number pending.
    const PartnerSummary over = PartnerSummary::fromMap({{"referredCount", 2}, {"activationCount", 5}});
    QCOMPARE(over.activationProgress(), 1.0);
    QCOMPARE(over.pendingCount(), 0);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, PartnerSummary::fromMap({{"tier", "two"}}));
  }

  // Nobody but a partner sees the card; Ada's shows the figures the server counted.
  void theCardShowsThePartnersOwnFigures() {
    {
      // The inner block ends this fixture before the next one is made, so bola's session and ada's
      // do not overlap.
      talvik::test::AppScreenFixture f;
      f.bed.signInAs(u"bola"_s);
      auto *card = f.open<PartnerProfileCard>();
      QVERIFY(waitUntil([card] { return card->loaded(); }, 20000));
      // Loading has finished by now, so the missing summary means "not a partner" and not "not
      // known yet".
      QVERIFY(!card->summary());
      QVERIFY(card->isHidden());
    }
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s), chidi = f.bed.ensureAccount(u"chidi"_s);
    // The record holds no counts at all. The figures on the card therefore have to be worked out
    // from the referrals and wallet transactions added next.
    await(f.bed.admin().doc(u"partners/p1"_s).set({{"ownerUid", ada}, {"status", "active"}, {"type", "lga"}, {"state", "Lagos"},
                                                  {"lga", "Ikeja"}, {"referralCode", "ADA123"}, {"referralLink", "https://talvik.app/r/ADA123"}}));
    for (const QString &uid : {bola, chidi})
      await(f.bed.admin().doc(u"partnerReferrals/"_s + uid).set({{"uid", uid}, {"partnerId", "p1"}}));
    // Bola completes both steps: funding of 60000 kobo is ₦600, above the ₦500 needed, and the
    // airtime that follows is 10000 kobo, exactly the ₦100 needed. Chidi does neither, which gives
    // "1 of 2 activated", 50% and one person still to be reminded.
    await(f.bed.admin().doc(u"walletTransactions/b1"_s).set({{"uid", bola}, {"direction", "credit"}, {"type", "funding"},
                                                            {"status", "completed"}, {"amountKobo", 60000}, {"createdAt", "2026-12-01T10:00:00Z"}}));
    await(f.bed.admin().doc(u"walletTransactions/b2"_s).set({{"uid", bola}, {"direction", "debit"}, {"type", "airtime"},
                                                            {"status", "completed"}, {"amountKobo", 10000}, {"createdAt", "2026-12-01T11:00:00Z"}}));
    auto *card = f.open<PartnerProfileCard>();
    QVERIFY(waitUntil([card] { return card->loaded(); }, 20000));
    QVERIFY(card->summary());
    const QStringList texts = card->texts();
    for (const QString &line : {u"Ikeja, Lagos"_s, u"1 of 2 activated"_s, u"50%"_s, u"\u20A650"_s, u"1 of 100 toward Tier 2"_s,
                                u"1 person has used your code but not finished both steps yet. A reminder is usually all it takes."_s,
                                u"Add at least \u20A6500"_s, u"Then use at least \u20A6100"_s, u"ADA123"_s})
      QVERIFY2(texts.contains(line), qPrintable(line));
    QVERIFY(!texts.contains(u"Suspended"_s));
    // The clipboard gets the bare code, while the invitation checked below carries both the link
    // and the code.
    card->copyCode();
    QCOMPARE(f.bed.clipboard().text(), u"ADA123"_s);
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Code copied"_s); }));
    QCOMPARE(PartnerProfileCard::invitation(*card->summary()),
             u"Join me on Talvik \u2014 chat, pay and connect.\nhttps://talvik.app/r/ADA123\n\nSigning up in the app? Enter referral code ADA123."_s);
  }
};

TALVIK_TEST(PartnersTest)
#include "tst_partners.moc"
