/*
 * Decides whether a payment may go on by reading the signed-in user's document, and asks for
 * verification when neither flag is set. Control passes through up to three waits: the read, the
 * dialog and the code page. The calling widget may vanish during them, so it is checked again
 * before it is used.
 */
#include "app/wallet/require_verified_account.h"

#include <QPointer>
#include <QWidget>

#include "app/shell/navigation/destinations.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

kit::Task<bool> requireVerifiedAccount(QWidget *context) {
  QPointer<QWidget> caller(context);
  const QString uid = AppCloud::currentUid();
  // Signed out or without a database the answer is false, with no dialog.
  if (uid.isEmpty() || !AppCloud::firestore()) co_return false;
  auto reading = AppCloud::firestore()->doc(QStringLiteral("users/") + uid).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  // Just a stored true passes; a false flag leads on to the dialog.
  if (snap.get(QStringLiteral("phoneVerified")).optBool() == std::optional<bool>(true)) co_return true;
  if (snap.get(QStringLiteral("emailVerified")).optBool() == std::optional<bool>(true)) co_return true;
  if (!caller) co_return false;

  kit::AlertOptions options;
  options.title = verifyAccountTitle;
  options.content = verifyAccountText;
  options.actions = {{QStringLiteral("Not now"), kit::Value(false), kit::DialogAction::Role::Normal},
                     {QStringLiteral("Verify now"), kit::Value(true), kit::DialogAction::Role::Primary}};
  auto asking = kit::showAlert(caller, options);
  const kit::Value answer = co_await asking;
  if (!caller || answer.optBool() != std::optional<bool>(true)) co_return false;

  kit::Navigator *nav = kit::Navigator::of(caller);
  if (!nav) co_return false;
  auto page = Destinations::routeOrRecord(QStringLiteral("requireVerifiedAccount"), destination::otpVerify,
                                          destination::OtpVerifyPage{uid, false});
  if (!page) co_return false;
  auto pushed = nav->push(std::move(page));
  const kit::Value verified = co_await pushed;
  // The page's own result decides; the document is not read a second time.
  co_return verified.optBool() == std::optional<bool>(true);
}
