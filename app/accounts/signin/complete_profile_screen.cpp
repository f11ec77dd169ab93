#include "app/accounts/signin/complete_profile_screen.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/accounts/signin/onboarding_service.h"
#include "app/common/platform_url.h"
#include "cloud/auth/auth.h"
#include "app/common/busy_button.h"
#include "app/common/centred_form_column.h"
#include "app/accounts/signin/signup_step_indicator.h"
#include "kit/ui/icons.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

namespace {

// The terms row: a tap anywhere on the card toggles acceptance.
class TermsCard : public QFrame {
 public:
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    QFrame::mouseReleaseEvent(event);
  }
};

QIcon circularPhoto(const QByteArray &bytes, int size) {
  QImage image = QImage::fromData(bytes);
  QPixmap canvas(size, size);
  canvas.fill(Qt::transparent);
  if (image.isNull()) return QIcon(canvas);
  image = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(0, 0, size, size);
  p.setClipPath(circle);
  p.drawImage(QPoint((size - image.width()) / 2, (size - image.height()) / 2), image);
  return QIcon(canvas);
}

}  // namespace

CompleteProfileScreen::CompleteProfileScreen(Backend services, QWidget *parent)
    : QWidget(parent), backend(std::move(services)) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *column = addCentredFormColumn(outer);

  column->addWidget(new SignupStepIndicator(2));
  auto *title = new QLabel(QStringLiteral("Almost there"));
  title->setAlignment(Qt::AlignCenter);
  title->setFont(theme.font(theme.text.headlineSmall));
  column->addWidget(title);
  auto *subtitle = new QLabel(QStringLiteral("Add your name and, if you like, a photo."));
  subtitle->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(subtitle, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(subtitle);

  photoButton = new QToolButton;
  photoButton->setObjectName(QStringLiteral("photo"));
  photoButton->setAccessibleName(QStringLiteral("Add profile photo"));
  photoButton->setFixedSize(100, 100);
  photoButton->setIconSize(QSize(100, 100));
  photoButton->setCursor(Qt::PointingHandCursor);
  kit::setThemedStyleSheet(photoButton, [](const kit::ThemeData &t) {
    return QStringLiteral("QToolButton { background: %1; border-radius: 50px; font-size: 40px; }")
        .arg(t.colors.primaryContainer.name());
  });
  auto *cameraBadge = new QLabel(photoButton);
  cameraBadge->setFixedSize(30, 30);
  kit::Icons::showThemed(cameraBadge, QStringLiteral("photo_camera"), &kit::ColorScheme::onPrimary, 18);
  cameraBadge->move(70, 70);
  kit::setThemedBackground(cameraBadge, &kit::ColorScheme::primary, QStringLiteral(" border-radius: 15px;"));
  cameraBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(photoButton, &QToolButton::clicked, this, [this] { pickImage(); });
  column->addWidget(photoButton, 0, Qt::AlignHCenter);

  nameField = new QLineEdit;
  nameField->setObjectName(QStringLiteral("name"));
  nameField->setPlaceholderText(QStringLiteral("Your name"));
  nameField->setAccessibleName(QStringLiteral("Your name"));
  column->addWidget(nameField);
  nameError = new QLabel;
  nameError->setObjectName(QStringLiteral("nameError"));
  kit::setThemedColor(nameError, &kit::ColorScheme::error);
  column->addWidget(nameError);
  connect(nameField, &QLineEdit::textEdited, this, [this] {
    if (!nameError->text().isEmpty()) {
      nameError->clear();
      refresh();
    }
  });
  connect(nameField, &QLineEdit::returnPressed, this, [this] {
    if (!busy) submit();
  });

  referralField = new QLineEdit;
  referralField->setObjectName(QStringLiteral("referral"));
  referralField->setPlaceholderText(QStringLiteral("Referral code (optional)"));
  referralField->setAccessibleName(QStringLiteral("Referral code (optional)"));
  referralField->setInputMethodHints(Qt::ImhUppercaseOnly);
  column->addWidget(referralField);
  auto *referralHelp = new QLabel(QStringLiteral("From a Talvik partner, if someone signed you up."));
  kit::setThemedColor(referralHelp, &kit::ColorScheme::onSurfaceVariant, QStringLiteral(" font-size: 12px;"));
  column->addWidget(referralHelp);

  auto *card = new TermsCard;
  card->onTap = [this] { toggleTerms(!accepted); };
  termsCard = card;
  termsCard->setObjectName(QStringLiteral("terms"));
  auto *termsRow = new QHBoxLayout(termsCard);
  termsBox = new QCheckBox;
  termsBox->setObjectName(QStringLiteral("termsBox"));
  connect(termsBox, &QCheckBox::clicked, this, [this](bool on) { toggleTerms(on); });
  termsRow->addWidget(termsBox);
  auto *termsText = new QLabel;
  // The link's colour is in the text: written again on a theme switch.
  kit::setThemedStyleSheet(termsText, [termsText](const kit::ThemeData &t) {
    termsText->setText(QStringLiteral("I agree to the <a href=\"terms\" style=\"color:%1; font-weight:700;\">"
                                      "Terms of Service</a>")
                           .arg(t.colors.primary.name()));
    return QString();
  });
  termsText->setObjectName(QStringLiteral("termsText"));
  termsText->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(termsText, &QLabel::linkActivated, this, [this] {
    if (backend.openTerms) backend.openTerms();
  });
  termsRow->addWidget(termsText, 1);
  column->addWidget(termsCard);
  termsError = new QLabel;
  termsError->setObjectName(QStringLiteral("termsError"));
  kit::setThemedColor(termsError, &kit::ColorScheme::error, QStringLiteral(" font-size: 12px;"));
  column->addWidget(termsError);

  doneButton = new BusyButton(QStringLiteral("Done"));
  doneButton->setObjectName(QStringLiteral("done"));
  doneButton->setFixedHeight(50);
  kit::setButtonVariant(doneButton, kit::ButtonVariant::Filled);
  connect(doneButton, &QPushButton::clicked, this, [this] { submit(); });
  column->addWidget(doneButton);
  column->addStretch(1);

  nameField->setText(backend.currentDisplayName ? backend.currentDisplayName() : QString());
  if (backend.pendingCode) {
    const QString pending = backend.pendingCode();
    if (!pending.isEmpty()) referralField->setText(pending);
  }
  refresh();
  nameField->setFocus();
}

