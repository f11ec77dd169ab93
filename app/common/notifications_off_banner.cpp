/*
 * Shows or hides a warning row according to the platform's notification permission. check() asks
 * the platform and stores the answer in `denied`; refresh() turns that and the shared `dismissed`
 * flag into visibility. The question is put once on construction and again at each return of the
 * application to the foreground, which is how a change made in the system settings gets noticed.
 */
#include "app/common/notifications_off_banner.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "kit/app_settings.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

NotificationsOffBanner::NotificationsOffBanner(const QString &message, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notificationsOffBanner"));
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return QStringLiteral("#notificationsOffBanner { background: %1; border-radius: 16px; }").arg(t.colors.secondaryContainer.name());
  });
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 6, 12);
  row->setSpacing(12);
  auto *icon = new QLabel;
  icon->setFixedSize(28, 28);
  kit::Icons::showThemed(icon, QStringLiteral("notifications_off"), &kit::ColorScheme::primary, 24);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto *title = new QLabel(QStringLiteral("Notifications are off"));
  title->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent;"));
  messageLabel = new QLabel(message);
  messageLabel->setWordWrap(true);
  kit::setThemedColor(messageLabel, &kit::ColorScheme::onSurfaceVariant, QStringLiteral(" background: transparent;"));
  turnOn = new QPushButton(QStringLiteral("Turn on"));
  kit::setButtonVariant(turnOn, kit::ButtonVariant::Text);
  connect(turnOn, &QPushButton::clicked, this, [] {
    // Opening the settings is an optional ability of the permissions object. Where that object is
    // absent or lacks it, the cast gives null and the click does nothing.
    if (auto *opener = dynamic_cast<kit::AppSettingsOpener *>(AppCloud::platform().permissions.get()))
      opener->openAppSettings();
  });
  texts->addWidget(title);
  texts->addWidget(messageLabel);
  texts->addWidget(turnOn, 0, Qt::AlignLeft);
  // The stretch gives the texts all spare width, which keeps the close button at the right edge.
  row->addLayout(texts, 1);
  close = new QToolButton;
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("Not now"));
  close->setAccessibleName(QStringLiteral("Not now"));
  kit::Icons::showThemed(close, {QStringLiteral("close"), &kit::ColorScheme::onSurfaceVariant, 18});
  connect(close, &QToolButton::clicked, this, &NotificationsOffBanner::dismiss);
  row->addWidget(close, 0, Qt::AlignTop);

  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) check();
  });
  // Needed before check(): `denied` starts false and check() refreshes only on a different answer,
  // so with notifications allowed nothing else would hide the new widget.
  refresh();
  check();
}

NotificationsOffBanner::~NotificationsOffBanner() = default;

QString NotificationsOffBanner::message() const { return messageLabel->text(); }

// Once dismissed, the platform is not asked again. Otherwise `denied` follows the latest answer: a
// change from granted to refused sets it, and the way back clears it.
void NotificationsOffBanner::check() {
  if (dismissed) return;
  const auto permissions = AppCloud::platform().permissions;
  if (!permissions) return;  // the platform does not report it: nothing to warn about
  bool off = false;
  try {
    // Everything but Granted counts as off, including a permission that was never asked for.
    off = permissions->status(kit::Permission::Notifications) != kit::PermissionStatus::Granted;
  } catch (const std::exception &) {
    // A failed query says nothing about the permission, so the last known answer stands.
    return;
  }
  // An unchanged answer stops here, so returning to the application does not touch the widget for
  // nothing.
  if (off == denied) return;
  denied = off;
  refresh();
}

void NotificationsOffBanner::dismiss() {
  dismissed = true;
  refresh();
}

void NotificationsOffBanner::refresh() {
  // Without a parent yet, showing would open a window of its own: it shows with its parent instead.
  if (!isShowing())
    hide();
  else if (parentWidget())
    show();
}
