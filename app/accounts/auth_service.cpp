/*
 * Signs users in and out, keeps their record in the users collection complete, and writes their
 * settings and presence there. An auth event and an explicit sign-in both lead to
 * ensureUserDocument, which creates the record or fills in what it lacks. These paths share
 * ensureGate; a sign-in holds it from before authentication until the record is written, so the
 * restore it sets off waits its turn. The settings setters go through mergeIntoOwnDocument, which
 * needs a signed-in user. Detached work may finish after the account has changed, so it rechecks
 * the uid or the service where that matters.
 */
#include "app/accounts/auth_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <set>

#include "app/people/user_model.h"
#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "app/common/app_foreground.h"
#include "app/accounts/biometric_vault.h"
#include "app/accounts/signin/desktop_google_sign_in.h"
#include "app/shell/desktop_shell.h"
#include "app/accounts/device_identity_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/shell/install_source.h"
#include "app/shell/notifications/notification_service.h"
#include "app/accounts/signin/signup_funnel.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/firestore/field_value.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"

namespace {

const QString notSignedIn = QStringLiteral("Not signed in");

// Must be called from inside a catch block: std::current_exception() is null anywhere else, and
// the report would carry no error.
void record(const QString &context) { ErrorHandler::recordError(std::current_exception(), QString(), context); }

QString utcNow() { return kit::isoUtc(kit::Clock::now()); }

// A missing client is raised as an AuthError with a network code, so callers handle it in the same
// way as a failed auth call instead of testing for null.
cloud::Auth &requireAuth() {
  auto *auth = AppCloud::auth();
  if (!auth) throw cloud::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("Not connected"));
  return *auth;
}

cloud::Firestore &requireFirestore() {
  auto *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(QStringLiteral("unavailable"), QStringLiteral("No document database"));
  return *db;
}

QString authRequireUid() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(notSignedIn);
  return uid;
}

// A name the account may carry that must never be shown: the phone account's address or its local part.
QString shownName(const QString &name) {
  // The helper serves only as a test. An empty result drops the name; otherwise the name is
  // returned as it was given, not in the helper's form.
  return safeDisplayNameOrFallback(name, QString()).isEmpty() ? QString() : name;
}

// Lets one ensure of the user's document run at a time; the next waiter resumes from the event loop.
kit::Task<void> enterGate(std::shared_ptr<AuthService::EnsureGate> gate) {
  if (!gate->busy) {
    gate->busy = true;
    co_return;
  }
  // A waiter never sets busy itself. The holder that wakes it leaves the flag true, so a newcomer
  // arriving between the wake-up and the resume still queues behind it.
  gate->waiters.emplace_back(kit::ResumeFrom::eventLoop);
  auto turn = gate->waiters.back().future();
  co_await turn;
}

// Releases the gate at the end of the scope, also when a step throws. Create it only after
// enterGate has been awaited; created earlier, it would release a turn that belongs to someone
// else.
struct GateHold {
  std::shared_ptr<AuthService::EnsureGate> gate;
  ~GateHold() {
    if (gate->waiters.empty()) {
      gate->busy = false;
      return;
    }
    // The waiter is moved out and the queue shortened before it is completed, so the queue is
    // already consistent when the next holder runs. With A holding and B and C waiting, A's
    // release wakes B, leaves C queued and keeps busy true.
    auto next = std::move(gate->waiters.front());
    gate->waiters.pop_front();
    next.complete();
  }
};

}  // namespace

AuthService::AuthService(QObject *parent) : kit::ChangeNotifier(parent) {
  // The cast gives null when the application object is not a GUI one; presence then gets no
  // foreground changes.
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, &AuthService::didChangeAppLifecycleState);
  }
  if (auto *auth = AppCloud::auth()) {
    authEvents = auth->authStateChanges().listen(
        this, [this](const std::optional<cloud::User> &u) { handleAuthStateChange(u); }, nullptr, nullptr);
  }
  // A quiet auth client must not keep the splash screen up.
  kit::Timer::singleShot(std::chrono::milliseconds(quietAuthStateMs), this, [this] {
    // Only the first report matters here: handleAuthStateChange clears loading, so if an event has
    // already arrived the timer does nothing. Otherwise the client's current user, or none, is
    // treated as that event.
    if (loading) handleAuthStateChange(user());
  });
}

AuthService::~AuthService() {
  // The listener must not outlive the clients it was started over.
  if (!notifiedUid.isEmpty()) NotificationService::instance().dispose();
}

// Without an auth client this reads as signed out, so callers need no separate check for a missing
// connection.
std::optional<cloud::User> AuthService::user() const {
  auto *auth = AppCloud::auth();
  return auth ? auth->currentUser() : std::nullopt;
}

// ---- identifiers and countries ----

bool AuthService::isPhoneIdentifier(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("^[+\\d\\s().-]+$"));
  const QString t = text.trimmed();
  // This looks only at the characters, not at the length, so "12" counts as a phone number here
  // and is refused later by normalizePhoneIdentifier.
  return !t.isEmpty() && !t.contains(QLatin1Char('@')) && pattern.match(t).hasMatch();
}

