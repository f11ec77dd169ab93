/*
 * Reads the phone's address book into a flat, sorted list of numbers and sends invites to them.
 * Single and group SMS and single WhatsApp invites end in a link handed to the platform's
 * launcher, while the bulk WhatsApp invite posts the numbers to the backend in batches. Sending
 * reduces normalizedPhone to its digits first, so a contact that passes through here may be
 * formatted freely. Refusals are thrown as kit::UserError, and inside the coroutines they reach
 * whoever awaits the task.
 */
#include "app/people/contact_invite_service.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/platform.h"

namespace {

// A function-local static exists from its first use, so the book can be installed during start-up
// regardless of initialisation order.
std::shared_ptr<PhoneContacts> &installedBook() {
  static std::shared_ptr<PhoneContacts> book;
  return book;
}

// Drops spaces, brackets and dashes: "+49 (30) 123" becomes "+4930123" with `plus`, "4930123"
// without.
QString keepOnly(const QString &text, bool plus) {
  QString out;
  for (const QChar c : text)
    if (c.isDigit() || (plus && c == u'+')) out += c;
  return out;
}

[[noreturn]] void refuseInvite(const QString &sentence) { throw kit::UserError(sentence); }

void openOutside(const QString &url, const QString &failure) {
  const auto &launcher = AppCloud::platform().urlLauncher;
  if (!launcher || !launcher->openUrl(QUrl(url))) refuseInvite(failure);
}

// Each number once, in the order first met.
QStringList distinctNumbers(const QList<PhoneContactInvite> &contacts, qsizetype shortest) {
  // `shortest` counts a leading plus too: with 8, "+1234567" is kept and "1234567" is dropped.
  QStringList out;
  for (const PhoneContactInvite &c : contacts) {
    const QString n = keepOnly(c.normalizedPhone, true);
    if (n.size() >= shortest && !out.contains(n)) out << n;
  }
  return out;
}

}  // namespace

// An explicit book wins over the installed one. The pointer is copied here, so a later
// setPhoneContacts() does not reach services that already exist.
ContactInviteService::ContactInviteService(std::shared_ptr<PhoneContacts> contacts)
    : book(contacts ? std::move(contacts) : installedBook()) {}

void ContactInviteService::setPhoneContacts(std::shared_ptr<PhoneContacts> contacts) { installedBook() = std::move(contacts); }

QString ContactInviteService::whatsAppBase() { return QStringLiteral("https://wa.me/"); }

QString ContactInviteService::smsUri(const QStringList &numbers, const QString &message) {
  // The message is percent-encoded so that a space, "&" or "#" in it cannot end or split the body:
  // "a & b" becomes "a%20%26%20b".
  return QStringLiteral("sms:") + numbers.join(u',') + QStringLiteral("?body=") +
         QString::fromLatin1(QUrl::toPercentEncoding(message));
}

kit::Task<QList<PhoneContactInvite>> ContactInviteService::loadPhoneContacts() const {
  if (!book) refuseInvite(QStringLiteral("Contact invites are available on Android and iPhone."));
  const PhoneContacts::Permission permission = book->requestPermission();
  // Limited access is not a refusal: the list is then built from whatever entries the book
  // returns.
  if (permission == PhoneContacts::Permission::refused)
    refuseInvite(QStringLiteral("Allow contact access to invite people from your phone."));
  QSet<QString> taken;
  QList<PhoneContactInvite> out;
  for (const PhoneContacts::Entry &entry : book->all()) {
    const QString name = entry.displayName.trimmed();
    for (const PhoneContacts::Number &n : entry.numbers) {
      const QString number = n.number.trimmed();
      QString normalized = n.normalized.trimmed();
      if (normalized.isEmpty()) normalized = number;
      // The digits alone identify a number, so "+49 30 1234567" and "49301234567" count as one,
      // and the first entry met keeps it. Fewer than 7 digits is too short to invite.
      const QString digits = keepOnly(normalized, false);
      if (number.isEmpty() || digits.size() < 7 || taken.contains(digits)) continue;
      taken.insert(digits);
      out.append(PhoneContactInvite{name.isEmpty() ? number : name, number, normalized});
    }
  }
  // Names compare without regard to case; the stable sort leaves equal names, such as two numbers
  // of one person, in address book order.
  std::stable_sort(out.begin(), out.end(), [](const PhoneContactInvite &a, const PhoneContactInvite &b) {
    return a.name.toLower() < b.name.toLower();
  });
  co_return out;
}