void CompleteProfileScreen::refresh() {
  kit::setThemedStyleSheet(termsCard, [accepted = accepted](const kit::ThemeData &t) {
    QColor errorTint = t.colors.error;
    errorTint.setAlpha(40);  // the theme has no error container colour
    return QStringLiteral("QFrame#terms { background: %1; border-radius: 12px; }")
        .arg((accepted ? t.colors.primaryContainer : errorTint).name(QColor::HexArgb));
  });
  termsBox->setChecked(accepted);
  nameError->setVisible(!nameError->text().isEmpty());
  termsError->setVisible(!termsError->text().isEmpty());
  doneButton->setEnabled(!busy);
  doneButton->setBusy(busy, QStringLiteral("Saving your profile"));
  photoButton->setIconSize(photo ? QSize(100, 100) : QSize(48, 48));
  kit::Icons::showThemed(photoButton, photo ? kit::ThemedIcon(circularPhoto(*photo, 100))
                                            : kit::ThemedIcon(QStringLiteral("person"), &kit::ColorScheme::onPrimaryContainer, 48));
}

void CompleteProfileScreen::toggleTerms(bool value) {
  accepted = value;
  if (value) termsError->clear();
  refresh();
}

void CompleteProfileScreen::pickImage() {
  if (!backend.pickImage) return;
  auto picked = backend.pickImage();
  if (!picked) return;
  photo = std::move(picked);
  refresh();
}

