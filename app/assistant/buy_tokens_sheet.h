#pragma once
// The sheet that buys Kesu tokens from the wallet: preset amounts, a custom amount, the total priced as
// the server prices it, and the charge through the payment PIN gate. Closes with the tokens bought.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/assistant/ai_service.h"
#include "app/assistant/token_purchase.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace kit {
class Chip;
}

class BuyTokensSheet : public QWidget {
  Q_OBJECT
 public:
  BuyTokensSheet(qint64 tokenRateKobo, qint64 minimum, qint64 maximum, QWidget *parent = nullptr);

  qint64 tokens() const { return amount; }
  bool charging() const { return busy; }
  void setTokens(qint64 preset);  // a preset chip
  kit::Task<void> charge();

 private:
  void typed(const QString &text);
  void refresh();

  AiService service;
  qint64 rate;
  qint64 minimum;
  qint64 maximum;
  qint64 amount;
  bool busy = false;
  token_purchase::PurchaseKey key;
  QList<kit::Chip *> chips;
  QLineEdit *custom = nullptr;
  QLabel *total = nullptr;
  QPushButton *chargeButton = nullptr;
};

// Opens the sheet with the allowance's price and bounds; after a purchase tells the user "Added … tokens."
// and gives the number bought, none when the sheet was dismissed.
kit::Task<std::optional<qint64>> showBuyTokensSheet(QWidget *context, KesuUsage usage);
