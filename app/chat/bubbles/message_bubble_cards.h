#pragma once
// The cards a painted bubble holds beside its text: the document tile, the receipt card, a verified
// business's letterhead and signature, the shared post or flow card and the translation line. Each is
// laid out once into a short list of drawing items and tap areas in its own coordinates, so the list
// paints it as cheaply as a line of text.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/chat/message_model.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/translation_line.h"
#include "kit/task.h"

class QPainter;

struct BubbleCardItem {
  enum class Kind { box, text, icon, image, hairline, ring, map, spinner };
  Kind kind = Kind::text;
  QRectF rect;
  QColor colour;  // the text, icon or fill colour
  QColor border;  // boxes: invalid for none
  qreal radius = 0;
  QString text;  // a text, an icon's name
  QFont font;
  int lines = 1;  // lines before the text is cut with an ellipsis
  bool rightToLeft = false;
  bool stretch = false;  // reaches the card's right edge once the card's width is known
  bool circle = false;   // an image clipped to a circle
  QImage image;          // an inline picture
  QString imageUrl;      // a picture from an address, drawn once it has arrived
  int seed = 0;          // a painted map: the same picture for the same seed
  bool pulse = false;    // a painted map: the live share's pulse over it
};

struct BubbleCardTap {
  QRectF rect;
  MessageBubbleHit::Kind kind = MessageBubbleHit::Kind::none;
  QString value;  // a token to copy
  bool stretch = false;
};

struct BubbleCard {
  enum class Kind {
    document, receipt, letterHeader, signature, share, translation, location, linkPreview, product, businessDocument,
    paymentCode
  };
  Kind kind = Kind::document;
  QRectF rect;  // in row coordinates once placed; its size is the natural one until then
  bool fullWidth = false;
  QList<BubbleCardItem> items;
  QList<BubbleCardTap> taps;
  QStringList texts;  // what it says, in reading order
};

namespace BubbleCards {

// The text after the last "."; "" without one or when it ends the name.
QString fileExtension(const QString &name);
// "picture_as_pdf", "article", "slideshow", "table_chart" or "description", by the extension.
QString documentIcon(const QString &name);
// "512 B", "1.5 KB", "10 KB", "5.0 MB"; "" for no size or less than a byte.
QString formatDocumentSize(std::optional<qint64> bytes);
// "PDF · 1.5 KB", either part left out when empty.
QString documentMetaLine(const MessageModel &message);
// The name a document is opened and saved under: its text, or "document" when blank.
QString documentFileName(const MessageModel &message);

struct ReceiptRow {
  QString label;  // empty: a free-text row
  QString value;
};
struct ReceiptContent {
  QString title;
  QList<ReceiptRow> rows;
  QString token;
};
ReceiptContent readReceipt(const MessageModel &message);
// "Talvik receipt R-1.pdf"
QString receiptPdfName(const MessageModel &message);
bool receiptHasPdf(const MessageModel &message);

// "Staff · role", or "Business message".
QString letterSubtitle(const MessageModel &message);
QStringList signatureLines(const MessageModel &message);

BubbleCard documentTile(const MessageModel &message, bool mine, const ChatBubbleColors &side, qreal maxWidth);
// The server's preview of a link in a text: usable with an address and a title or a description.
bool usableLinkPreview(const std::optional<kit::Map> &preview);
// The preview, 272 pixels wide at most: the picture, the site, the title (the host when none) and the
// description; a tap opens the link as a link in the text does.
BubbleCard linkPreviewCard(const kit::Map &preview, qreal maxWidth);
BubbleCard receiptCard(const MessageModel &message, bool mine, const ChatBubbleColors &side, qreal width);
BubbleCard letterHeader(const MessageModel &message, bool mine, qreal maxWidth);
BubbleCard signature(const MessageModel &message, bool mine, qreal maxWidth);
BubbleCard shareCard(const kit::Map &shareRef, qreal maxWidth);
// A shared product, 300 pixels wide at most: its photo (1.6 : 1), name, business and price, and
// "Buy now" when it can be bought; a tap elsewhere opens the business.
BubbleCard productCard(const kit::Map &productRef, qreal maxWidth);
// A business document (`documentRef`), 300 pixels wide at most: its kind, number and status, title,
// customer, total and note, and the buttons of the viewer's side (a spinner in their place while one
// of them runs); each button is a documentAction tap naming its action.
BubbleCard businessDocumentCard(const kit::Map &documentRef, bool merchantView, bool busy, qreal maxWidth);

// A message whose whole text is a Talvik payment code (a wallet's, a business's or an invoice's QR text):
// what kind of payment it is, and its amount when it carries one; none for any other text.
struct PaymentCodeContent {
  QString title;   // "Invoice payment code", "Business payment code", "Wallet payment code"
  QString amount;  // "₦25.00", or empty
};
std::optional<PaymentCodeContent> readPaymentCode(const QString &text);
// The code as a card, 280 pixels wide at most: its kind, its amount and "Pay", which says who is paid
// (as the server names them) before anything is charged.
BubbleCard paymentCodeCard(const PaymentCodeContent &code, qreal maxWidth);

// `arrived`: called when a picture the card shows from an address has come.
void paint(QPainter &painter, const BubbleCard &card, const std::function<void()> &arrived = {});
// What a point in row coordinates lands on inside the card; none when on no control of it.
MessageBubbleHit hitTest(const BubbleCard &card, const QPointF &at);

}  // namespace BubbleCards

// The translation lines of one message list: their states by message id, the requests they make and
// the automatic translation of lines being shown.
class BubbleTranslations : public QObject {
  Q_OBJECT
 public:
  using State = TranslationLine::State;
  struct Line {
    State state = State::idle;
    QString text;        // the text the line stands under
    QString translated;  // the last translation
    QString source;      // the text `translated` belongs to
  };

  explicit BubbleTranslations(QObject *parent = nullptr);

  // Where a message's text is offered a translation to; none: no line.
  static std::optional<TranslateTo> targetFor(const QString &text);
  // The line under the message's current text: a text other than before starts over at idle.
  Line line(const QString &messageId, const QString &text) const;
  // The link: shows a hidden translation of the same text again, else asks for one.
  void tap(const QString &messageId, const QString &text);
  void hide(const QString &messageId);
  // A line is being shown: with automatic translation on, an idle one translates itself once.
  void shown(const QString &messageId, const QString &text) const;

  BubbleCard card(const QString &messageId, const QString &text, TranslateTo to, const ChatBubbleColors &side,
                  qreal maxWidth) const;

 signals:
  // The line of a message changed; an empty id: every line may have (a setting changed).
  void changed(const QString &messageId);

 private:
  kit::Task<void> load(QString messageId, QString text, TranslateTo to);

  mutable QHash<QString, Line> lines;
  mutable QSet<QString> scheduled;
};
