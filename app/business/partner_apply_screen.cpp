#include "app/business/partner_apply_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

PartnerApplyScreen::PartnerApplyScreen(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), close(std::move(onClose)) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  auto *bar = new QHBoxLayout;
  auto *back = new QPushButton;
  kit::Icons::showThemed(back, {QStringLiteral("close"), &kit::ColorScheme::primary, 20});
  back->setToolTip(QStringLiteral("Back to Talvik"));
  back->setAccessibleName(QStringLiteral("Back to Talvik"));
  kit::setButtonVariant(back, kit::ButtonVariant::Text);
  connect(back, &QPushButton::clicked, this, [this] {
    if (close) close();
  });
  bar->addWidget(back);
  auto *title = new QLabel(QStringLiteral("Become a Talvik partner"));
  title->setFont(theme.font(theme.text.titleLarge));
  bar->addWidget(title, 1);
  column->addLayout(bar);
  column->addStretch(1);
}