kit::Task<void> ContactInviteService::inviteBySms(PhoneContactInvite contact, QString message) const {
  const QString number = keepOnly(contact.normalizedPhone, true);
  if (number.isEmpty()) refuseInvite(QStringLiteral("This contact has no valid phone number."));
  openOutside(smsUri({number}, message), QStringLiteral("Could not open SMS on this device."));
  co_return;
}

kit::Task<void> ContactInviteService::inviteByWhatsApp(PhoneContactInvite contact, QString message) const {
  // A click-to-chat link takes the full international number without its plus.
  const QString digits = keepOnly(contact.normalizedPhone, false);
  if (digits.isEmpty()) refuseInvite(QStringLiteral("This contact has no WhatsApp-ready number."));
  openOutside(whatsAppBase() + digits + QStringLiteral("?text=") + QString::fromLatin1(QUrl::toPercentEncoding(message)),
              QStringLiteral("Could not open WhatsApp on this device."));
  co_return;
}

kit::Task<void> ContactInviteService::inviteManyBySms(QList<PhoneContactInvite> contacts, QString message) const {
  const QStringList numbers = distinctNumbers(contacts, 1);
  if (numbers.isEmpty()) refuseInvite(QStringLiteral("None of the selected contacts have a valid phone number."));
  openOutside(smsUri(numbers, message), QStringLiteral("Could not open SMS on this device."));
  co_return;
}

kit::Task<BulkWhatsAppInviteResult> ContactInviteService::sendBulkWhatsAppInvites(QList<PhoneContactInvite> contacts) const {
  const QStringList numbers = distinctNumbers(contacts, 8);
  if (numbers.isEmpty()) refuseInvite(QStringLiteral("None of these contacts have a valid phone number."));
  auto gettingToken = AccountApi::idToken();
  const QString token = co_await gettingToken;
  if (token.isEmpty()) refuseInvite(QStringLiteral("Sign in again to send invites."));
  BulkWhatsAppInviteResult totals;
  // Batches of at most 200, sent one after another: 450 numbers go out as 200, 200 and 50, since
  // mid() stops at the end of the list.
  for (qsizetype at = 0; at < numbers.size(); at += 200) {
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::hours(1);  // the batch takes as long as it takes
    auto sending = AccountApi::api().post(QStringLiteral("/invites/whatsapp/bulk-send"),
                                          kit::Map{{"phoneNumbers", kit::Value(numbers.mid(at, 200))}}, options);
    const cloud::ApiReply reply = co_await sending;
    const kit::Map body = AccountApi::objectOf(reply.raw, true);
    // Success needs both HTTP 200 and a body whose status is true; a body without that field
    // counts as a failure. The backend's own message is preferred to the general sentence.
    if (reply.status != 200 || body.value(QStringLiteral("status")).optBool() != std::optional<bool>(true)) {
      const QString message = body.value(QStringLiteral("message")).asString();
      refuseInvite(message.isEmpty() ? QStringLiteral("Could not send invites right now.") : message);
    }
    totals.sent += body.value(QStringLiteral("sentCount")).asInt();
    totals.failed += body.value(QStringLiteral("failedCount")).asInt();
    totals.skipped += body.value(QStringLiteral("skippedCount")).asInt();
  }
  co_return totals;
}
