/*
 * Runs ContactInviteService on a fake address book and opens the invite sheet on a test screen.
 * Links are not really opened: the fixture's urls() records them for comparison and can be told to
 * fail. Loading and link building work without an account, while bulk sending needs a sign-in and
 * remembers who was already invited.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "app/people/contact_invite_service.h"
#include "app/people/contact_invite_sheet.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;

namespace contact_invite_tests {

// The fields are public and the book is shared with the service, so a test can change the answer
// between two loads.
class FakeBook : public PhoneContacts {
 public:
  Permission answer = Permission::granted;
  QList<Entry> entries;
  Permission requestPermission() override { return answer; }
  QList<Entry> all() override { return entries; }
};

// Runs the task to its end and returns the error's text, which the tests compare with the sentence
// shown to the user. Empty means it succeeded.
QString inviteFailureOf(kit::Task<void> t) {
  try {
    await(std::move(t));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// The same raw text fills both number fields, so blanks, hyphens and the plus reach the service
// uncleaned.
PhoneContactInvite contact(const QString &name, const QString &number) { return {name, number, number}; }

}  // namespace contact_invite_tests

using contact_invite_tests::contact;
using contact_invite_tests::inviteFailureOf;
using contact_invite_tests::FakeBook;

class ContactInvitesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void theAddressBookBecomesOneEntryPerNumber() {
    auto book = std::make_shared<FakeBook>();
    // The blanks around "zara" are trimmed, and "12345" is dropped as too short for a phone
    // number.
    book->entries = {{"  zara ", {{"0803 123 4567", ""}, {"12345", ""}}},
                     {"Ade", {{"+234 803 123 4567", "08031234567"}}},  // the same digits as Zara's: dropped
                     {"", {{" 0809 999 0000 ", "+2348099990000"}}}};
    ContactInviteService service(book);
    const QList<PhoneContactInvite> found = await(service.loadPhoneContacts());
    // Four numbers go in and two remain. The result is sorted by listed name, so the nameless
    // "0809 999 0000" comes before "zara" although the book has it last.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].name, QString("0809 999 0000"));  // no name: listed under the number
    QCOMPARE(found[0].normalizedPhone, QString("+2348099990000"));
    QCOMPARE(found[1].name, QString("zara"));
    QCOMPARE(found[1].phone, QString("0803 123 4567"));

    // Permission is asked on each load, so the refusal takes effect on a service that has already
    // loaded once.
    book->answer = PhoneContacts::Permission::refused;
    // The helper takes a Task<void>, so this small coroutine awaits the typed task and drops its
    // value. The lambda lives until the comparison ends, which keeps its captured references
    // valid.
    QCOMPARE(inviteFailureOf([&]() -> kit::Task<void> {
               auto loading = service.loadPhoneContacts();
               co_await loading;
             }()),
             QString("Allow contact access to invite people from your phone."));
  }

  void theDesktopSheetSaysWhereInvitesWork() {
    AppScreenFixture f;
    f.bed.signInAs("ada");
    auto *sheet = f.open<ContactInviteSheet>([] { return new ContactInviteSheet("Join me on Talvik"); });
    TRY_VERIFY(sheet->findChild<QLabel *>("sheetMessageTitle"));
    QCOMPARE(sheet->findChild<QLabel *>("sheetMessageTitle")->text(), QString("Contacts unavailable"));
    QCOMPARE(sheet->findChild<QLabel *>("sheetMessageText")->text(),
             QString("Contact invites are available on Android and iPhone."));
    QVERIFY(sheet->findChild<QPushButton *>("contactRetry"));
    // The button exists but stays hidden here, unlike the retry button, which is offered.
    QVERIFY(!sheet->findChild<QPushButton *>("inviteAllWhatsApp")->isVisible());
  }

  void smsAndWhatsAppLinks() {
    AppScreenFixture f;
    ContactInviteService service(std::make_shared<FakeBook>());
    // C has the same digits as A, so only two recipients reach the link.
    await(service.inviteManyBySms({contact("A", "+234 801 111 1111"), contact("B", "0802-222-2222"),
                                   contact("C", "+2348011111111")},
                                  "Join me & pay"));
    // The message's own "&" must become %26, or it would end the body there. Spaces and hyphens
    // leave the numbers, while a leading plus stays.
    QCOMPARE(f.bed.urls().opened.last().toString(QUrl::FullyEncoded),
             QString("sms:+2348011111111,08022222222?body=Join%20me%20%26%20pay"));
    await(service.inviteByWhatsApp(contact("A", "+234 801 111 1111"), "Hi"));
    // The WhatsApp link takes digits only, so here the plus goes too.
    QCOMPARE(f.bed.urls().opened.last().toString(), QString("https://wa.me/2348011111111?text=Hi"));
    QCOMPARE(inviteFailureOf(service.inviteBySms(contact("X", "n/a"), "Hi")), QString("This contact has no valid phone number."));
    f.bed.urls().succeed = false;
    QCOMPARE(inviteFailureOf(service.inviteByWhatsApp(contact("A", "0801"), "Hi")), QString("Could not open WhatsApp on this device."));
  }

  void bulkWhatsAppGoesInBatchesOf200() {
    AppScreenFixture f;
    ContactInviteService service(std::make_shared<FakeBook>());
    QList<PhoneContactInvite> many{contact("short", "1234567")};  // 7 characters: left out
    // The counter makes 450 different numbers, +2348011000000 to +2348011000449, so none is lost
    // as a duplicate.
    for (int i = 0; i < 450; ++i) many.append(contact("p", QString("+234801%1").arg(1000000 + i)));
    QCOMPARE(inviteFailureOf([&]() -> kit::Task<void> {
               auto sending = service.sendBulkWhatsAppInvites(many);
               co_await sending;
             }()),
             QString("Sign in again to send invites."));
    f.bed.signInAs("ada");
    const BulkWhatsAppInviteResult first = await(service.sendBulkWhatsAppInvites(many));
    // Batches of 200 mean three rounds: 200, 200 and 50. The short number is in neither count.
    QCOMPARE(first.sent, 450);
    QCOMPARE(first.skipped, 0);
    // The first 11 entries are the short number and ten already invited ones, hence 10 skipped and
    // none sent.
    const BulkWhatsAppInviteResult again = await(service.sendBulkWhatsAppInvites(many.mid(0, 11)));
    QCOMPARE(again.sent, 0);
    QCOMPARE(again.skipped, 10);
    // When no usable number remains, the call fails with a message instead of returning two zeros.
    QCOMPARE(inviteFailureOf([&]() -> kit::Task<void> {
               auto sending = service.sendBulkWhatsAppInvites({contact("short", "1234567")});
               co_await sending;
             }()),
             QString("None of these contacts have a valid phone number."));
  }
};

TALVIK_TEST(ContactInvitesTest)
#include "tst_contact_invites.moc"