QString AuthService::internationalPhone(const QString &text) {
  static const QRegularExpression separators(QStringLiteral("[\\s().-]"));
  static const QRegularExpression international(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  static const QRegularExpression nigerianLocal(QStringLiteral("^0[1-9]\\d{9}$"));
  QString t = text.trimmed();
  t.remove(separators);
  // A leading 0 with ten more digits is read as a Nigerian number: "0801 234 5678" loses its
  // spaces, then its 0, and becomes +2348012345678. Other numbers need the plus sign and 8 to 15
  // digits, so 2348012345678 without a plus gives an empty string.
  if (nigerianLocal.match(t).hasMatch()) return QStringLiteral("+234") + t.mid(1);
  return international.match(t).hasMatch() ? t : QString();
}

QString AuthService::normalizePhoneIdentifier(const QString &text) {
  const QString number = internationalPhone(text);
  if (number.isEmpty()) throw kit::UserError(internationalFormatMessage);
  return number;
}

bool AuthService::isUsernameIdentifier(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.]{2,30}$"));
  const QString t = text.trimmed();
  // The phone test comes first because digits also fit the username pattern: "12345" is a phone
  // identifier, while "ada_99" is a username.
  if (t.isEmpty() || isPhoneIdentifier(t)) return false;
  // A leading @ settles it without the pattern, so the length and character limits below do not
  // apply to such input. An @ further in marks an email address and is refused on the next line.
  if (t.startsWith(QLatin1Char('@'))) return true;
  if (t.contains(QLatin1Char('@'))) return false;
  return pattern.match(t).hasMatch();
}

QString AuthService::countryCodeFromPhone(const QString &phone) {
  static const QRegularExpression other(QStringLiteral("[^\\d+]"));
  QString p = phone;
  p.remove(other);
  static const std::pair<const char *, const char *> table[] = {
      {"234", "NG"}, {"233", "GH"}, {"254", "KE"}, {"256", "UG"}, {"255", "TZ"},
      {"27", "ZA"},  {"44", "GB"},  {"1", "US"},   {"91", "IN"}};
  // None of the prefixes begins another, so the order of the table does not change the result.
  // Adding one that does, such as a longer code starting with 1, would require it to stand before
  // the shorter one. Both +2348012345678 and 2348012345678 give NG; a local number starting with 0
  // matches nothing.
  for (const auto &[prefix, code] : table) {
    const QString digits = QString::fromLatin1(prefix);
    if (p.startsWith(QLatin1Char('+') + digits) || p.startsWith(digits)) return QString::fromLatin1(code);
  }
  return {};
}

QString AuthService::countryNameFromCode(const QString &code) {
  static const QHash<QString, QString> names = {
      {"NG", "Nigeria"}, {"GH", "Ghana"}, {"KE", "Kenya"}, {"UG", "Uganda"}, {"TZ", "Tanzania"},
      {"ZA", "South Africa"}, {"RW", "Rwanda"}, {"ZM", "Zambia"}, {"ZW", "Zimbabwe"}, {"CM", "Cameroon"},
      {"CI", QStringLiteral("C\u00f4te d'Ivoire")}, {"SN", "Senegal"}, {"ET", "Ethiopia"}, {"EG", "Egypt"},
      {"MA", "Morocco"}, {"DZ", "Algeria"}, {"TN", "Tunisia"}, {"GB", "United Kingdom"},
      {"US", "United States"}, {"CA", "Canada"}, {"IN", "India"}, {"AE", "United Arab Emirates"},
      {"SA", "Saudi Arabia"}, {"AU", "Australia"}, {"DE", "Germany"}, {"FR", "France"},
      {"NL", "Netherlands"}, {"IE", "Ireland"}};
  // An unlisted code gives an empty name. ensureUserDocument then stores the code without a name:
  // SE is kept as signupCountryCode, and signupCountry is left out.
  return names.value(code);
}

QString AuthService::countryCodeFromLocale() {
  // The system locale is tried first, then the interface languages in their order; the first that
  // yields a country code wins.
  QList<QLocale> locales{QLocale::system()};
  for (const QString &name : QLocale::system().uiLanguages()) locales << QLocale(name);
  for (const QLocale &locale : locales) {
    if (locale.territory() == QLocale::AnyTerritory) continue;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (!code.isEmpty()) return code.toUpper();
  }
  return {};
}

bool AuthService::isRealEmail(const kit::Value &value) {
  // The value may come straight from a document, where the field can be missing or of another
  // type; anything but a string is simply not an email.
  if (!value.isString()) return false;
  const QString t = value.toString().trimmed();
  return t.contains(QLatin1Char('@')) && !isSyntheticPhoneEmail(t);
}

// ---- auth events ----

void AuthService::handleAuthStateChange(const std::optional<cloud::User> &user) {
  loading = false;
  auto &notifications = NotificationService::instance();
  const QString uid = user ? user->uid : QString();
  // Notifications are torn down only when the account changes. A repeated event for the same user
  // leaves them in place but still runs the restore below, and a first event with nobody signed in
  // has nothing to tear down.
  if (uid != notifiedUid) notifications.dispose();
  notifiedUid = uid;
  if (user) {
    // The restore is detached so that listeners hear of the new state at once instead of waiting
    // for the document reads and writes.
    kit::detach(restoreSignedInProfile(*user), QStringLiteral("AuthService.restoreSignedInProfile"));
    notifications.initialize();
    publishDeviceIdentityKey();
  }
  notifyListeners();
}

void AuthService::publishDeviceIdentityKey() {
  // The uid is a parameter and not a capture: the coroutine keeps its parameters in its own frame,
  // while captures would die with this local lambda when the function returns.
  auto publish = [](QString uid) -> kit::Task<void> {
    try {
      auto publishing = DeviceIdentityService::instance().publishPublicKey();
      co_await publishing;
    } catch (...) {
      // A failure that arrives after the user has signed out or switched accounts no longer
      // concerns the current session, so it is dropped.
      if (AppCloud::currentUid() == uid) record(QStringLiteral("AuthService.publishDeviceIdentityKey"));
    }
  };
  kit::detach(publish(AppCloud::currentUid()), QStringLiteral("AuthService.publishDeviceIdentityKey"));
}

