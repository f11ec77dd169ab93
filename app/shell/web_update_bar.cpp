/*
 * Lays out an icon, a text and a Reload button in one rounded strip, and lets relayout both place
 * it and decide whether it is visible. The constructor ties relayout to the update flag's change
 * signal and then calls it once, so a flag already set before the bar existed is honoured too.
 */
#include "app/shell/web_update_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/shell/app_update_service.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

WebUpdateBar::WebUpdateBar(QWidget *parent) : WindowLayer(parent) {
  setObjectName(QStringLiteral("webUpdateBar"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#webUpdateBar { background: palette(base); border: 1px solid palette(mid);"
                               " border-radius: 20px; }"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 4, 6, 4);
  auto *icon = new QLabel(this);
  kit::Icons::showThemed(icon, QStringLiteral("refresh"), &kit::ColorScheme::primary, 20);
  row->addWidget(icon);
  row->addWidget(new QLabel(QStringLiteral("Talvik was updated"), this));
  reload = new QPushButton(QStringLiteral("Reload"), this);
  row->addWidget(reload);
  connect(reload, &QPushButton::clicked, this, [] { WebUpdateCheck::reload(); });
  connect(&WebUpdateCheck::updateAvailable(), &kit::ChangeNotifier::changed, this, &WebUpdateBar::relayout);
  relayout();
}

void WebUpdateBar::relayout() {
  if (!WebUpdateCheck::updateAvailable().value()) {
    hide();
    return;
  }
  const QRect all = area();
  const QSize hint = sizeHint();
  // Leaves 8 pixels free on each side: an area 300 wide caps the bar at 284, centred at 8.
  const int w = std::min(hint.width(), std::max(0, all.width() - 16));
  setGeometry(all.x() + (all.width() - w) / 2, all.y() + 8, w, hint.height());
  show();
}
