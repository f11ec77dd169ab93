/*
 * Works out which step an account still lacks on the way to a usable wallet and shows it as a card
 * with an action and a close button. load reads the profile and, where needed, the wallet, lets
 * accountNextStepFor choose, and passes the choice to showStep unless it was recently put aside.
 * The constructor starts the first load; later ones follow a change in the watched profile fields
 * or the end of a page opened by act. The stored step and uid link these parts, since the buttons
 * and the preference key are read from them.
 */
#include "app/accounts/verification/account_next_step_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/accounts/email_standing.h"
#include "app/accounts/live_user_document.h"
#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/icons.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {

// The texts and icon name that showStep copies into the widgets for one step.
struct StepLook {
  QString icon;
  QString title;
  QString text;
  QString button;
};

StepLook lookOf(AccountNextStep step) {
  switch (step) {
    case AccountNextStep::addEmail:
      return {QStringLiteral("email"), QStringLiteral("Add your email to get an account number"),
              QStringLiteral("People and banks can then send money straight to your Talvik wallet."),
              QStringLiteral("Add email")};
    case AccountNextStep::verifyEmail:
      return {QStringLiteral("mark_email_read"), QStringLiteral("Verify your email to get your account number"),
              QStringLiteral("We will send a 6-digit code. It takes a minute and you only do it once."),
              QStringLiteral("Verify email")};
    case AccountNextStep::getNumber:
      return {QStringLiteral("account_balance"), QStringLiteral("Your account number is ready to set up"),
              QStringLiteral("Open your wallet and get your own number for receiving money."),
              QStringLiteral("Open wallet")};
    case AccountNextStep::addMoney:
      return {QStringLiteral("account_balance_wallet"), QStringLiteral("Add money to start using your wallet"),
              QStringLiteral("Send any amount from your bank app to your Talvik account number."),
              QStringLiteral("Add money")};
  }
  // Reached only by a value outside the four enumerators; the card would then get empty texts.
  return {};
}

}  // namespace

// These names are part of the preference key built by closedKey. Renaming one would lose the
// put-aside times already stored under the old name.
QString accountNextStepName(AccountNextStep step) {
  switch (step) {
    case AccountNextStep::addEmail: return QStringLiteral("addEmail");
    case AccountNextStep::verifyEmail: return QStringLiteral("verifyEmail");
    case AccountNextStep::getNumber: return QStringLiteral("getNumber");
    case AccountNextStep::addMoney: return QStringLiteral("addMoney");
  }
  return {};
}

// The account number is tested first, so the e-mail no longer matters once a number exists: with a
// number and no money the answer is addMoney, with both there is none. Without a number the order
// is addEmail, verifyEmail, getNumber.
std::optional<AccountNextStep> accountNextStepFor(const QString &email, bool emailVerified, bool hasAccountNumber,
                                                  bool hasMoney, bool isPhoneAccount, const QString &verifiedAddress) {
  if (hasAccountNumber) {
    if (hasMoney) return std::nullopt;
    return AccountNextStep::addMoney;
  }
  // Trimmed and lowercased so that the comparison with the verified address ignores case and outer
  // spaces.
  const QString onFile = email.trimmed().toLower();
  if (onFile.isEmpty() || isSyntheticPhoneEmail(onFile)) return AccountNextStep::addEmail;
  // A phone account may have changed its address after verifying the old one.
  const bool verified = isPhoneAccount ? verifiedAddress.trimmed().toLower() == onFile : emailVerified;
  return verified ? AccountNextStep::getNumber : AccountNextStep::verifyEmail;
}

