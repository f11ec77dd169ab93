#pragma once
// Six one-digit boxes for a one-time or reset code, and the resend cooldown that goes with them.

#include <QList>
#include <QWidget>

#include "kit/clock.h"

class QLineEdit;

class CodeBoxes : public QWidget {
  Q_OBJECT
 public:
  static constexpr int length = 6;
  explicit CodeBoxes(QWidget *parent = nullptr);

  // The six boxes' texts joined in order.
  QString code() const;
  bool complete() const { return code().size() == length; }
  void clear();
  void focusFirst();
  QLineEdit *box(int index) const { return boxes.value(index); }

 signals:
  void codeChanged();
  // A digit went into the last box; the focus has left it.
  void lastDigitEntered();

 private:
  void digitChanged(int index, const QString &text);
  QList<QLineEdit *> boxes;
};

// "email" reads "email", "whatsapp" "WhatsApp", anything else "text message".
QString codeChannelLabel(const QString &channel);

// Seconds before another code may be asked for, counted down once a second.
class ResendCooldown : public QObject {
  Q_OBJECT
 public:
  static constexpr int sendCooldownSeconds = 60;
  explicit ResendCooldown(QObject *parent = nullptr);

  int seconds() const { return left; }
  bool running() const { return left > 0; }
  // Sets the seconds left and starts counting (a running count restarts).
  void start(int seconds);

 signals:
  void changed();

 private:
  void tick();
  kit::Timer timer;
  int left = 0;
};
