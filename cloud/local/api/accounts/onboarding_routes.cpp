#include <QCryptographicHash>
#include <QRegularExpression>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

namespace cloud::local {

namespace {

const QStringList kChannels{QStringLiteral("sms"), QStringLiteral("whatsapp"), QStringLiteral("email")};

bool isPhone(const QString &s) {
  static const QRegularExpression re(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  return re.match(s).hasMatch();
}

// The synthetic address of a phone-number account ("phone-2348012345678@...") reaches nobody.
bool isRealEmail(const QString &s) {
  static const QRegularExpression synthetic(QStringLiteral("^phone-\\d+@"));
  return s.contains(QLatin1Char('@')) && !synthetic.match(s).hasMatch();
}

QString codeMessage(const QString &code) {
  return QStringLiteral("Your Talvik code is %1. It expires in 10 minutes. Never share it.").arg(code);
}

Response refusal(OneTimeCodes::Outcome outcome) {
  switch (outcome) {
    case OneTimeCodes::Outcome::Wrong: return Response::error(400, QStringLiteral("That code is not right. Check it and try again."));
    case OneTimeCodes::Outcome::Expired: return Response::error(400, QStringLiteral("That code has expired. Ask for a new one."));
    case OneTimeCodes::Outcome::Exhausted:
      return Response::error(429, QStringLiteral("Too many wrong codes. Ask for a new code."));
    case OneTimeCodes::Outcome::NoCode: return Response::error(400, QStringLiteral("Ask for a code first."));
    case OneTimeCodes::Outcome::Accepted: break;
  }
  return Response::error(500, QStringLiteral("Internal error"));
}

// What a code of the onboarding routes is for, kept with it and acted on when it is accepted. Without
// one (codes of older versions too) a code proves the contact it went to.
const QString kPinReset = QStringLiteral("payment_pin_reset");
const QString kContactChange = QStringLiteral("contact_change");

// A new contact waits in contactChanges/{uid} until a code sent to it is accepted; only then does it
// replace the profile's. One per kind ("email", "phoneNumber"), the last asked for.
constexpr qint64 kContactChangeMs = 60 * 60 * 1000;

QString contactChangePath(const QString &uid) { return QStringLiteral("contactChanges/") + uid; }

std::optional<QString> pendingContact(Store &store, const QString &uid, const QString &field) {
  const kit::Map change = readDocument(store, contactChangePath(uid)).value_or(kit::Map{})[field].asMap();
  if (change["expiresAtMs"].asInt() <= kit::Clock::nowMs()) return std::nullopt;
  const QString value = change["value"].asString();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

Response requestContactChange(Store &store, Accounts &accounts, const Request &r) {
  const kit::Map body = r.json.asMap();
  const bool email = body.contains(QStringLiteral("email"));
  if (email == body.contains(QStringLiteral("phoneNumber")))
    return Response::error(400, QStringLiteral("Give the new email address or the new phone number."));
  QString value;
  if (email) {
    value = Accounts::normaliseEmail(bodyText(r, "email"));
    if (!Accounts::isValidEmail(value) || !isRealEmail(value))
      return Response::error(400, QStringLiteral("Enter a valid email address."));
    // The address an account signs in with is its address; the profile cannot name another.
    const auto account = accounts.getUser(r.uid);
    if (account && isRealEmail(account->email) && account->email != value)
      return Response::error(409, QStringLiteral("Your email address is the one you sign in with."));
  } else {
    value = bodyText(r, "phoneNumber").trimmed();
    if (!isPhone(value))
      return Response::error(400, QStringLiteral("Enter the phone number in international format, for example +2348012345678."));
  }
  const QString field = email ? QStringLiteral("email") : QStringLiteral("phoneNumber");
  mergeDocument(store, contactChangePath(r.uid),
                kit::Map{{field, kit::Map{{"value", value}, {"expiresAtMs", kit::Clock::nowMs() + kContactChangeMs}}}});
  return Response::ofJson(kit::Map{{"status", true}, {"channel", email ? QStringLiteral("email") : QStringLiteral("sms")}});
}

// Where a verification code goes: a new contact waiting for its code, else the profile's own (an
// e-mail address falls back to the account's sign-in address).
std::optional<Response> verificationDestination(Store &store, Accounts &accounts, const QString &uid,
                                                OneTimeCodes::Pending &what) {
  const bool email = what.channel == QLatin1String("email");
  const QString field = email ? QStringLiteral("email") : QStringLiteral("phoneNumber");
  if (const auto waiting = pendingContact(store, uid, field)) {
    what.destination = *waiting;
    what.extra = kit::Map{{"purpose", kContactChange}, {"field", field}};
    return std::nullopt;
  }
  const auto doc = readDocument(store, QStringLiteral("users/") + uid).value_or(kit::Map{});
  if (email) {
    QString address = doc["email"].asString().trimmed();
    if (!isRealEmail(address)) {
      const auto user = accounts.getUser(uid);
      address = user ? user->email : QString();
    }
    if (!isRealEmail(address)) return Response::error(400, QStringLiteral("No email address is on file to send a code to."));
    what.destination = address.toLower();
  } else {
    const QString phone = doc["phoneNumber"].asString().trimmed();
    if (!isPhone(phone)) return Response::error(400, QStringLiteral("No phone number is on file to send a code to."));
    what.destination = phone;
  }
  return std::nullopt;
}

// Where a payment PIN reset code goes: a verified contact, the one kept from before a change where a
// change came after the PIN (see account_support.h).
std::optional<Response> pinResetDestination(Store &store, Accounts &accounts, const QString &uid,
                                            OneTimeCodes::Pending &what) {
  const kit::Map pin = readDocument(store, QStringLiteral("paymentPins/") + uid).value_or(kit::Map{});
  const kit::Map kept = pin[pinResetContactsField].asMap();
  const QString kind = what.channel == QLatin1String("email") ? QStringLiteral("email") : QStringLiteral("phone");
  const bool email = kind == QLatin1String("email");
  what.destination = kept.contains(kind) ? kept[kind].asString() : verifiedContacts(store, accounts, uid).toMap()[kind].asString();
  if (what.destination.isEmpty())
    return Response::error(400, email ? QStringLiteral("No verified email address is on this account to send a code to.")
                                      : QStringLiteral("No verified phone number is on this account to send a code to."));
  what.extra = kit::Map{{"purpose", kPinReset}};
  return std::nullopt;
}

// An accepted code proves the contact it went to; a new contact then takes the profile's place.
void acceptVerification(Store &store, Accounts &accounts, const QString &uid, const OneTimeCodes::Pending &used) {
  const bool email = used.channel == QLatin1String("email");
  kit::Map fields;
  if (used.extra["purpose"].asString() == kContactChange) {
    const QString field = used.extra["field"].asString();
    // With a PIN set, its resets keep going to the contact of this kind proven before the change.
    const QString pinPath = QStringLiteral("paymentPins/") + uid;
    const kit::Map pin = readDocument(store, pinPath).value_or(kit::Map{});
    kit::Map kept = pin[pinResetContactsField].asMap();
    const QString kind = email ? QStringLiteral("email") : QStringLiteral("phone");
    if (!pin["hash"].asString().isEmpty() && !kept.contains(kind)) {
      kept.insert(kind, verifiedContacts(store, accounts, uid).toMap()[kind]);
      mergeDocument(store, pinPath, kit::Map{{pinResetContactsField, kept}});
    }
    fields.insert(field, used.destination);
    const std::vector<Write> done{Write::update(contactChangePath(uid), kit::Map{{field, FieldValue::deleteField()}})};
    try {
      store.commit(done, Caller::serverRights());
    } catch (const FirestoreError &) {
      // Nothing waits any more.
    }
  }
  if (email) {
    fields.insert(QStringLiteral("emailVerified"), true);
    fields.insert(QStringLiteral("emailVerifiedAddress"), used.destination);
    const auto user = accounts.getUser(uid);
    if (user && user->email == used.destination) {
      ProfileUpdate up;
      up.emailVerified = true;
      accounts.updateProfile(uid, up);
    }
  } else {
    fields.insert(QStringLiteral("phoneVerified"), true);
    fields.insert(QStringLiteral("phoneVerifiedNumber"), used.destination);
  }
  fields.insert(QStringLiteral("verifiedAt"), utcIsoNow());
  mergeDocument(store, QStringLiteral("users/") + uid, fields);
}

// Where a reset code for an identifier goes, and the account it resets (empty uid: none matches).
struct ResetTarget {
  QString uid;
  QString channel;
  QString destination;
  QString hint;
};

// An e-mail address, or a phone number in international form. A phone number finds the account whose
// sign-in identity it is, never a number that someone wrote into a profile; the synthetic sign-in
// address of a phone account reaches nobody, so it resets nothing.
ResetTarget resetTargetFor(Accounts &accounts, const QString &identifier, const QString &requestedChannel) {
  ResetTarget t;
  const QString id = identifier.trimmed();
  if (id.contains(QLatin1Char('@'))) {
    t.channel = QStringLiteral("email");
    t.destination = Accounts::normaliseEmail(id);
    t.hint = maskEmail(t.destination);
    if (!Accounts::isPhoneSignInEmail(t.destination))
      if (const auto user = accounts.findByEmail(t.destination)) t.uid = user->uid;
    return t;
  }
  // The local form of a number is the same number: its codes and caps are the international form's.
  const QString number = normalisePhone(id);
  if (!isPhone(number))
    throw HttpError(400, QStringLiteral("Enter the phone number in international format, for example +2348012345678."));
  t.channel = requestedChannel == QLatin1String("whatsapp") ? requestedChannel : QStringLiteral("sms");
  t.destination = number;
  t.hint = maskPhone(number);
  if (const auto user = accounts.findByPhoneSignIn(number)) t.uid = user->uid;
  return t;
}

// Daily caps on reset codes. The caps of an identifier and of a caller answer alike whether or not an
// account matches; the cap of an account (reachable by more than one identifier) only stops sending.
constexpr int kResetsPerIdentifierPerDay = 5;
constexpr int kResetsPerCallerPerDay = 20;
constexpr int kResetCodesPerAccountPerDay = 5;

QString limitPath(const QString &kind, const QString &key) {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("passwordResetLimits/") + kind + QLatin1Char('_') + QString::fromLatin1(digest);
}

// Today's count of a limit document (a new UTC day starts again at 0).
qint64 countToday(const std::optional<kit::Map> &doc, const QString &day) {
  return doc && (*doc)["day"].asString() == day ? (*doc)["count"].asInt() : 0;
}

Response tooManyResetsToday() {
  return Response::ofJson(
      kit::Map{{"status", false}, {"message", QStringLiteral("Too many reset codes were asked for today. Try again tomorrow.")}},
      429);
}

kit::Task<Response> verifyPasswordReset(Store *store, Accounts *accounts, Request r) {
  const QString code = bodyText(r, "code").trimmed();
  const QString password = bodyText(r, "newPassword").trimmed();
  if (!isSixDigits(code)) co_return Response::error(400, QStringLiteral("Enter the 6-digit code."));
  if (password.size() < 6) co_return Response::error(400, QStringLiteral("The password must be 6 characters long or more."));
  const QString uid = resetTargetFor(*accounts, bodyText(r, "identifier"), bodyText(r, "channel")).uid;
  if (uid.isEmpty()) co_return refusal(OneTimeCodes::Outcome::Wrong);
  OneTimeCodes codes(*store, QStringLiteral("passwordResetCodes"));
  const auto outcome = codes.check(uid, code);
  // Without a code the answer is the one an unknown identifier gets.
  if (outcome == OneTimeCodes::Outcome::NoCode) co_return refusal(OneTimeCodes::Outcome::Wrong);
  if (outcome != OneTimeCodes::Outcome::Accepted) co_return refusal(outcome);
  // A reset ends every session of the account: whoever knew the old password is signed out.
  auto changing = accounts->updatePasswordAsync(uid, password);
  co_await changing;
  co_return Response::ofJson(kit::Map{{"status", true}});
}

}  // namespace

void registerOnboardingRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  const QString outbox = context.outboxPath;

  router.add("POST", QStringLiteral("/api/onboarding/contact"), Access::SignedIn,
             [store, accounts](const Request &r) { return requestContactChange(*store, *accounts, r); });

  router.add("POST", QStringLiteral("/api/onboarding/otp/send"), Access::SignedIn,
             [store, accounts, outbox](const Request &r) {
               const QString channel = bodyText(r, "channel");
               if (!kChannels.contains(channel)) return Response::error(400, QStringLiteral("Choose how to get your code."));
               const QString purpose = bodyText(r, "purpose");
               if (!purpose.isEmpty() && purpose != kPinReset)
                 return Response::error(400, QStringLiteral("That is not a kind of code Talvik sends."));
               OneTimeCodes::Pending what;
               what.channel = channel;
               if (const auto refused = purpose == kPinReset ? pinResetDestination(*store, *accounts, r.uid, what)
                                                             : verificationDestination(*store, *accounts, r.uid, what))
                 return *refused;
               what.destinationHint =
                   channel == QLatin1String("email") ? maskEmail(what.destination) : maskPhone(what.destination);
               OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
               QString code;
               try {
                 code = codes.issue(r.uid, what);
               } catch (const CooldownError &e) {
                 return cooldownResponse(e);
               }
               appendToOutbox(outbox, channel, what.destination, codeMessage(code), store,
                              {purpose.isEmpty() ? QStringLiteral("verification") : purpose, r.uid});
               return Response::ofJson(kit::Map{{"status", true},
                                                {"channel", channel},
                                                {"destinationHint", what.destinationHint},
                                                {"devMode", false}});
             });

  router.add("GET", QStringLiteral("/api/onboarding/otp/status"), Access::SignedIn, [store](const Request &r) {
    OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
    kit::Map reply{{"status", true}, {"enabledChannels", kChannels}};
    if (const auto p = codes.pending(r.uid)) {
      reply.insert(QStringLiteral("pending"), true);
      reply.insert(QStringLiteral("channel"), p->channel);
      reply.insert(QStringLiteral("destinationHint"), p->destinationHint);
      reply.insert(QStringLiteral("remainingCooldownSeconds"), codes.remainingCooldownSeconds(*p));
    } else {
      reply.insert(QStringLiteral("pending"), false);
    }
    return Response::ofJson(reply);
  });

  router.add("POST", QStringLiteral("/api/onboarding/otp/verify"), Access::SignedIn, [store, accounts](const Request &r) {
    const QString code = bodyText(r, "code").trimmed();
    if (!isSixDigits(code)) return Response::error(400, QStringLiteral("Enter the 6-digit code."));
    OneTimeCodes codes(*store, QStringLiteral("onboardingCodes"));
    OneTimeCodes::Pending used;
    const auto outcome = codes.check(r.uid, code, &used);
    if (outcome != OneTimeCodes::Outcome::Accepted) return refusal(outcome);
    const QString purpose = used.extra["purpose"].asString();
    if (purpose == kPinReset) {
      // The code went to a contact proven before: it proves the account for a short while, long enough
      // to choose a new payment PIN, and nothing new about the contact.
      mergeDocument(*store, QStringLiteral("paymentPins/") + r.uid,
                    kit::Map{{"resetAllowedUntilMs", kit::Clock::nowMs() + 10 * 60 * 1000}});
    } else {
      acceptVerification(*store, *accounts, r.uid, used);
    }
    return Response::ofJson(kit::Map{{"status", true}, {"channel", used.channel}});
  });

  router.add("POST", QStringLiteral("/api/onboarding/complete"), Access::SignedIn, [store](const Request &r) {
    if (r.json["termsAccepted"].optBool() != std::optional<bool>(true))
      return Response::error(400, QStringLiteral("Accept the Terms of Service to continue."));
    const QString path = QStringLiteral("users/") + r.uid;
    const auto doc = readDocument(*store, path).value_or(kit::Map{});
    if (doc["usernameLower"].asString().isEmpty()) return Response::error(400, QStringLiteral("Choose a username first."));
    const QString now = utcIsoNow();
    kit::Map fields{{"termsAcceptedAt", now}};
    const QString completed = doc["signupCompletedAt"].asString();
    fields.insert(QStringLiteral("signupCompletedAt"), completed.isEmpty() ? now : completed);
    if (!doc.contains(QStringLiteral("accountStatus"))) fields.insert(QStringLiteral("accountStatus"), QStringLiteral("active"));
    mergeDocument(*store, path, fields);
    return Response::ofJson(kit::Map{{"status", true}, {"signupCompletedAt", fields["signupCompletedAt"]}});
  });

  router.add("POST", QStringLiteral("/api/auth/password-reset/send"), Access::Public,
             [store, accounts, outbox](const Request &r) {
               const QString identifier = bodyText(r, "identifier").trimmed();
               if (identifier.isEmpty()) return Response::error(400, QStringLiteral("Enter your email or phone number."));
               const ResetTarget target = resetTargetFor(*accounts, identifier, bodyText(r, "channel"));
               const QString day = kit::Clock::nowUtc().date().toString(Qt::ISODate);
               const QString identifierPath = limitPath(QStringLiteral("id"), target.channel == QLatin1String("email")
                                                                                  ? target.destination
                                                                                  : QStringLiteral("phone:") + target.destination);
               const QString callerPath = limitPath(QStringLiteral("caller"), r.peer);
               const QString accountPath = limitPath(QStringLiteral("account"), target.uid);
               // Cooldown and caps are kept per identifier whether or not an account matches, so every
               // answer is the same for a known and an unknown one.
               bool sendCode = false;
               const std::optional<Response> refused =
                   runServerTransaction(*store, [&](ServerTransaction &tx) -> std::optional<Response> {
                     sendCode = false;
                     const qint64 now = kit::Clock::nowMs();
                     const auto caller = tx.get(callerPath);
                     const auto ident = tx.get(identifierPath);
                     const qint64 callerCount = countToday(caller, day);
                     const qint64 identCount = countToday(ident, day);
                     if (ident) {
                       const qint64 left = (*ident)["lastSentAtMs"].asInt() + OneTimeCodes::cooldownMs - now;
                       if (left > 0) return cooldownResponse(CooldownError((left + 999) / 1000));
                     }
                     if (callerCount >= kResetsPerCallerPerDay || identCount >= kResetsPerIdentifierPerDay)
                       return tooManyResetsToday();
                     tx.set(callerPath, kit::Map{{"day", day}, {"count", callerCount + 1}});
                     tx.set(identifierPath, kit::Map{{"day", day}, {"count", identCount + 1}, {"lastSentAtMs", now}});
                     if (!target.uid.isEmpty()) {
                       const qint64 accountCount = countToday(tx.get(accountPath), day);
                       if (accountCount < kResetCodesPerAccountPerDay) {
                         sendCode = true;
                         tx.set(accountPath, kit::Map{{"day", day}, {"count", accountCount + 1}});
                       }
                     }
                     return std::nullopt;
                   });
               if (refused) return *refused;
               if (sendCode) {
                 OneTimeCodes codes(*store, QStringLiteral("passwordResetCodes"));
                 OneTimeCodes::Pending what;
                 what.channel = target.channel;
                 what.destination = target.destination;
                 what.destinationHint = target.hint;
                 QString code;
                 try {
                   code = codes.issue(target.uid, what);
                 } catch (const CooldownError &) {
                   // A code went to this account through its other identifier a moment ago; that one stands.
                 }
                 if (!code.isEmpty())
                   appendToOutbox(outbox, target.channel, target.destination,
                                  QStringLiteral("Your Talvik password reset code is %1. It expires in 10 minutes.").arg(code),
                                  store, {QStringLiteral("password_reset"), target.uid});
               }
               return Response::ofJson(kit::Map{
                   {"status", true}, {"channel", target.channel}, {"destinationHint", target.hint}, {"devMode", false}});
             });

  router.add("POST", QStringLiteral("/api/auth/password-reset/verify"), Access::Public,
             [store, accounts](Request r) { return verifyPasswordReset(store, accounts, std::move(r)); });
}

}  // namespace cloud::local