AccountNextStepCard::AccountNextStepCard(QWidget *parent) : QFrame(parent) {
  // The style sheet below selects by this name, so the two must match. QLabel is a QFrame too, and
  // without the name in the selector the labels inside would get the border as well.
  setObjectName(QStringLiteral("AccountNextStepCard"));
  const kit::ThemeData &theme = kit::theme();
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    QColor tint = t.colors.primary;
    tint.setAlphaF(0.08);
    QColor border = t.colors.primary;
    border.setAlphaF(0.35);
    return QStringLiteral("QFrame#AccountNextStepCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
        .arg(tint.name(QColor::HexArgb), border.name(QColor::HexArgb));
  });

  icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("stepIcon"));
  icon->setFixedSize(28, 28);
  title = new QLabel(this);
  title->setObjectName(QStringLiteral("stepTitle"));
  title->setWordWrap(true);
  title->setFont(theme.font(theme.text.titleSmall));
  text = new QLabel(this);
  text->setObjectName(QStringLiteral("stepText"));
  text->setWordWrap(true);
  kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
  button = new QPushButton(this);
  button->setObjectName(QStringLiteral("stepAction"));
  kit::setButtonVariant(button, kit::ButtonVariant::Filled);
  closeButton = new QPushButton(this);
  kit::Icons::showThemed(closeButton, {QStringLiteral("close"), &kit::ColorScheme::onSurfaceVariant, 18});
  closeButton->setObjectName(QStringLiteral("stepClose"));
  closeButton->setToolTip(QStringLiteral("Not now"));
  closeButton->setAccessibleName(QStringLiteral("Not now"));
  kit::setButtonVariant(closeButton, kit::ButtonVariant::Text);

  auto *column = new QVBoxLayout;
  column->addWidget(title);
  column->addWidget(text);
  column->addWidget(button, 0, Qt::AlignLeft);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 8, 12);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(column, 1);
  row->addWidget(closeButton, 0, Qt::AlignTop);

  // Both handlers read the step at click time, so the same two buttons serve whichever step is
  // shown.
  connect(button, &QPushButton::clicked, this, [this] {
    if (step) act(*step);
  });
  connect(closeButton, &QPushButton::clicked, this, [this] {
    if (step) close(*step);
  });

  // Stays hidden until a load finds a step to propose, so nothing flashes up while the account is
  // being read.
  setVisible(false);
  kit::detach(load(), "AccountNextStepCard.load");
  // A step done anywhere (the e-mail verified from the settings, say) takes the card on to the next.
  if (const std::optional<cloud::User> account = AppCloud::auth() ? AppCloud::auth()->currentUser() : std::nullopt) {
    auto *live = new LiveUserDocument(this);
    // Shared with the handler so that the last seen fields survive from one change signal to the
    // next.
    auto seen = std::make_shared<QString>();
    connect(live, &LiveUserDocument::changed, this, [this, live, seen] {
      if (live->state() != LiveUserDocument::State::ready || live->fromCache()) return;
      // Only what the steps read: presence and the like change the profile far more often.
      const kit::Map d = live->data();
      // Each of the four values is encoded and closed with a bar, so the result is never empty,
      // even for a profile with none of them. The first snapshot from the server therefore differs
      // from the empty start and triggers a load; later ones do so only when one of the four
      // changed.
      QString steps;
      for (const char *key : {"email", "emailVerified", "emailVerifiedAddress", "flutterwavePsaAccount"})
        steps += kit::json::encodeToString(d.value(QString::fromLatin1(key))) + u'|';
      if (steps == *seen) return;
      *seen = steps;
      kit::detach(load(), "AccountNextStepCard.load");
    });
    // Started after the connection is made, so that no change signal is missed.
    live->watch(account->uid);
  }
}

// Uses the uid stored by load, so the result is complete only after a load has found an account.
// For uid u1 and addEmail it is "nextStepClosed_addEmail_u1", which keeps accounts on one device
// apart.
QString AccountNextStepCard::closedKey(AccountNextStep s) const {
  return QStringLiteral("nextStepClosed_") + accountNextStepName(s) + QLatin1Char('_') + uid;
}

// Sets the step before the texts and visibility, so the button handlers and the shown card agree.
// With no step the old texts remain in the hidden widgets.
void AccountNextStepCard::showStep(std::optional<AccountNextStep> next) {
  step = next;
  if (step) {
    const StepLook look = lookOf(*step);
    kit::Icons::showThemed(icon, look.icon, &kit::ColorScheme::primary, 24);
    title->setText(look.title);
    text->setText(look.text);
    button->setText(look.button);
  }
  setVisible(step.has_value());
}