kit::Task<void> AuthService::restoreSignedInProfile(cloud::User user) {
  const QPointer<AuthService> self(this);
  // The gate is held through its own shared pointer because the service may be destroyed while
  // this coroutine waits; self is tested again after each wait before a member is used.
  const auto gate = ensureGate;
  try {
    auto lock = enterGate(gate);
    co_await lock;
    // The hold lives only inside the try block, so the gate is free again before the provider
    // report further down is started.
    GateHold hold{gate};
    // The account may have signed out while this waited for a sign-in's own write.
    if (!self || AppCloud::currentUid() != user.uid) co_return;
    auto ensuring = ensureUserDocument(user, {});
    co_await ensuring;
    if (!self) co_return;
    auto presence = updatePresence(true);
    co_await presence;
  } catch (...) {
    record(QStringLiteral("AuthService.restoreSignedInProfile"));
  }
  // Reached also when the restore failed, since the report does not depend on the document. The
  // early returns above skip it, because then the account or the service is gone.
  if (user.providerIds.contains(QStringLiteral("google.com")) || user.providerIds.contains(QStringLiteral("apple.com"))) {
    kit::detach(AccountApi::postSignedQuietly(QStringLiteral("/auth/sync-provider-verification"), kit::Map{}, std::chrono::seconds(10)),
                QStringLiteral("AuthService._syncProviderVerification"));
  }
}

// ---- the user document ----

