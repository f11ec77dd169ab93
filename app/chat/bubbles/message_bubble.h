#pragma once
// One message of the conversation as the message list paints it: the bubble on the sender's side with
// the group sender line, the quoted reply, the content of the message's kind, the meta row (forwarded,
// edited, time, ticks, pending note) and the marks around it (reactions, the viewer's star, the
// selection check). The list has no widget per row: MessageBubble measures a row for a width (cached
// by message id and width), paints it with a QPainter and says what a click at a point lands on.

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "app/chat/message_numbers.h"

class QPainter;
struct BubbleLayout;
class BubbleTranslations;
class LocationCardTicker;

// The four colours of a bubble, by side and theme.
struct ChatBubbleColors {
  QColor bubble;
  QColor text;
  QColor meta;    // time, ticks, marks
  QColor accent;  // the group sender's name

  bool operator==(const ChatBubbleColors &) const = default;

  static ChatBubbleColors of(bool dark, bool mine);
  static ChatBubbleColors of(bool mine);  // in the theme in force
};

// Colours that carry a meaning.
namespace ChatColors {
inline const QColor readTick{0xFF00A6D6};
inline const QColor paid{0xFF1F9D55};
inline const QColor failed{0xFFDC2626};
inline const QColor transfer{0xFFF59E0B};
inline const QColor replyMarker{0xFF006D9C};
}  // namespace ChatColors

// The bubble's outline: radius 18, the tail corner 5 (bottom right for mine, bottom left for theirs).
QPainterPath chatBubblePath(const QRectF &rect, bool mine, bool tail);
// The bubble's frame in its side's colour: a slight shading, a faint shadow, in dark themes a faint
// light border.
void paintChatBubbleDecoration(QPainter &painter, const QRectF &rect, bool mine, bool tail, bool dark);

// "Photo", "Video", "Voice note", "Document", "Payment", "Poll", "Receipt", "Location"; "Message" for
// text or no type.
QString messageTypeLabel(std::optional<MessageType> type);
// The spoken description of a message: "They said: hi at 14:03, edited, 2 reactions."
QString messageSemanticLabel(const MessageModel &message, bool mine);
// The group sender line: "Name · Staff", "Name", "Member abcdef", the short id, or "Group member".
// `knownName` stands in for a message that carries no display name: the member's name as the group knows it.
QString groupSenderName(const MessageModel &message, const QString &knownName = QString());

enum class BubbleKind { deleted, payment, poll, media, audio, location, receipt, document, text };
// The content a message is drawn with; recalled messages are always drawn as deleted.
BubbleKind bubbleKindOf(const MessageModel &message);

// What the list gives each row besides the message.
struct MessageBubbleOptions {
  bool mine = false;  // the viewer sent it
  bool isGroup = false;
  QString currentUid;
  bool startsRun = true;  // no older neighbour of the same run: wider gap, maybe the sender line
  bool endsRun = true;    // no newer neighbour of the same run: the tail
  bool selected = false;
  bool pressed = false;   // a long press is held on it: drawn at 0.97
  bool expanded = false;  // a folded text was opened with "Read more"
  bool paying = false;    // the viewer's payment of this request (or a document card's action) is running
  bool businessSide = false;  // sent with this business chat's business identity, and the viewer is not its customer
  int windowWidth = 0;    // bubble widths follow the window; 0: the row's width
  QString senderName;     // the sender's name from the group's members, for a message without one
};

// What a click on a row lands on.
struct MessageBubbleHit {
  enum class Kind {
    none,       // outside the bubble (or on a recalled one): nothing happens
    bubble,     // the bubble: the action sheet, or the selection toggle while selecting
    link,       // `url`: openMessageUrl
    number,     // `number`: showMessageNumberActions
    readMore,   // toggles the folded text ("Read more" / "Show less")
    time,       // the full date and time of `time`
    payButton,  // the pay button of a payment request the viewer received
    pollOption, // an answer of a poll: `url` holds the answer's text
    // Controls of the cards inside a bubble.
    documentOpen,     // the document tile or its "Open"
    documentSave,     // "Save"
    receiptToken,     // the token box: `url` holds the token
    receiptPdf,       // "Open PDF"
    sharedPost,       // the shared post or flow card
    productOpen,      // a shared product's card: its business's page
    productBuy,       // the product card's "Buy now"
    paymentCode,      // "Pay" on a payment code pasted as a message
    documentAction,   // a business document card's button: `url` names the action
    translate,        // the translation line's link
    translationHide,  // "Hide" under a shown translation
    // Media content.
    mediaOpen,      // a picture, or a video's "Open full screen": the media viewer at this message
    mediaRetry,     // a picture that failed: download it afresh
    mediaDownload,  // "Download photo" / "Download video"
    videoPlay,      // a video's tap target: load it and play it in place
    location,       // the location card: the location view
    locationStop,   // "Stop sharing" on the sender's own live location
  };
  Kind kind = Kind::none;
  QString url;
  MessageNumber number;
  QDateTime time;
};

