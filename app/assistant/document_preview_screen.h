#pragma once
// A PDF held in memory, page under page on A4, with "Share" and, when there is text behind it,
// "Copy text".

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class DocumentPreviewScreen : public QWidget {
  Q_OBJECT
 public:
  DocumentPreviewScreen(QByteArray bytes, QString filename, std::optional<QString> copyText = std::nullopt,
                        QWidget *parent = nullptr);

  static QString failedText() { return QStringLiteral("The preview could not be drawn on this device."); }
  static QString failedHint() { return QStringLiteral("The document itself is fine - use Share above to open or send it."); }
  // Said under the last page drawn when the document has more pages than the preview draws.
  static QString cutText(int shown, int total);

  QToolButton *copyButton() const { return copy; }  // null without text to copy
  QToolButton *shareButton() const { return share; }
  int pageCount() const { return int(pages.size()); }
  bool drawing() const { return !drawn; }
  bool failed() const { return drawn && pages.isEmpty(); }

 private:
  void draw();
  void copyText();
  void shareDocument();

  QByteArray pdf;
  QString name;
  QString text;
  QToolButton *copy = nullptr;
  QToolButton *share;
  QVBoxLayout *column;
  QWidget *spinner;
  QList<QLabel *> pages;
  QScrollArea *scroll;
  bool drawn = false;
};
