/*
 * Reads the account status, its end and its reason from the live user document and either lets the
 * guarded view through or puts a restricted screen in its place. decide() runs on document changes
 * and also when the lapse timer fires, so a suspension ends by the clock even if the document
 * stays the same. The screen is built anew from the values of that moment, and its explanation
 * comes from restrictionText().
 */
#include "app/shell/gates/account_status_gate.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "app/app_scope.h"
#include "app/accounts/auth_service.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

// Built for one set of values and not updated afterwards; decide() replaces it with a new one
// instead.
class RestrictedAccountScreen : public QWidget {
 public:
  RestrictedAccountScreen(bool banned, const QString &reason, const std::optional<QDateTime> &until) {
    setObjectName(QStringLiteral("RestrictedAccountScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *column = new QWidget;
    column->setMaximumWidth(420);
    auto *box = new QVBoxLayout(column);
    box->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedHeight(56);
    kit::Icons::showThemed(icon, banned ? QStringLiteral("block") : QStringLiteral("pause_circle"), &kit::ColorScheme::error, 56);
    box->addWidget(icon);
    auto *title = new QLabel(banned ? QStringLiteral("This account has been closed") : QStringLiteral("This account is suspended"));
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    box->addWidget(title);
    auto *text = new QLabel(AccountStatusGate::restrictionText(banned, until));
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
    box->addWidget(text);
    if (!reason.isEmpty()) {
      auto *reasonBox = new QLabel(QStringLiteral("Reason: ") + reason);
      reasonBox->setObjectName(QStringLiteral("reason"));
      reasonBox->setWordWrap(true);
      // Given as a function of the theme, since the tint is the error colour at 10 percent
      // opacity. HexArgb keeps that alpha in the style sheet, where the plain colour name would
      // drop it.
      kit::setThemedStyleSheet(reasonBox, [](const kit::ThemeData &t) {
        QColor tint = t.colors.error;
        tint.setAlphaF(0.1);
        return QStringLiteral("background: %1; border-radius: 10px; padding: 10px;").arg(tint.name(QColor::HexArgb));
      });
      box->addWidget(reasonBox);
    }
    auto *support = new QLabel(QStringLiteral("If you believe this is a mistake, write to ") +
                               AccountStatusGate::supportAddress + QStringLiteral("."));
    support->setObjectName(QStringLiteral("support"));
    support->setWordWrap(true);
    support->setAlignment(Qt::AlignCenter);
    support->setTextInteractionFlags(Qt::TextSelectableByMouse);
    support->setStyleSheet(QStringLiteral("font-size: 12px;"));
    box->addWidget(support);
    auto *signOut = new QPushButton(QStringLiteral("Sign out"));
    connect(signOut, &QPushButton::clicked, this, [this] {
      // The service is looked up at the click, not in the constructor, where this widget has no
      // parent yet; without a service the button does nothing.
      if (AuthService *auth = AppScope::authService(this)) kit::detach(auth->signOut(), "AccountStatusGate.signOut");
    });
    box->addWidget(signOut);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
  }
};

// Gives local time, or nothing for an empty or unreadable text. For a suspension, nothing means no
// known end, so it holds until the document changes.
std::optional<QDateTime> parseIso(const kit::Value &value) {
  const QString text = value.optString().value_or(QString());
  if (text.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toLocalTime();
}

}  // namespace

AccountStatusGate::AccountStatusGate(QString uid, ChildFactory makeChild, QWidget *parent)
    : AccountGate(std::move(uid), std::move(makeChild), parent), lapse(new kit::Timer(this)) {
  connect(lapse, &kit::Timer::timeout, this, [this] { decide(); });
  // Last, because a snapshot leads to decide(), which already uses the timer.
  start();
}

QString AccountStatusGate::restrictionText(bool banned, const std::optional<QDateTime> &until) {
  if (banned)
    return QStringLiteral("You can no longer use Talvik with this account. Any money in your wallet is still yours: "
                          "write to support and it will be paid out to you.");
  if (!until)
    return QStringLiteral("You cannot post, message, call or pay until it is lifted. Any money in your wallet stays yours.");
  // Day first and without leading zeros: an end on 5 March 2031 reads 5/3/2031.
  const QDate day = until->toLocalTime().date();
  return QStringLiteral("You cannot post, message, call or pay until %1/%2/%3. Any money in your wallet stays yours.")
      .arg(day.day())
      .arg(day.month())
      .arg(day.year());
}

void AccountStatusGate::decide() {
  // Each decision starts without a pending wake-up; only a suspension with a future end sets one
  // again below.
  lapse->stop();
  if (showWaitingOrError()) return;
  const kit::Map data = document().data();
  const kit::Value statusValue = data.value(QStringLiteral("accountStatus"));
  const QString status = statusValue.isNull() ? QStringLiteral("active") : statusValue.asString();
  const std::optional<QDateTime> until = parseIso(data.value(QStringLiteral("accountStatusUntil")));
  const bool banned = status == QLatin1String("banned");
  // Status words other than these two open the gate just as active does.
  if (!banned && status != QLatin1String("suspended")) return showChild();
  const QDateTime now = kit::Clock::now();
  // An end equal to now already counts as passed.
  if (!banned && until && *until <= now) return showChild();
  // Looked at again when the suspension ends (at least hourly, so a far end never overflows a timer).
  if (!banned && until)
    lapse->start(std::chrono::milliseconds(std::clamp<qint64>(now.msecsTo(*until) + 1, 1, 3600 * 1000)));
  const kit::Value reasonValue = data.value(QStringLiteral("accountStatusReason"));
  const QString reason = reasonValue.isNull() ? QString() : reasonValue.asString();
  showOwn(new RestrictedAccountScreen(banned, reason, until), banned ? QStringLiteral("banned") : QStringLiteral("suspended"));
}
