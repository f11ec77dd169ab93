#pragma once
// The notice above the bank transfer details while the signed-in user has no real e-mail address: the
// bank partner issues no account number without one. Follows users/{uid}.email live and hides itself
// once a usable address is there.

#include <QWidget>

class LiveUserDocument;

class EmailRequiredForTransfers : public QWidget {
  Q_OBJECT
 public:
  explicit EmailRequiredForTransfers(QWidget *parent = nullptr);

  // Not empty and not a placeholder address of a phone-number account.
  static bool isUsable(const QString &email);
  bool isShowingNotice() const { return showing; }

 private:
  void render();

  LiveUserDocument *user;
  QWidget *box;
  bool showing = false;
};
