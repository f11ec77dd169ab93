#pragma once
// A file the assistant made (a letter, a letterhead, a business card, an ID card, any PDF, or a
// picture): a card that opens it, sends it into a chat and shares it. The file is downloaded on the
// first action and kept for the next ones.

#include <QByteArray>
#include <QFrame>
#include <QHash>

#include <functional>
#include <optional>

#include "app/assistant/kesu_document.h"
#include "kit/task.h"

class BusyButton;
class QPushButton;

// Shows the finished PDF: the platform's viewer when it has one (this desktop has none), else the
// in-app preview, until it is closed.
kit::Task<void> openFinishedPdf(QWidget *context, QByteArray bytes, QString filename);
// Asks which chat ("Send to") and sends the PDF there as a document, then offers "Open".
kit::Task<void> sendPdfToChat(QWidget *context, QByteArray bytes, QString filename);

class KesuDocumentCard : public QFrame {
  Q_OBJECT
 public:
  explicit KesuDocumentCard(const KesuDocument &document, QWidget *parent = nullptr);

  // The picture's content type from its file name: jpeg, webp, heic, heif, else png.
  static QString imageMime(const QString &filename);
  // The kind's icon: letter, letterhead, business card, ID card (exact case), else a PDF.
  static QString kindIcon(const QString &kind);
  bool isImage() const { return document.kind == QLatin1String("image"); }

  // The action running now ("open", "send" or "share"), if any.
  std::optional<QString> busyAction() const { return busy; }
  BusyButton *button(const QString &id) const { return buttons.value(id); }
  QPushButton *openPictureButton() const { return openPicture; }
  bool hasBytes() const { return bytes.has_value(); }

  // Runs one of the card's actions with the downloaded file; a second one while it runs is dropped.
  kit::Task<void> run(QString id, std::function<kit::Task<void>(QByteArray)> action);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<QByteArray> load();
  void addAction(QWidget *row, const QString &id, const QString &icon, const QString &label,
                 std::function<kit::Task<void>(QByteArray)> action);
  void refresh();
  void showPicture();
  kit::Task<void> sendPicture(QByteArray picture);

  KesuDocument document;
  std::optional<QByteArray> bytes;
  std::optional<QString> busy;
  QHash<QString, BusyButton *> buttons;
  QHash<QString, QString> icons;
  QPushButton *openPicture = nullptr;
};
