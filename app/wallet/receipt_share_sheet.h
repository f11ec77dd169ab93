#pragma once
// The one sheet of receipt actions: send the PDF with a summary line into a chat, print it on A4 or
// on an 80 mm slip, or save or share the PDF.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <limits>

#include "kit/task.h"

class QPushButton;

// A page to lay a receipt out on, in points. A slip roll has no height: its layout grows with it.
struct ReceiptPageFormat {
  double widthPt = 0;
  double heightPt = std::numeric_limits<double>::infinity();
  double marginPt = 0;
  bool unbounded() const { return !(heightPt < std::numeric_limits<double>::infinity()); }

  static ReceiptPageFormat a4() { return {595.28, 841.89, 56.69}; }
  static ReceiptPageFormat posRoll() { return {226.77, std::numeric_limits<double>::infinity(), 14.17}; }
};

using ReceiptPdfBuilder = std::function<kit::Task<QByteArray>(ReceiptPageFormat)>;

class ReceiptShareSheet : public QWidget {
  Q_OBJECT
 public:
  ReceiptShareSheet(ReceiptPdfBuilder builder, QString fileName, QString summary, QWidget *parent = nullptr);

  // Opens the sheet over `context`'s navigator; completes when it closes.
  static kit::Task<void> show(QWidget *context, ReceiptPdfBuilder builder, QString fileName, QString summary);

  // Hands a finished PDF to the system's print service under the job name; completes when the service
  // took the job. The default sends it to the desktop's print queue; tests put their own here.
  using PrintService = std::function<kit::Task<void>(QString jobName, ReceiptPageFormat format, QByteArray pdf)>;
  static PrintService &printService();

  // The key of the action now running ("send", "print", "share"), empty while idle.
  QString runningKey() const { return running; }
  // The four tiles, in order: send, print A4, print slip, share.
  QList<QPushButton *> tiles() const { return tileButtons; }

 private:
  kit::Task<void> pickChat();
  kit::Task<void> print(ReceiptPageFormat format);
  kit::Task<void> share();
  // The frame of every action: one at a time, failures recorded and shown, the sheet usable after.
  kit::Task<void> run(QString key, std::function<kit::Task<void>()> action);
  void render();

  ReceiptPdfBuilder builder;
  QString fileName;
  QString summary;
  QString running;
  QList<QPushButton *> tileButtons;
  QStringList tileKeys;
};