// The card can be destroyed during any wait. Between the first wait and the check of self, only
// locals are used, which is why the id is copied and one check before touching members is enough.
kit::Task<void> AccountNextStepCard::load() {
  QPointer<AccountNextStepCard> self(this);
  loading = true;
  try {
    cloud::Auth *auth = AppCloud::auth();
    cloud::Firestore *db = AppCloud::firestore();
    const std::optional<cloud::User> account = auth ? auth->currentUser() : std::nullopt;
    // Signed out or without a database there is nothing to read: the card keeps its state, and
    // loaded is still emitted for those waiting on it.
    if (!account || !db) {
      loading = false;
      emit loaded();
      co_return;
    }
    const QString id = account->uid;
    uid = id;
    auto readingUser = db->doc(QStringLiteral("users/") + id).get();
    const cloud::DocumentSnapshot userSnap = co_await readingUser;
    const kit::Map user = userSnap.data();

    const kit::Map psa = user.value(QStringLiteral("flutterwavePsaAccount")).asMap();
    // The field must be a map with a non-empty number in it; an empty or half-written entry counts
    // as no account number.
    const bool hasAccountNumber = user.value(QStringLiteral("flutterwavePsaAccount")).isMap() &&
                                  !psa.value(QStringLiteral("accountNumber")).asString().isEmpty();
    bool hasMoney = false;
    // The wallet matters only once a number exists, so accounts without one are spared these
    // reads.
    if (hasAccountNumber) {
      auto readingWallet = db->doc(QStringLiteral("wallets/") + id).get();
      const cloud::DocumentSnapshot walletSnap = co_await readingWallet;
      const kit::Map wallet = walletSnap.data();
      hasMoney = wallet.value(QStringLiteral("balanceKobo")).asDouble() > 0;
      // An empty balance may just mean the money was spent. One credit on record is enough to
      // count the wallet as used, hence the limit of 1: balance 0 with a past credit gives no next
      // step.
      if (!hasMoney) {
        auto credits = db->collection(QStringLiteral("walletTransactions"))
                           .whereEqualTo(QStringLiteral("uid"), id)
                           .whereEqualTo(QStringLiteral("direction"), QStringLiteral("credit"))
                           .limit(1)
                           .get();
        const cloud::QuerySnapshot found = co_await credits;
        hasMoney = !found.empty();
      }
    }
    // The settings and the add-money sheet read the same standing.
    const EmailStanding email = emailStandingOf(user, account);
    // The standing has already settled which address counts and whether it is verified, so the
    // phone-account comparison is switched off here.
    const std::optional<AccountNextStep> next =
        accountNextStepFor(email.address, email.verified, hasAccountNumber, hasMoney, false, QString());
    if (!self) co_return;
    if (next) {
      // Without a stored time the default 0 makes the difference far larger than 72 hours, so the
      // step shows. A step closed 71 hours ago gives 255,600,000 ms, below the limit of
      // 259,200,000, and stays hidden.
      const qint64 closedAt = kit::Preferences::instance().getInt(closedKey(*next), 0);
      if (kit::Clock::nowMs() - closedAt < putAsideMs) {
        showStep(std::nullopt);
        loading = false;
        emit loaded();
        co_return;
      }
    }
    showStep(next);
  } catch (...) {
    // The card keeps what it showed.
  }
  // Failures arrive here as well, possibly after the card has gone, so self is checked again
  // before the flag is cleared.
  if (!self) co_return;
  self->loading = false;
  emit self->loaded();
}

// Hides the card at once and stores the time afterwards. Only this step is put aside: once the
// account moves on, the next step has a key of its own and can show.
void AccountNextStepCard::close(AccountNextStep s) {
  showStep(std::nullopt);
  // The key is passed as a parameter because a coroutine keeps its parameters for its whole run,
  // while captures would vanish with the temporary lambda.
  kit::detach(
      [](QString key) -> kit::Task<void> {
        auto storing = kit::Preferences::instance().setInt(key, kit::Clock::nowMs());
        co_await storing;  // a failed write only means the card may come back early
      }(closedKey(s)),
      "AccountNextStepCard.close");
}

// Opens the page that completes the step. Without a navigator above the card, or without a route
// for the name, the click does nothing.
void AccountNextStepCard::act(AccountNextStep s) {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  const QString id = uid;
  QString name;
  std::any arguments;
  switch (s) {
    case AccountNextStep::addEmail:
      name = destination::otpVerify;
      // Adding and verifying share one destination and differ only in this flag, false here and
      // true for verifyEmail.
      arguments = destination::OtpVerifyPage{id, false};
      break;
    case AccountNextStep::verifyEmail:
      name = destination::otpVerify;
      arguments = destination::OtpVerifyPage{id, true};
      break;
    case AccountNextStep::getNumber: name = destination::wallet; break;
    case AccountNextStep::addMoney: name = destination::addMoney; break;
  }
  auto route = Destinations::routeOrRecord(QStringLiteral("AccountNextStepCard.act"), name, std::move(arguments));
  if (!route) return;
  // Waits for the push to finish and then loads again, so the card reflects what was done on the
  // page. The card may have been destroyed meanwhile, hence the guarded pointer.
  kit::detach(
      [](QPointer<AccountNextStepCard> self, kit::Navigator *nav, std::unique_ptr<kit::PageRoute> page) -> kit::Task<void> {
        auto pushed = nav->push(std::move(page));
        co_await pushed;
        if (!self) co_return;
        auto reloading = self->load();
        co_await reloading;
      }(this, nav, std::move(route)),
      "AccountNextStepCard.act");
}
