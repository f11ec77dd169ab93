/*
 * Lays out an icon, a title and a line of advice in a centred column, taking colours and fonts
 * from the theme once, while the constructor runs.
 */
#include "app/shell/error_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/common/talvik_icons.h"
#include "kit/ui/theme.h"

ErrorApp::ErrorApp(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ErrorApp"));
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(12);
  // The labels start without a parent; adding them to the layout of this widget makes it their
  // owner.
  auto *icon = new QLabel;
  icon->setPixmap(TalvikIcons::icon(QStringLiteral("info"), theme.colors.error, true, 64).pixmap(64, 64));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto *title = new QLabel(QStringLiteral("Talvik could not start"));
  title->setObjectName(QStringLiteral("errorTitle"));
  title->setFont(theme.font(theme.text.titleLarge));
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto *line = new QLabel(QStringLiteral("Check your connection and reopen the app."));
  line->setAlignment(Qt::AlignCenter);
  line->setWordWrap(true);
  column->addWidget(line);
}
