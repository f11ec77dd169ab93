#pragma once
// The last sign-up step: a name, an optional photo and referral code, and the terms. "Done" saves the
// profile, applies the referral code and asks the backend to finish the sign-up; the gate then moves on.

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/referral_service.h"
#include "app/common/files/storage_service.h"
#include "kit/task.h"

class BusyButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

class CompleteProfileScreen : public QWidget {
  Q_OBJECT
 public:
  using AvatarUpload = ::AvatarUpload;
  using ReferralClaimResult = ::ReferralClaimResult;
  struct Backend {
    std::function<QString()> currentUid;           // empty when nobody is signed in
    std::function<QString()> currentDisplayName;
    std::function<kit::Task<AvatarUpload>(QString uid, QByteArray bytes)> uploadAvatarBytes;
    std::function<kit::Task<void>(QString name, std::optional<AvatarUpload> photo)> updateProfile;
    std::function<kit::Task<void>(bool termsAccepted)> completeOnboarding;
    std::function<QString(QString code)> normalizeCode;
    std::function<QString()> pendingCode;
    std::function<void(QString code)> rememberPendingCode;
    std::function<kit::Task<std::optional<ReferralClaimResult>>()> claimPendingCode;
    std::function<std::optional<QByteArray>()> pickImage;  // none when nothing was picked
    std::function<void()> openTerms;
  };
  static Backend standardBackend();
  static constexpr int referralLimitMs = 25000;

  explicit CompleteProfileScreen(Backend backend = standardBackend(), QWidget *parent = nullptr);

  bool termsAccepted() const { return accepted; }
  bool hasPhoto() const { return photo.has_value(); }

 private:
  void toggleTerms(bool value);
  void pickImage();
  void submit();
  kit::Task<void> applyReferralCode();
  void refresh();

  Backend backend;
  std::optional<QByteArray> photo;
  bool busy = false;
  bool accepted = false;

  QToolButton *photoButton = nullptr;
  QLineEdit *nameField = nullptr;
  QLabel *nameError = nullptr;
  QLineEdit *referralField = nullptr;
  QFrame *termsCard = nullptr;
  QCheckBox *termsBox = nullptr;
  QLabel *termsError = nullptr;
  BusyButton *doneButton = nullptr;
};
