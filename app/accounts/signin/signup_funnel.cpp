/*
 * Reports the steps of the sign-up path to the backend. The public calls go through start, which
 * detaches send, so callers neither wait for a report nor see its error. send drops a step already
 * begun in this process, recorded in preferences as delivered, or arriving after the done mark;
 * otherwise it posts the step under a random installation id. sentThisRun covers reports under
 * way, while the preferences carry the result over to later runs.
 */
#include "app/accounts/signin/signup_funnel.h"

#include <cxxabi.h>
#include <sodium.h>

#include <cstdlib>
#include <typeinfo>

#include "app/accounts/account_api.h"
#include "app/shell/install_source.h"
#include "app/common/errors/app_build.h"
#include "app/common/errors/platform_checker.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/errors.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"

namespace {

// Keys of steps begun in this process, shared by send and resetForTests.
QSet<QString> &sentThisRun() {
  static QSet<QString> keys;
  return keys;
}

// Eight random bytes become 12 Base64 characters, or 11 once the one padding sign is left off.
// Returns an empty string when libsodium cannot start.
QString newInstallId() {
  if (sodium_init() < 0) return QString();
  QByteArray bytes(8, '\0');
  randombytes_buf(bytes.data(), size_t(bytes.size()));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes the last part of the demangled class name, so std::runtime_error gives "runtime_error".
// The name is copied before the demangled buffer, which belongs to the caller, is freed.
QString kindName(const std::exception &e) {
  int status = 0;
  const char *mangled = typeid(e).name();
  char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
  std::free(demangled);
  const int colon = name.lastIndexOf(QLatin1String("::"));
  if (colon >= 0) name = name.mid(colon + 2);
  return name.toLower();
}

void start(const QString &step, const QString &code = {}, bool last = false) {
  kit::detach(SignupFunnel::send(step, code, last), QStringLiteral("SignupFunnel.send"));
}

}  // namespace

void SignupFunnel::opened() { start(QStringLiteral("opened")); }
void SignupFunnel::introSeen() { start(QStringLiteral("intro_seen")); }
void SignupFunnel::introDone() { start(QStringLiteral("intro_done")); }
void SignupFunnel::introSkipped() { start(QStringLiteral("intro_skipped")); }
void SignupFunnel::signInForm() { start(QStringLiteral("form_signin")); }
void SignupFunnel::signUpForm() { start(QStringLiteral("form_signup")); }
void SignupFunnel::tryGoogle() { start(QStringLiteral("try_google")); }
void SignupFunnel::tryPassword(bool isSignUp) {
  start(isSignUp ? QStringLiteral("try_password_signup") : QStringLiteral("try_password_signin"));
}
void SignupFunnel::failed(const std::exception_ptr &error) { start(QStringLiteral("failed"), codeOf(error)); }
void SignupFunnel::accountReady(bool isNewUser) {
  start(isNewUser ? QStringLiteral("signed_up") : QStringLiteral("signed_in"), QString(), true);
}

// Rethrows to find the concrete type. The first matching handler wins, so std::exception has to
// stay behind the specific types.
QString SignupFunnel::codeOf(const std::exception_ptr &error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const cloud::AuthError &e) {
    return e.code();
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  } catch (const cloud::ApiError &e) {
    return e.code();
  } catch (const kit::TimeoutError &) {
    return QStringLiteral("timeout");
  } catch (const std::exception &e) {
    return kindName(e);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

void SignupFunnel::resetForTests() { sentThisRun().clear(); }

kit::Task<void> SignupFunnel::send(QString step, QString code, bool last) {
  // The code is part of the key, so "failed_timeout" and "failed_unknown" count as two separate
  // steps.
  const QString key = code.isEmpty() ? step : step + QLatin1Char('_') + code;
  if (sentThisRun().contains(key)) co_return;
  // Inserted before the first co_await, so a second call made during the wait stops at the check
  // above.
  sentThisRun().insert(key);
  auto &prefs = kit::Preferences::instance();
  if (prefs.getBool(doneKey) || prefs.getBool(sentPrefix + key)) co_return;
  // Set ahead of the post, so steps begun from here on end at the check above whatever the reply
  // is.
  if (last) {
    auto marking = prefs.setBool(doneKey, true);
    co_await marking;
  }
  QString installId = prefs.getString(installIdKey);
  if (installId.isEmpty()) {
    installId = newInstallId();
    auto storing = prefs.setString(installIdKey, installId);
    co_await storing;
  }
  bool ok = false;
  const qint64 build = AppBuild::buildNumber().toLongLong(&ok);
  const QString referrer = InstallSource::referrer();
  kit::Map body{{"installId", installId},
                {"step", step},
                {"platform", PlatformChecker::currentPlatformName()},
                {"build", ok ? build : 0},
                {"fromAd", referrer.contains(QLatin1String("gclid"))}};
  if (!code.isEmpty()) body.insert(QStringLiteral("code"), code);
  try {
    cloud::ApiCallOptions options;
    options.withToken = false;
    options.timeout = std::chrono::seconds(10);
    auto posting = AccountApi::api().post(QStringLiteral("/funnel/event"), body, options);
    const cloud::ApiReply reply = co_await posting;
    // A refused report gives up its key, so a later call in this run can pass the first check
    // again.
    if (reply.status > 299) {
      sentThisRun().remove(key);
      co_return;
    }
    auto storing = prefs.setBool(sentPrefix + key, true);
    co_await storing;
  } catch (...) {
    sentThisRun().remove(key);
  }
}
