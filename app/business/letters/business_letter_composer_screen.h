#pragma once
// A letter or proposal written for a customer from a chat: the server sets it on the business's
// letterhead as a PDF and creates the document; the screen closes with the new document's card, which
// the chat then sends.

#include <QWidget>

#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace kit {
class ProgressRing;
}

class BusinessLetterComposerScreen : public QWidget {
  Q_OBJECT
 public:
  // `kind`: "letter" or "proposal".
  BusinessLetterComposerScreen(QString businessId, QString businessName, QString kind, QWidget *parent = nullptr);

  QString label() const { return kind == QLatin1String("proposal") ? QStringLiteral("Proposal") : QStringLiteral("Letter"); }
  bool isBusy() const { return busy; }
  QPushButton *makeButton() const { return make; }

 private:
  kit::Task<void> makeAndSend();
  void showBusy();

  QString businessId;
  QString businessName;
  QString kind;
  bool busy = false;
  QLineEdit *title = nullptr;
  QPlainTextEdit *text = nullptr;
  QLineEdit *signer = nullptr;
  QLineEdit *signerTitle = nullptr;
  QPushButton *make = nullptr;
  kit::ProgressRing *ring = nullptr;
};