kit::Task<void> AuthService::ensureUserDocument(cloud::User user, Fallbacks fallbacks) {
  // Reads the user's document, then either creates it in full or adds to it. The caller must hold
  // the gate: this is a read followed by a write, and two runs for a new account could both find
  // no document and both write first-time values. Fallbacks carry what the caller knows and the
  // account may not, such as the number typed at a phone sign-in.
  cloud::Firestore &db = requireFirestore();
  const cloud::DocumentReference ref = db.collection(QStringLiteral("users")).doc(user.uid);
  auto reading = ref.get();
  const cloud::DocumentSnapshot snapshot = co_await reading;

  const QString now = utcNow();
  // A set removes duplicates and gives the stored list a stable sorted order.
  std::set<QString> providerSet(user.providerIds.begin(), user.providerIds.end());
  if (fallbacks.providerId && !fallbacks.providerId->isEmpty()) providerSet.insert(*fallbacks.providerId);
  kit::List providers;
  for (const QString &p : providerSet) providers.push_back(p);

  // The account's own number wins. A phone-and-password account signs in through a synthetic
  // email, so there the typed number arrives as the fallback.
  const QString phone = !user.phoneNumber.isEmpty() ? user.phoneNumber : fallbacks.phoneNumber.value_or(QString());
  const QString phoneCountry = phone.isEmpty() ? QString() : countryCodeFromPhone(phone);
  // The phone's country beats the device's. +2348012345678 gives NG, Nigeria and source "phone";
  // without a phone, a device set to Germany gives DE, Germany and source "locale". A number whose
  // prefix is not in the table also falls back to the locale.
  const QString signupCode = !phoneCountry.isEmpty() ? phoneCountry : countryCodeFromLocale();
  const QString signupCountry = countryNameFromCode(signupCode);
  const QString source = !phoneCountry.isEmpty() ? QStringLiteral("phone")
                         : !signupCode.isEmpty() ? QStringLiteral("locale")
                                                 : QString();
  // Sign-up fills phoneNumber even for an email account, then with an empty string, so presence
  // alone does not prove a phone sign-in.
  const bool phoneFallback = fallbacks.phoneNumber && !fallbacks.phoneNumber->isEmpty();
  // The account's own name, unless it is a phone account's synthetic one, which is never shown.
  const QString accountName = shownName(user.displayName);
  // A phone account's sign-in address is never stored where others can read it.
  const QString accountMail = isSyntheticPhoneEmail(user.email) ? QString() : user.email;
  const QString fallbackMail =
      isSyntheticPhoneEmail(fallbacks.email.value_or(QString())) ? QString() : fallbacks.email.value_or(QString());

  // First sign-in: the whole record is written, then the private copy of the contact details, and
  // the function returns before the update path.
  if (!snapshot.exists()) {
    const QString referrer = InstallSource::referrer();
    const QString email = phoneFallback ? fallbackMail : (!accountMail.isEmpty() ? accountMail : fallbackMail);
    // A fallback that is present wins even if it is empty or unfit to show, which leaves the name
    // blank. The stock name is used only when the caller gave no fallback at all, as the Google
    // route does.
    const QString name = !accountName.isEmpty() ? accountName
                         : fallbacks.displayName ? shownName(*fallbacks.displayName)
                                                 : QStringLiteral("Talvik user");
    kit::Map doc{{"uid", user.uid},
                 {"email", email},
                 {"displayName", name},
                 {"displayNameLower", name.toLower()},
                 {"photoURL", user.photoUrl},
                 {"phoneNumber", phone},
                 {"about", QString()},
                 {"isOnline", true},
                 {"lastSeen", now},
                 {"createdAt", now},
                 {"lastSignInAt", now}};
    if (!signupCode.isEmpty()) doc.insert(QStringLiteral("signupCountryCode"), signupCode);
    if (!signupCountry.isEmpty()) doc.insert(QStringLiteral("signupCountry"), signupCountry);
    if (!source.isEmpty()) doc.insert(QStringLiteral("signupCountrySource"), source);
    if (!referrer.isEmpty()) doc.insert(QStringLiteral("signupReferrer"), referrer);
    doc.insert(QStringLiteral("authProviderIds"), providers);
    doc.insert(QStringLiteral("notificationsEnabled"), true);
    doc.insert(QStringLiteral("privacyShowPresence"), true);
    doc.insert(QStringLiteral("blockedUserIds"), kit::List{});
    doc.insert(QStringLiteral("appLockEnabled"), false);
    doc.insert(QStringLiteral("appLockBiometricEnabled"), false);
    doc.insert(QStringLiteral("twoStepPinEnabled"), false);
    // Merging keeps fields that another writer may have added between the read above and this
    // write.
    auto writing = ref.set(doc, cloud::SetOptions::mergeAll());
    co_await writing;
    auto mirroring = mirrorPrivateContact(email, phone, user.uid);
    co_await mirroring;
    kit::Map geo;
    const QString localeCode = countryCodeFromLocale();
    if (!localeCode.isEmpty()) geo.insert(QStringLiteral("localeCountryCode"), localeCode);
    kit::detach(AccountApi::postSignedQuietly(QStringLiteral("/auth/record-signup-geo"), geo, std::chrono::seconds(10)),
                QStringLiteral("AuthService._reportSignupGeo"));
    co_return;
  }

  const kit::Map stored = snapshot.data();
  // Providers recorded by an earlier sign-in (the phone-password route) stay listed.
  for (const QString &p : stored.value(QStringLiteral("authProviderIds")).asStringList()) {
    // The stored list is joined with the current one because the merge below replaces an array as
    // a whole. A document listing phone-password and an account reporting password end up with
    // both; without this step the first would be lost.
    if (!p.isEmpty()) providerSet.insert(p);
  }
  providers.clear();
  for (const QString &p : providerSet) providers.push_back(p);
  const kit::Value &storedSource = stored.value(QStringLiteral("signupCountrySource"));
  // The report goes out again at each sign-in or restore as long as the stored source is missing
  // or only a locale guess. Once it reads "phone", or anything else, the reports stop.
  if (!stored.contains(QStringLiteral("signupCountrySource")) || storedSource.asString() == QLatin1String("locale")) {
    kit::Map geo;
    const QString localeCode = countryCodeFromLocale();
    if (!localeCode.isEmpty()) geo.insert(QStringLiteral("localeCountryCode"), localeCode);
    kit::detach(AccountApi::postSignedQuietly(QStringLiteral("/auth/record-signup-geo"), geo, std::chrono::seconds(10)),
                QStringLiteral("AuthService._reportSignupGeo"));
  }
  if (!stored.contains(QStringLiteral("signupReferrer"))) {
    // As an empty referrer writes nothing, the field stays absent and the next run tries again.
    // The document reference is passed as a parameter so that it lives in the coroutine's frame;
    // errors are swallowed because the sign-in does not depend on this.
    auto writeReferrer = [](cloud::DocumentReference doc) -> kit::Task<void> {
      try {
        const QString referrer = InstallSource::referrer();
        if (referrer.isEmpty()) co_return;
        auto w = doc.set(kit::Map{{"signupReferrer", referrer}}, cloud::SetOptions::mergeAll());
        co_await w;
      } catch (...) {
      }
    };
    kit::detach(writeReferrer(ref), QStringLiteral("AuthService._ensureUserDocument"));
  }

  kit::Map update{{"uid", user.uid}};
  // Fills a gap but never overwrites, so the country recorded first stays even if the user later
  // signs in from elsewhere. A key stored with an empty value counts as present; an empty new
  // value is not written.
  auto addMissing = [&](const char *key, const QString &value) {
    if (!stored.contains(QString::fromLatin1(key)) && !value.isEmpty()) update.insert(QString::fromLatin1(key), value);
  };
  addMissing("signupCountry", signupCountry);
  addMissing("signupCountryCode", signupCode);
  addMissing("signupCountrySource", source);
  if (!phoneFallback) {
    const QString mail = !accountMail.isEmpty() ? accountMail : fallbackMail;
    if (!mail.isEmpty()) update.insert(QStringLiteral("email"), mail);
  }
  const QString name = !accountName.isEmpty() ? accountName : shownName(fallbacks.displayName.value_or(QString()));
  // A usable account name replaces the stored one at every run, so name changes must reach the
  // auth profile as well as the document. With no usable name the stored one stays. The lower-case
  // copy has to change together with the name.
  if (!name.isEmpty()) {
    update.insert(QStringLiteral("displayName"), name);
    update.insert(QStringLiteral("displayNameLower"), name.toLower());
  }
  if (!user.photoUrl.isEmpty()) update.insert(QStringLiteral("photoURL"), user.photoUrl);
  // A restore passes no fallbacks, so for a phone-and-password account phone may be empty here;
  // skipping the field keeps the number saved earlier.
  if (!phone.isEmpty()) update.insert(QStringLiteral("phoneNumber"), phone);
  const std::pair<const char *, kit::Value> defaults[] = {
      {"about", QString()},          {"createdAt", now},       {"notificationsEnabled", true},
      {"privacyShowPresence", true}, {"blockedUserIds", kit::List{}}, {"appLockEnabled", false},
      {"appLockBiometricEnabled", false}, {"twoStepPinEnabled", false}};
  for (const auto &[key, value] : defaults) {
    // Presence of the key is tested, not its value: a stored notificationsEnabled of false stays
    // false, and only a document without the key gets true.
    if (!stored.contains(QString::fromLatin1(key))) update.insert(QString::fromLatin1(key), value);
  }
  update.insert(QStringLiteral("lastSignInAt"), now);
  update.insert(QStringLiteral("authProviderIds"), providers);
  auto writing = ref.set(update, cloud::SetOptions::mergeAll());
  co_await writing;
  auto mirroring = mirrorPrivateContact(!accountMail.isEmpty() ? accountMail : fallbackMail, phone, user.uid);
  co_await mirroring;
}

