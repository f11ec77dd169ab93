#pragma once
// A settings row: the icon on a tinted disc, a title, a subtitle and a trailing view (a chevron by
// default); the whole row is one button.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QString>

#include "kit/ui/icons.h"
#include "kit/ui/theme_color.h"

#include <functional>

class QLabel;

struct AppSettingsTileOptions {
  kit::ThemedIcon icon{};
  QString title{};
  QString subtitle{};
  std::function<void()> onTap{};
  QWidget *trailing = nullptr;  // taken over by the tile; a right chevron when none
  QColor accent{};              // the theme's primary when invalid
};

class AppSettingsTile : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AppSettingsTile(AppSettingsTileOptions options, QWidget *parent = nullptr);

  QString title() const;
  QString subtitle() const;
  QWidget *trailing() const { return trailingView; }
  QColor accent() const { return accentColor.of(kit::theme()); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *titleLabel;
  QLabel *subtitleLabel;
  QWidget *trailingView;
  kit::ThemeColor accentColor;
};
