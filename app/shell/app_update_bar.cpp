/*
 * Shows one of two update notices, a full cover or a small pill, according to the state
 * AppUpdateService publishes. The constructor builds both views once; follow picks the visible one
 * and its text, then relayout sizes this layer to fit and shows or hides it. The buttons only
 * start service tasks, so a notice goes away when the service publishes another state, not through
 * the click itself.
 */
#include "app/shell/app_update_bar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/shell/app_update_service.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/task.h"

namespace {

// The cover's text when the published state has an empty message.
const QString notSupported = QStringLiteral(
    "This version of Talvik is no longer supported. The update takes a minute, and your account, chats and wallet "
    "stay as they are.");

// Signal handlers cannot await, so the task is detached, with the context text to name it.
void run(kit::Task<void> task, const char *context) { kit::detach(std::move(task), QString::fromLatin1(context)); }

}  // namespace

AppUpdateBar::AppUpdateBar(QWidget *parent) : WindowLayer(parent) {
  // The cover: above every route, taking all input, with no way past it.
  coverView = new QWidget(this);
  coverView->setObjectName(QStringLiteral("updateCover"));
  coverView->setAutoFillBackground(true);
  coverView->setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps this style off the labels and the button inside the
  // cover.
  coverView->setStyleSheet(QStringLiteral("QWidget#updateCover { background: palette(window); }"));
  auto *outer = new QVBoxLayout(coverView);
  outer->addStretch(1);
  auto *column = new QWidget(coverView);
  column->setMaximumWidth(360);
  auto *c = new QVBoxLayout(column);
  c->setSpacing(14);
  auto *icon = new QLabel(column);
  icon->setFixedSize(72, 72);
  // A radius of 36, half the 72-pixel side, makes the square label a circle.
  icon->setStyleSheet(QStringLiteral("background: #0B4F9C; border-radius: 36px;"));
  kit::Icons::show(icon, QStringLiteral("system_update"), Qt::white, 36);
  c->addWidget(icon, 0, Qt::AlignHCenter);
  auto *title = new QLabel(QStringLiteral("Update Talvik to carry on"), column);
  QFont bold = title->font();
  bold.setBold(true);
  bold = scaledFont(bold, 1.4);
  title->setFont(bold);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  c->addWidget(title);
  message = new QLabel(column);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignCenter);
  c->addWidget(message);
  updateNow = new QPushButton(QStringLiteral("Update now"), column);
  updateNow->setDefault(true);
  c->addWidget(updateNow);
  outer->addWidget(column, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  connect(updateNow, &QPushButton::clicked, this, [] { run(AppUpdateService::open(), "AppUpdateService.open"); });

  // The pill: centred at the top, only the offer and its two actions.
  pillView = new QWidget(this);
  pillView->setObjectName(QStringLiteral("updatePill"));
  pillView->setAttribute(Qt::WA_StyledBackground);
  pillView->setStyleSheet(QStringLiteral("QWidget#updatePill { background: palette(base); border: 1px solid palette(mid);"
                                         " border-radius: 20px; }"));
  auto *row = new QHBoxLayout(pillView);
  row->setContentsMargins(14, 4, 6, 4);
  auto *offer = new QLabel(pillView);
  kit::Icons::showThemed(offer, QStringLiteral("download"), &kit::ColorScheme::primary, 20);
  row->addWidget(offer);
  row->addWidget(new QLabel(QStringLiteral("A new Talvik is ready"), pillView));
  update = new QPushButton(QStringLiteral("Update"), pillView);
  row->addWidget(update);
  later = new QToolButton(pillView);
  kit::Icons::showThemed(later, {QStringLiteral("close"), &kit::ColorScheme::onSurfaceVariant, 18});
  later->setToolTip(QStringLiteral("Later"));
  // The button shows only an icon, so assistive tools need a name in words.
  later->setAccessibleName(QStringLiteral("Later"));
  later->setAutoRaise(true);
  row->addWidget(later);
  connect(update, &QPushButton::clicked, this, [] { run(AppUpdateService::open(), "AppUpdateService.open"); });
  connect(later, &QToolButton::clicked, this, [] { run(AppUpdateService::dismiss(), "AppUpdateService.dismiss"); });

  connect(&AppUpdateService::state(), &kit::ChangeNotifier::changed, this, &AppUpdateBar::follow);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    // Called without force, so frequent switching between windows stays within the service's
    // recheck interval.
    if (s == Qt::ApplicationActive) run(AppUpdateService::check(), "AppUpdateService.check");
  });
  // The signal reports only later changes; this call picks up a state published before the bar
  // existed.
  follow();
}

// Sets both views on every change, so the cover and the pill are not up together. Without a state
// both are hidden.
void AppUpdateBar::follow() {
  const auto &s = AppUpdateService::state().value();
  coverView->setVisible(s && s->kind == AppUpdateKind::required);
  pillView->setVisible(s && s->kind == AppUpdateKind::available);
  if (s) message->setText(s->message.isEmpty() ? notSupported : s->message);
  relayout();
}

void AppUpdateBar::relayout() {
  const auto &s = AppUpdateService::state().value();
  if (!s) {
    hide();
    return;
  }
  const QRect all = area();
  if (s->kind == AppUpdateKind::required) {
    setGeometry(all);
    // rect() follows from the layer's own geometry, so that has to be set first.
    coverView->setGeometry(rect());
  } else {
    const QSize hint = pillView->sizeHint();
    // Leaves 8 pixels free on each side: an area 300 wide allows a pill of at most 284. An area
    // narrower than 16 gives a width of 0 instead of a negative one.
    const int w = std::min(hint.width(), std::max(0, all.width() - 16));
    // The layer shrinks to the pill's size, which leaves the rest of the window uncovered. In an
    // area 1000 wide, a pill of 300 starts 350 from the left edge.
    setGeometry(all.x() + (all.width() - w) / 2, all.y() + 8, w, hint.height());
    pillView->setGeometry(rect());
  }
  show();
}