kit::Task<void> AuthService::mirrorPrivateContact(QString email, QString phoneNumber, QString uid) {
  // Errors end in this function, so a refused contact write does not fail the sign-in that is
  // waiting for ensureUserDocument.
  try {
    const QString mail = email.trimmed();
    const QString phone = phoneNumber.trimmed();
    // With neither value there is nothing to store. With only one, the other is written as an
    // empty string.
    if (mail.isEmpty() && phone.isEmpty()) co_return;
    const auto ref = requireFirestore().doc(QStringLiteral("users/%1/private/contact").arg(uid));
    auto writing = ref.set(kit::Map{{"email", mail}, {"phoneNumber", phone}, {"updatedAt", utcNow()}},
                           cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    record(QStringLiteral("AuthService._mirrorPrivateContact"));
  }
}

void AuthService::recordAuthentication(bool isNewUser) { SignupFunnel::accountReady(isNewUser); }

// ---- sign-in and sign-up ----

kit::Task<void> AuthService::signIn(QString identifier, QString password) {
  // The gate is taken before authenticating because success triggers the auth listener, whose
  // restore calls ensureUserDocument without fallbacks. If that ran first, a new document could be
  // created without the typed phone number. Waiting behind this hold, it finds the finished
  // document instead.
  const auto gate = ensureGate;
  auto lock = enterGate(gate);
  co_await lock;
  GateHold hold{gate};
  if (isUsernameIdentifier(identifier)) {
    try {
      auto signing = signInWithUsername(identifier, password);
      co_await signing;
    } catch (...) {
      // The error is recorded and then passed on, as the caller still has to tell the user.
      record(QStringLiteral("AuthService.signInUsername"));
      throw;
    }
    co_return;
  }
  try {
    auto signing = signInSteps(identifier, password);
    co_await signing;
  } catch (...) {
    record(QStringLiteral("AuthService.signIn"));
    throw;
  }
}

kit::Task<void> AuthService::signInSteps(QString identifier, QString password) {
  const QString id = identifier.trimmed();
  const bool phone = isPhoneIdentifier(id);
  // An unusable number throws here, before any request is sent.
  const QString number = phone ? normalizePhoneIdentifier(id) : QString();
  // The synthetic address is built from the normalised number, so "0801 234 5678" and
  // "+2348012345678" reach the same account. signUpSteps must derive it in the same way.
  const QString email = phone ? syntheticPhoneEmail(number) : id;
  // Surrounding spaces are removed from the password in sign-up and in both password sign-in
  // routes. Changing only one of them would shut out users whose password was typed with such
  // spaces.
  auto signing = requireAuth().signInWithEmailAndPassword(email, password.trimmed());
  const cloud::UserCredential credential = co_await signing;
  Fallbacks fallbacks;
  fallbacks.email = phone ? QString() : id;
  if (phone) fallbacks.phoneNumber = number;
  auto ensuring = ensureUserDocument(credential.user, fallbacks);
  co_await ensuring;
  recordAuthentication(credential.additionalUserInfo.isNewUser);
  auto presence = updatePresence(true);
  co_await presence;
}

kit::Task<void> AuthService::signInWithUsername(QString identifier, QString password) {
  cloud::ApiCallOptions options;
  // This call is what obtains the credentials, so it goes out without a bearer token.
  options.withToken = false;
  options.timeout = std::chrono::seconds(30);
  auto posting = AccountApi::api().post(QStringLiteral("/auth/username-login"),
                                   kit::Map{{"username", identifier.trimmed()}, {"password", password.trimmed()}},
                                   options);
  const cloud::ApiReply reply = co_await posting;
  // A blank body reads as an empty object and ends in the general message below; a body that is
  // not a JSON object throws a FormatError instead.
  const kit::Map body = AccountApi::objectOf(reply.raw, true);
  const QString customToken = body.value(QStringLiteral("customToken")).asString();
  // Both conditions are needed: a reply below 400 without a token cannot sign anyone in and is
  // treated as a refusal, with the server's message if it sent one.
  if (reply.status < 400 && !customToken.isEmpty()) {
    auto signing = requireAuth().signInWithCustomToken(customToken);
    const cloud::UserCredential credential = co_await signing;
    auto ensuring = ensureUserDocument(credential.user, {});
    co_await ensuring;
    recordAuthentication(false);
    auto presence = updatePresence(true);
    co_await presence;
    co_return;
  }
  const QString message = body.value(QStringLiteral("message")).asString();
  throw kit::UserError(message.isEmpty() ? QStringLiteral("That username and password do not match.") : message);
}

kit::Task<void> AuthService::signUp(QString identifier, QString password) {
  const auto gate = ensureGate;
  auto lock = enterGate(gate);
  co_await lock;
  GateHold hold{gate};
  try {
    auto creating = signUpSteps(identifier, password);
    co_await creating;
  } catch (...) {
    record(QStringLiteral("AuthService.signUp"));
    throw;
  }
}

kit::Task<void> AuthService::signUpSteps(QString identifier, QString password) {
  const QString id = identifier.trimmed();
  const bool phone = isPhoneIdentifier(id);
  const QString number = phone ? normalizePhoneIdentifier(id) : QString();
  const QString email = phone ? syntheticPhoneEmail(number) : id;
  cloud::Auth &auth = requireAuth();
  auto creating = auth.createUserWithEmailAndPassword(email, password.trimmed());
  const cloud::UserCredential credential = co_await creating;
  // The account already exists at this point. A failed profile update is therefore only recorded,
  // so that the new account still gets its document.
  try {
    auto naming = auth.updateProfile(QString());
    co_await naming;
  } catch (...) {
    record(QStringLiteral("AuthService.signUp.updateDisplayName"));
  }
  Fallbacks fallbacks;
  fallbacks.email = phone ? QString() : id;
  fallbacks.displayName = QString();
  fallbacks.phoneNumber = number;
  // Both kinds of sign-up create an email-and-password account, so this marker is what tells a
  // phone sign-up apart in authProviderIds.
  fallbacks.providerId = phone ? QStringLiteral("phone-password") : QStringLiteral("password");
  // The user is read again because the profile update came after the credential was issued; the
  // credential's copy serves if the client reports nobody.
  cloud::User created = auth.currentUser().value_or(credential.user);
  auto ensuring = ensureUserDocument(created, fallbacks);
  co_await ensuring;
  recordAuthentication(true);
}

kit::Task<void> AuthService::signInWithGoogle() {
  // The gate stays held during the whole token exchange, so another sign-in or a restore waits
  // until this one finishes or throws.
  const auto gate = ensureGate;
  auto lock = enterGate(gate);
  co_await lock;
  GateHold hold{gate};
  try {
    auto signing = signInWithGoogleSteps();
    co_await signing;
  } catch (...) {
    record(QStringLiteral("AuthService.signInWithGoogle"));
    throw;
  }
}

kit::Task<void> AuthService::signInWithGoogleSteps() {
  auto exchanging = DesktopGoogleSignIn::customToken();
  const QString token = co_await exchanging;
  auto signing = requireAuth().signInWithCustomToken(token);
  const cloud::UserCredential credential = co_await signing;
  auto focusing = DesktopShell::focus();
  co_await focusing;
  Fallbacks fallbacks;
  // The sign-in itself uses a custom token, so the provider is named here to make sure that it
  // enters authProviderIds.
  fallbacks.providerId = QStringLiteral("google.com");
  auto ensuring = ensureUserDocument(credential.user, fallbacks);
  co_await ensuring;
  kit::detach(AccountApi::postSignedQuietly(QStringLiteral("/auth/sync-provider-verification"), kit::Map{}, std::chrono::seconds(10)),
              QStringLiteral("AuthService._syncProviderVerification"));
  recordAuthentication(credential.additionalUserInfo.isNewUser);
  auto presence = updatePresence(true);
  co_await presence;
}

// ---- presence, reload, sign-out ----

kit::Task<void> AuthService::updatePresence(bool isOnline) {
  // Uses no member of the service, which lets dispose start it detached. Its errors end here, so
  // callers can await it without guarding against a failed write.
  try {
    const QString uid = AppCloud::currentUid();
    auto *db = AppCloud::firestore();
    if (uid.isEmpty() || !db) co_return;
    // update() fails on a missing document instead of creating one, so a presence write cannot
    // leave behind a record that holds only these two fields.
    auto writing = db->collection(QStringLiteral("users")).doc(uid).update(
        kit::Map{{"isOnline", isOnline}, {"lastSeen", utcNow()}});
    co_await writing;
  } catch (const cloud::FirestoreError &e) {
    // A missing document or a refused write can be normal around sign-up and sign-out, so these
    // two codes are not recorded.
    if (e.code() != QLatin1String("not-found") && e.code() != QLatin1String("permission-denied")) {
      record(QStringLiteral("AuthService.updatePresence"));
    }
  } catch (...) {
    record(QStringLiteral("AuthService.updatePresence"));
  }
}

void AuthService::didChangeAppLifecycleState(Qt::ApplicationState state) {
  // A late state change after dispose could otherwise mark the user online again.
  if (disposed) return;
  kit::detach(updatePresence(AppForeground::in(state)), QStringLiteral("AuthService.updatePresence"));
}

void AuthService::dispose() {
  if (disposed) return;
  disposed = true;
  // Foreground changes are cut off before the final offline write is started, so no later event
  // starts another one. The flag above makes a second call harmless.
  if (auto *app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
  kit::detach(updatePresence(false), QStringLiteral("AuthService.updatePresence"));
}

kit::Task<void> AuthService::reloadCurrentUser() {
  auto *auth = AppCloud::auth();
  if (!auth || !auth->currentUser()) throw kit::UserError(notSignedIn);
  const QPointer<AuthService> self(this);
  auto reloading = auth->reload();
  co_await reloading;
  // The service may have been destroyed during the reload, so it is checked before listeners are
  // told.
  if (self) notifyListeners();
}

kit::Task<void> AuthService::signOut() {
  const QPointer<AuthService> self(this);
  try {
    // Presence has to be written before the auth sign-out, because updatePresence finds the user
    // through the current uid and afterwards would return without writing. The time limit keeps a
    // slow connection from holding up the sign-out.
    auto presence = kit::withTimeout(updatePresence(false), std::chrono::milliseconds(signOutPresenceLimitMs));
    try {
      co_await presence;
    } catch (const kit::TimeoutError &) {
      // The write finishes or fails on its own.
    }
    // Without an auth client this step is skipped, but the PIN token and the saved sign-in are
    // still cleared.
    if (auto *auth = AppCloud::auth()) {
      auto leaving = auth->signOut();
      co_await leaving;
    }
    // A PIN confirmation belongs to the session that made it.
    PaymentPinService::forgetToken();
    // A saved password must not outlive the session it was saved for.
    if (AppCloud::platform().secureStore) {
      auto forgetting = BiometricVault().forgetSignIn();
      co_await forgetting;
    }
  } catch (...) {
    record(QStringLiteral("AuthService.signOut"));
    throw;
  }
  // The session cleanup is complete by now; only the notification needs the service to be alive.
  if (!self) co_return;
  loading = false;
  notifyListeners();
}

// ---- account settings ----

kit::Task<void> AuthService::mergeIntoOwnDocument(kit::Map fields) {
  // Throws a UserError when nobody is signed in, so the setters that use this need no check of
  // their own. The merge changes only the given fields and, unlike update(), also works when the
  // document does not exist yet.
  const QString uid = authRequireUid();
  auto writing = requireFirestore().collection(QStringLiteral("users")).doc(uid).set(fields, cloud::SetOptions::mergeAll());
  co_await writing;
}

kit::Task<void> AuthService::setAppLockEnabled(bool enabled) {
  kit::Map fields{{"appLockEnabled", enabled}};
  // Turning the lock off turns its biometric option off too. Turning it on leaves that option as
  // stored, so biometrics must be enabled again separately.
  if (!enabled) fields.insert(QStringLiteral("appLockBiometricEnabled"), false);
  fields.insert(QStringLiteral("appLockUpdatedAt"), utcNow());
  auto w = mergeIntoOwnDocument(fields);
  co_await w;
}

kit::Task<void> AuthService::setAppLockBiometricEnabled(bool enabled) {
  auto w = mergeIntoOwnDocument(kit::Map{{"appLockBiometricEnabled", enabled}, {"appLockUpdatedAt", utcNow()}});
  co_await w;
}

kit::Task<void> AuthService::setTwoStepPinEnabled(bool enabled) {
  auto w = mergeIntoOwnDocument(kit::Map{{"twoStepPinEnabled", enabled}, {"twoStepPinUpdatedAt", utcNow()}});
  co_await w;
}

// This setting, the updates switch and the hidden amounts share one timestamp, which therefore
// tells when any of the three was last written, not which one.
kit::Task<void> AuthService::setNotificationsEnabled(bool enabled) {
  auto w = mergeIntoOwnDocument(
      kit::Map{{"notificationsEnabled", enabled}, {"notificationPreferenceUpdatedAt", utcNow()}});
  co_await w;
}

kit::Task<void> AuthService::setTalvikUpdatesEnabled(bool enabled) {
  auto w = mergeIntoOwnDocument(
      kit::Map{{"talvikUpdatesEnabled", enabled}, {"notificationPreferenceUpdatedAt", utcNow()}});
  co_await w;
}

kit::Task<void> AuthService::setHideMoneyAlertAmounts(bool hide) {
  auto w = mergeIntoOwnDocument(
      kit::Map{{"hideMoneyAlertAmounts", hide}, {"notificationPreferenceUpdatedAt", utcNow()}});
  co_await w;
}

kit::Task<void> AuthService::updatePrivacy(PrivacyUpdate update) {
  // Checked up front so that a signed-out call fails even when the update is empty;
  // mergeIntoOwnDocument would not be reached in that case.
  const QString uid = authRequireUid();
  Q_UNUSED(uid);
  kit::Map fields;
  // An unset option means "leave as it is", while a set one is written even when it is false. With
  // only showPhone set to false, one field is written and the other three keep their values.
  if (update.showPresence) fields.insert(QStringLiteral("privacyShowPresence"), *update.showPresence);
  if (update.showPhone) fields.insert(QStringLiteral("privacyShowPhone"), *update.showPhone);
  if (update.discoverable) fields.insert(QStringLiteral("privacyDiscoverable"), *update.discoverable);
  if (update.showEmail) fields.insert(QStringLiteral("privacyShowEmail"), *update.showEmail);
  if (fields.isEmpty()) co_return;
  auto w = mergeIntoOwnDocument(fields);
  co_await w;
}

kit::Task<void> AuthService::blockUser(QString uid) {
  const QString me = authRequireUid();
  if (uid == me) throw kit::UserError(QStringLiteral("You cannot block yourself."));
  // The union is applied to the stored array, so blocks made on two devices are both kept and
  // blocking the same user twice adds nothing. Writing back a locally read list could lose one of
  // them.
  auto w = mergeIntoOwnDocument(kit::Map{{"blockedUserIds", cloud::FieldValue::arrayUnion(kit::List{uid})}});
  co_await w;
}

kit::Task<void> AuthService::unblockUser(QString uid) {
  // Removing an id that is not in the list changes nothing, so no check is needed first.
  auto w = mergeIntoOwnDocument(kit::Map{{"blockedUserIds", cloud::FieldValue::arrayRemove(kit::List{uid})}});
  co_await w;
}

kit::Task<void> AuthService::updateProfile(QString displayName, std::optional<QString> photoPath,
                                           std::optional<QString> photoPreviewBase64,
                                           std::optional<QString> photoURL, ProfileExtras extras) {
  const QString uid = authRequireUid();
  // Validation comes before the first write, so a rejected name changes nothing.
  displayName = checkedDisplayName(displayName);
  kit::Map fields{{"displayName", displayName}, {"displayNameLower", displayName.toLower()}};
  // An absent option leaves the stored field alone; a present one is written even when it is
  // empty.
  if (photoURL) fields.insert(QStringLiteral("photoURL"), *photoURL);
  if (extras.wallPhotoURL) fields.insert(QStringLiteral("wallPhotoURL"), *extras.wallPhotoURL);
  if (extras.wallPhotoPath) fields.insert(QStringLiteral("wallPhotoPath"), *extras.wallPhotoPath);
  if (photoPath) fields.insert(QStringLiteral("photoPath"), *photoPath);
  if (photoPreviewBase64) fields.insert(QStringLiteral("photoPreviewBase64"), *photoPreviewBase64);
  // The country follows the new number: +2348012345678 also stores NG and Nigeria. With an
  // unlisted prefix only the number is written.
  if (extras.phoneNumber) {
    fields.insert(QStringLiteral("phoneNumber"), *extras.phoneNumber);
    const QString code = countryCodeFromPhone(*extras.phoneNumber);
    const QString country = countryNameFromCode(code);
    if (!code.isEmpty()) fields.insert(QStringLiteral("countryCode"), code);
    if (!country.isEmpty()) fields.insert(QStringLiteral("country"), country);
  }
  if (extras.about) fields.insert(QStringLiteral("about"), *extras.about);
  if (extras.state) {
    fields.insert(QStringLiteral("state"), *extras.state);
    fields.insert(QStringLiteral("stateUpdatedAt"), utcNow());
  }

  // The auth profile is updated as well because ensureUserDocument copies the account's name and
  // photo into the document at later sign-ins. A failure here is only recorded, and the document
  // write below goes ahead.
  try {
    cloud::Auth &auth = requireAuth();
    auto naming = auth.updateProfile(displayName);
    co_await naming;
    if (photoURL) {
      auto picturing = auth.updateProfile(std::nullopt, *photoURL);
      co_await picturing;
    }
  } catch (...) {
    record(QStringLiteral("AuthService.updateProfile auth profile sync"));
  }

  try {
    auto writing = requireFirestore().collection(QStringLiteral("users")).doc(uid).set(fields, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    record(QStringLiteral("AuthService.updateProfile Firestore sync"));
    // Unlike the auth profile, a failed document write reaches the caller, and the status updates
    // are then left untouched.
    throw;
  }

  auto copying = syncStoryProfile(uid, displayName, photoURL);
  co_await copying;
}

QString AuthService::checkedDisplayName(const QString &name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(QStringLiteral("Enter your display name."));
  // size() counts UTF-16 units, so an emoji outside the basic plane uses two of the allowed
  // characters. The length is taken after trimming, so outer spaces do not count.
  if (trimmed.size() > maxDisplayNameLength)
    throw kit::UserError(QStringLiteral("Use at most %1 characters for your name.").arg(maxDisplayNameLength));
  return trimmed;
}

kit::Task<void> AuthService::updateDisplayName(QString displayName) {
  const QString uid = authRequireUid();
  displayName = checkedDisplayName(displayName);
  // Stricter than updateProfile: if the auth profile cannot be changed, the error reaches the
  // caller before the document is touched.
  auto naming = requireAuth().updateProfile(displayName);
  co_await naming;
  auto writing = requireFirestore().collection(QStringLiteral("users")).doc(uid).update(
      kit::Map{{"displayName", displayName}, {"displayNameLower", displayName.toLower()}});
  co_await writing;
  auto copying = syncStoryProfile(uid, displayName, std::nullopt);
  co_await copying;
}

kit::Task<void> AuthService::syncStoryProfile(QString uid, QString displayName, std::optional<QString> photoURL) {
  // Live status updates carry their owner's name and photo; expired ones keep what they were posted with.
  try {
    cloud::Firestore &db = requireFirestore();
    auto querying = db.collection(QStringLiteral("userStories"))
                        .whereEqualTo(QStringLiteral("ownerId"), uid)
                        .whereEqualTo(QStringLiteral("active"), true)
                        .get();
    const cloud::QuerySnapshot stories = co_await querying;
    if (!stories.empty()) {
      // A batch is committed as a whole, so the user's active statuses change together or not at
      // all.
      cloud::WriteBatch batch = db.batch();
      // Without a photo argument the statuses keep their picture. A given address that is not a
      // cloud download is stored as an empty string, while the user document keeps it as given.
      kit::Map owner{{"ownerName", displayName}};
      // A status shows only a picture of the cloud's own files.
      if (photoURL) owner.insert(QStringLiteral("ownerPhotoUrl"), cloud::isCloudDownload(QUrl(*photoURL)) ? *photoURL : QString());
      for (const auto &story : stories.docs()) batch.update(story.reference(), owner);
      auto committing = batch.commit();
      co_await committing;
    }
  } catch (...) {
    record(QStringLiteral("AuthService.syncActiveStoryProfile"));
  }
}

kit::Task<void> AuthService::deleteAccount() {
  auto *auth = AppCloud::auth();
  if (!auth || !auth->currentUser()) throw kit::UserError(notSignedIn);
  QString token;
  try {
    // The token is fetched only to find out whether the session can still be proved. An error and
    // an empty token lead to the same message, before any deletion request is sent.
    auto getting = auth->getIdToken();
    token = co_await getting;
  } catch (...) {
    token.clear();
  }
  if (token.isEmpty()) throw kit::UserError(QStringLiteral("Could not verify your session. Sign in again and retry."));
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  auto posting = AccountApi::api().post(QStringLiteral("/account/delete"), kit::Map{}, options);
  const cloud::ApiReply reply = co_await posting;
  // A reply that is not JSON, such as an HTML error page, reads as an empty map and so ends in the
  // general message instead of a parsing error.
  const kit::Map body = AccountApi::objectOrEmpty(reply.raw);
  const QString message = body.value(QStringLiteral("message")).asString();
  // This refusal has its own exception type, so a caller can tell a remaining wallet balance from
  // other failures.
  if (reply.status == 409 && body.value(QStringLiteral("code")).asString() == QLatin1String("wallet_not_empty")) {
    throw AccountDeletionBlocked(message.isEmpty()
                                     ? QStringLiteral("Withdraw your wallet balance before deleting your account.")
                                     : message);
  }
  const kit::Value &status = body.value(QStringLiteral("status"));
  // Deletion counts as done only with status 200 and a real boolean true in the body; the string
  // "true" or a missing field is a failure. Only then is the local session ended.
  if (reply.status == 200 && status.isBool() && status.toBool()) {
    auto leaving = signOut();
    co_await leaving;
    co_return;
  }
  throw kit::UserError(message.isEmpty() ? QStringLiteral("Could not delete your account. Please try again.") : message);
}

kit::Task<void> AuthService::cancelAccountDeletionRequest() {
  const QString uid = authRequireUid();
  const QString now = utcNow();
  // The request is stored under the user's uid. The merge marks it as cancelled and keeps its
  // other fields; if there was no request, it creates a document with just these three.
  auto writing = requireFirestore().collection(QStringLiteral("accountDeletionRequests")).doc(uid).set(
      kit::Map{{"status", "canceled"}, {"canceledAt", now}, {"updatedAt", now}}, cloud::SetOptions::mergeAll());
  co_await writing;
}
