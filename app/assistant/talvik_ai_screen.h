#pragma once
// The assistant's chat screen.

#include <QWidget>

class TalvikAiScreen : public QWidget {
  Q_OBJECT
 public:
  // `mustBuyTokens`: open the token purchase once the user's usage has loaded.
  explicit TalvikAiScreen(bool mustBuyTokens = false, QWidget *parent = nullptr);
  bool mustBuyTokens() const { return buyTokens; }

 private:
  bool buyTokens;
};
