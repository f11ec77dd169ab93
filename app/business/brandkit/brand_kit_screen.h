#pragma once
// "Letterhead and cards": a business's printed identity, made by the server in one of three designs:
// the letterhead, letters set on it, a business card and staff ID cards. Follows the business's details
// document live for the saved design and the brand colour.

#include <QWidget>

#include "app/business/brandkit/brand_kit_service.h"
#include "kit/stream.h"
#include "kit/value.h"

class QTabBar;
class QStackedLayout;
class LetterheadTab;
class LetterTab;
class CardTab;
class IdCardTab;

class BrandKitScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BrandKitScreen(QString businessId, QWidget *parent = nullptr);
  ~BrandKitScreen() override;

  QTabBar *tabBar() const { return tabs; }
  LetterheadTab *letterheadTab() const { return letterhead; }
  LetterTab *letterTab() const { return letter; }
  CardTab *cardTab() const { return card; }
  IdCardTab *idCardTab() const { return idCard; }
  // The saved design as the tabs use it: `letterheadDesign` when it is a design key, else "tide".
  static QString savedDesignOf(const kit::Map &profile);

 private:
  void showProfile(const kit::Map &profile);

  QString businessId;
  BrandKitService service;
  kit::Subscription profileSub;
  QTabBar *tabs = nullptr;
  QStackedLayout *pages = nullptr;
  LetterheadTab *letterhead = nullptr;
  LetterTab *letter = nullptr;
  CardTab *card = nullptr;
  IdCardTab *idCard = nullptr;
};