void CompleteProfileScreen::submit() {
  const QString name = nameField->text().trimmed();
  nameError->setText(name.isEmpty() ? QStringLiteral("Enter your name.") : QString());
  termsError->setText(accepted ? QString() : QStringLiteral("You must accept the Terms of Service."));
  if (name.isEmpty() || !accepted) {
    refresh();
    return;
  }
  busy = true;
  nameError->clear();
  termsError->clear();
  refresh();
  kit::detach(
      [](QPointer<CompleteProfileScreen> self, Backend services, QString name,
         std::optional<QByteArray> photo) -> kit::Task<void> {
        try {
          const QString uid = services.currentUid ? services.currentUid() : QString();
          if (uid.isEmpty()) throw kit::UserError(QStringLiteral("Not signed in"));
          std::optional<AvatarUpload> uploaded;
          if (photo) {
            auto uploading = services.uploadAvatarBytes(uid, *photo);
            uploaded = co_await uploading;
          }
          auto saving = services.updateProfile(name, uploaded);
          co_await saving;
          if (self) {
            auto applying = self->applyReferralCode();
            co_await applying;
          }
          auto completing = services.completeOnboarding(true);
          co_await completing;
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception());
        }
        if (!self) co_return;
        self->busy = false;
        self->refresh();
      }(this, backend, name, photo),
      "CompleteProfileScreen.submit");
}

kit::Task<void> CompleteProfileScreen::applyReferralCode() {
  QPointer<CompleteProfileScreen> self(this);
  const Backend services = backend;
  const QString code = services.normalizeCode ? services.normalizeCode(referralField->text()) : QString();
  std::optional<ReferralClaimResult> result;
  try {
    auto claiming = [](Backend services, QString code) -> kit::Task<std::optional<ReferralClaimResult>> {
      if (!code.isEmpty() && services.rememberPendingCode) services.rememberPendingCode(code);
      if (!services.claimPendingCode) co_return std::nullopt;
      auto claim = services.claimPendingCode();
      co_return co_await claim;
    }(services, code);
    auto limited = kit::withTimeout(std::move(claiming), std::chrono::milliseconds(referralLimitMs));
    result = co_await limited;
  } catch (...) {
    co_return;  // a referral problem never holds up the sign-up
  }
  if (!self || !result || result->ok) co_return;
  if (result->reason == QLatin1String("unreachable")) co_return;  // still pending; claimed later
  if (auto *bars = kit::SnackBars::of(self)) bars->show({.text = result->message});
}

CompleteProfileScreen::Backend CompleteProfileScreen::standardBackend() {
  Backend b;
  // Stateless; one for the process so that no call outlives its service.
  static OnboardingService onboarding;
  b.currentUid = [] { return AppCloud::currentUid(); };
  b.currentDisplayName = [] {
    const cloud::Auth *auth = AppCloud::auth();
    const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
    return user ? user->displayName : QString();
  };
  // The service lives in the coroutine's frame: the upload reads it after each suspension.
  b.uploadAvatarBytes = [](QString uid, QByteArray bytes) -> kit::Task<AvatarUpload> {
    StorageService storage(AppCloud::storage());
    auto uploading = storage.uploadAvatarBytes(uid, bytes);
    AvatarUpload uploaded = co_await uploading;
    co_return uploaded;
  };
  b.updateProfile = [](QString name, std::optional<AvatarUpload> photo) {
    if (!photo) return AppScope::rootAuth().updateProfile(name, std::nullopt, std::nullopt, std::nullopt);
    return AppScope::rootAuth().updateProfile(name, photo->storagePath, photo->previewBase64, photo->downloadUrl);
  };
  b.completeOnboarding = [](bool termsAccepted) { return onboarding.completeOnboarding(termsAccepted); };
  b.normalizeCode = &ReferralService::normalizeCode;
  b.pendingCode = &ReferralService::pendingCode;
  b.rememberPendingCode = &ReferralService::rememberPendingCode;
  b.claimPendingCode = &ReferralService::claimPendingCode;
  b.pickImage = []() -> std::optional<QByteArray> {
    auto &dialogs = AppCloud::platform().fileDialogs;
    if (!dialogs) return std::nullopt;
    kit::OpenFileOptions options;
    options.title = QStringLiteral("Choose a profile photo");
    options.filters = {{QStringLiteral("Pictures"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                      QStringLiteral("webp"), QStringLiteral("gif")}}};
    const QStringList picked = dialogs->openFiles(options);
    if (picked.isEmpty()) return std::nullopt;
    QFile file(picked.first());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
  };
  b.openTerms = [] { openPlatformUrl(QStringLiteral(TALVIK_WEB_SITE "/terms-of-service")); };
  return b;
}
