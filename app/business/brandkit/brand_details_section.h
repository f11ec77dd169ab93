#pragma once
// The brand in the business's details: its colour and its logo, which every letterhead, letter and
// card the server draws takes. Shown to the team; changed by the owner.

#include <QWidget>

#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;

class BrandDetailsSection : public QWidget {
  Q_OBJECT
 public:
  BrandDetailsSection(QString businessId, bool canEdit, QWidget *parent = nullptr);
  QLineEdit *colourField() const { return colour; }

  kit::Task<bool> saveColour();
  kit::Task<bool> chooseLogo();

 private:
  void showColour(const QString &text);

  QString businessId;
  bool seeded = false;
  QLineEdit *colour = nullptr;
  QLabel *swatch = nullptr;
  QPushButton *save = nullptr;
  QPushButton *logo = nullptr;
  kit::Subscription profileSub;
};
