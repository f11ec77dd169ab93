#pragma once
// The sign-in state of the app and the only writer of the signed-in user's own users/{uid} document.
// Views rebuild on changed(); `user()` always answers with the auth client's current user, never a copy.

#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include "cloud/auth/auth.h"
#include "kit/completer.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

// The account cannot be deleted while the wallet holds money; the message is shown as it comes.
class AccountDeletionBlocked : public std::runtime_error {
 public:
  explicit AccountDeletionBlocked(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
  const QString &message() const { return text; }

 private:
  QString text;
};

class AuthService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  explicit AuthService(QObject *parent = nullptr);
  ~AuthService() override;

  std::optional<cloud::User> user() const;
  // True from construction until the first auth event is handled, or 3 s passed without one.
  bool isLoading() const { return loading; }

  // Identifier rules of the login form.
  static bool isPhoneIdentifier(const QString &text);
  // "+" and 8 to 15 digits, or a Nigerian number in its local form (0 and ten digits), which is the
  // same number after +234; empty when it is neither.
  static QString internationalPhone(const QString &text);
  // internationalPhone, or kit::UserError with the international-format sentence.
  static QString normalizePhoneIdentifier(const QString &text);
  static bool isUsernameIdentifier(const QString &text);
  static inline const QString internationalFormatMessage =
      QStringLiteral("Enter the phone number in international format, for example +2348012345678.");

  // Country tables shared with the profile writes.
  static QString countryCodeFromPhone(const QString &phone);
  static QString countryNameFromCode(const QString &code);
  static QString countryCodeFromLocale();
  // Text with "@" that is not a phone account's sign-in address.
  static bool isRealEmail(const kit::Value &value);

  // A user name, a phone number or an e-mail address, with a password (trimmed).
  kit::Task<void> signIn(QString identifier, QString password);
  // A phone number or an e-mail address.
  kit::Task<void> signUp(QString identifier, QString password);
  kit::Task<void> signInWithGoogle();
  kit::Task<void> signOut();
  kit::Task<void> reloadCurrentUser();
  // Never fails.
  kit::Task<void> updatePresence(bool isOnline);
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  // Stops following the lifecycle and writes the user offline without waiting.
  void dispose();

  // Account settings: one merge-write each; "Not signed in" without a user.
  kit::Task<void> setAppLockEnabled(bool enabled);
  kit::Task<void> setAppLockBiometricEnabled(bool enabled);
  kit::Task<void> setTwoStepPinEnabled(bool enabled);
  kit::Task<void> setNotificationsEnabled(bool enabled);
  kit::Task<void> setTalvikUpdatesEnabled(bool enabled);
  kit::Task<void> setHideMoneyAlertAmounts(bool hide);

  struct PrivacyUpdate {
    std::optional<bool> showPresence;
    std::optional<bool> showPhone;
    std::optional<bool> discoverable;
    std::optional<bool> showEmail;
  };
  kit::Task<void> updatePrivacy(PrivacyUpdate update);
  kit::Task<void> blockUser(QString uid);
  kit::Task<void> unblockUser(QString uid);

  struct ProfileExtras {
    std::optional<QString> about;
    std::optional<QString> phoneNumber;
    std::optional<QString> state;
    std::optional<QString> wallPhotoURL;
    std::optional<QString> wallPhotoPath;
  };
  // Names are trimmed and at most this long: the one rule of every write of a display name.
  static constexpr int maxDisplayNameLength = 50;
  // The trimmed name; throws kit::UserError when it is empty or too long.
  static QString checkedDisplayName(const QString &name);
  // The own profile's name save: the account's name, then displayName and displayNameLower of the
  // existing users/{uid}, then the copies on the live statuses. A failing account update fails it.
  kit::Task<void> updateDisplayName(QString displayName);
  kit::Task<void> updateProfile(QString displayName, std::optional<QString> photoPath,
                                std::optional<QString> photoPreviewBase64, std::optional<QString> photoURL,
                                ProfileExtras extras = {});
  // Signs out when the backend has deleted the account; throws AccountDeletionBlocked or kit::UserError.
  kit::Task<void> deleteAccount();
  kit::Task<void> cancelAccountDeletionRequest();

  static constexpr int quietAuthStateMs = 3000;
  static constexpr int signOutPresenceLimitMs = 2000;

  // One ensure of the user's document at a time, so the sign-in's own write (with its fallbacks) is
  // never overtaken by the one its auth event starts.
  struct EnsureGate {
    bool busy = false;
    std::deque<kit::Completer<void>> waiters;
  };

 private:
  struct Fallbacks {
    std::optional<QString> displayName;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> providerId;
  };

  void handleAuthStateChange(const std::optional<cloud::User> &user);
  kit::Task<void> restoreSignedInProfile(cloud::User user);
  kit::Task<void> ensureUserDocument(cloud::User user, Fallbacks fallbacks);
  kit::Task<void> mirrorPrivateContact(QString email, QString phoneNumber, QString uid);
  kit::Task<void> signInWithUsername(QString identifier, QString password);
  kit::Task<void> signInSteps(QString identifier, QString password);
  kit::Task<void> signUpSteps(QString identifier, QString password);
  kit::Task<void> signInWithGoogleSteps();
  kit::Task<void> mergeIntoOwnDocument(kit::Map fields);
  kit::Task<void> syncStoryProfile(QString uid, QString displayName, std::optional<QString> photoURL);
  void recordAuthentication(bool isNewUser);
  void publishDeviceIdentityKey();

  kit::Subscription authEvents;
  QString notifiedUid;  // the user the notification listener was started for
  bool loading = true;
  bool disposed = false;
  std::shared_ptr<EnsureGate> ensureGate = std::make_shared<EnsureGate>();
};