struct MessageBubbleParts {
  BubbleKind kind = BubbleKind::text;
  QRect bubble;
  QRect summary;  // the reaction summary
  QRect star;     // the viewer's own star
  QRect check;    // the selection check
  QRect payButton;
  QRect media;  // the picture or video area, the voice-note player, the location card
  bool tail = false;
  QString senderLine;  // the group sender line
  QString replyTitle;  // "You", "Reply", "Your status", "Status"
  QString replyText;
  QStringList lines;    // the kind's own lines (titles, badges, captions, options) in order
  QString text;         // the text as shown (folded or whole), or a poll's question
  QRect question;       // where a poll's question is written
  bool folded = false;  // a "Read more" / "Show less" line is shown
  QString meta;         // "Forwarded  edited" marks
  QString time;
  QString tick;  // "schedule", "done", "done_all"; empty on others' messages
  bool readTick = false;
  QString pendingNote;
  QString payLabel;
  // A poll's answers as shown ("A 67%", "✓ " before the viewer's own vote) and where each is.
  QStringList pollLabels;
  QList<QRect> pollTiles;
  QStringList cardTexts;  // what the cards say, in order
  QList<std::pair<MessageBubbleHit::Kind, QRect>> cardTaps;
};

class MessageBubble : public QObject {
  Q_OBJECT
 public:
  explicit MessageBubble(QObject *parent = nullptr);
  ~MessageBubble() override;

  static int bubbleMaxWidth(int windowWidth);          // min(75 %, 520)
  static int mediaBubbleMaxWidth(int windowWidth);     // min(72 %, 400)
  static int receiptBubbleWidth(int windowWidth);      // min(86 %, 420)
  static int businessBubbleMaxWidth(int windowWidth);  // min(88 %, 560)
  // The text under a pending own message: "Sending…", after ten seconds "Waiting for connection".
  static QString pendingNoteText(const MessageModel &message, const QDateTime &now);
  // A recalled message has no action sheet, no reactions and no gestures.
  static bool opensActions(const MessageModel &message) { return !message.deletedAt.has_value(); }
  static QString accessibleHint() { return QStringLiteral("Long press for message actions"); }

  // The row's size at `width`, cached by message id, width and what the row shows.
  QSize sizeHint(const MessageModel &message, const MessageBubbleOptions &options, int width) const;
  void paint(QPainter &painter, const QRect &row, const MessageModel &message,
             const MessageBubbleOptions &options) const;
  MessageBubbleHit hitTest(const QRect &row, const QPoint &point, const MessageModel &message,
                           const MessageBubbleOptions &options) const;
  // Where the parts of a row sit and what they say, for hosts (placing the sheet, accessibility) and
  // tests; rectangles are empty for parts the row does not show.
  MessageBubbleParts parts(const QRect &row, const MessageModel &message, const MessageBubbleOptions &options) const;

  // After a theme or font change.
  void clearCaches();
  // How many rows were laid out with their text shaped (a cheap measure serves most rows).
  int shapedLayouts() const { return shaped; }
  // The translation lines under the rows.
  BubbleTranslations *translations() const { return lines; }

 signals:
  // Something a painted row shows arrived (a sender's verified mark): repaint the list.
  void repaintNeeded();
  // A row's look changed without its message changing: measure it again; an empty id: every row.
  void rowChanged(const QString &messageId);
  // A row shows something moving (a live location's pulse): paint it again.
  void rowRepaintNeeded(const QString &messageId);

 private:
  std::shared_ptr<const BubbleLayout> layoutFor(const MessageModel &message, const MessageBubbleOptions &options,
                                                int width, bool forPaint) const;
  std::shared_ptr<const BubbleLayout> paintLayout(const MessageModel &message, const MessageBubbleOptions &options,
                                                  int width) const;
  bool senderVerified(const QString &uid) const;
  size_t cardsFingerprint(const MessageModel &message) const;  // what the cards of a row show

  mutable QHash<QString, std::pair<size_t, QSize>> sizes;  // message id -> (what it was measured for, size)
  mutable QHash<QString, std::pair<size_t, std::shared_ptr<const BubbleLayout>>> painted;
  mutable QStringList paintedOrder;
  mutable QSet<QString> verifying;
  mutable int shaped = 0;
  BubbleTranslations *lines = nullptr;
  LocationCardTicker *ticker = nullptr;
};
