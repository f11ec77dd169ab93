#pragma once
// The message action sheet: a blurred overlay over the conversation with a row of six quick reactions
// and a card of the actions this message offers this viewer. Every action closes the sheet first (Copy
// right after its clipboard write) and then calls the screen's callback.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/chat/message_model.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme_color.h"

class QVBoxLayout;

// What the screen hands the sheet. `onPin` only in group chats; the forward, selection and text
// selection rows only where the screen offers them.
struct MessageActionCallbacks {
  std::function<kit::Task<void>(const std::optional<QString> &emoji)> onReact;
  std::function<kit::Task<void>(bool starred)> onStar;
  std::function<void(const MessageModel &)> onReply;
  std::function<void(const MessageModel &)> onForward;
  std::function<void(const MessageModel &)> onEdit;
  std::function<void(const MessageModel &)> onRecall;
  std::function<void(const MessageModel &)> onPin;
  std::function<void(const MessageModel &)> onReport;
  std::function<void(const MessageModel &)> onToggleSelect;
  std::function<void(const MessageModel &)> onSelectText;
};

// One quick reaction of the pill: the emoji at 24 pixels, smaller while pressed, larger when it is the
// viewer's reaction.
class ReactionPillButton : public QAbstractButton {
  Q_OBJECT
 public:
  ReactionPillButton(QString emoji, bool selected, QWidget *parent = nullptr);
  const QString &emoji() const { return glyph; }
  bool isSelectedReaction() const { return chosen; }
  qreal scale() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString glyph;
  bool chosen;
};

// The six quick reactions, with a remove control while the viewer has one.
class ReactionPill : public QWidget {
  Q_OBJECT
 public:
  // "👍", "❤️", "😂", "😮", "😢", "🙏".
  static const QStringList &quickReactions();

  ReactionPill(std::optional<QString> current, std::function<void(const std::optional<QString> &)> onPick,
               QWidget *parent = nullptr);
  QList<ReactionPillButton *> buttons() const { return pills; }
  QAbstractButton *removeButton() const { return remove; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<ReactionPillButton *> pills;
  QAbstractButton *remove = nullptr;
};

class MessageActionSheet : public QWidget {
  Q_OBJECT
 public:
  // The rows the card lists for this message and viewer, in order.
  // Rows that need a callback (forward, select, select text, pin) show only when it is given.
  static QStringList actionLabels(const MessageModel &message, const QString &currentUid, bool viewerIsGroupAdmin,
                                  const MessageActionCallbacks &offered);

  // `backdrop`: the conversation as it looked (blurred here); `host`: where confirmations and failures
  // show once the sheet is gone.
  MessageActionSheet(MessageModel message, bool isMine, QString currentUid, bool viewerIsGroupAdmin,
                     MessageActionCallbacks callbacks, QImage backdrop = {}, QWidget *host = nullptr,
                     QWidget *parent = nullptr);

  const MessageModel &message() const { return msg; }
  QWidget *column() const { return card; }
  ReactionPill *reactionPill() const { return pill; }
  // The card's row buttons, labelled as actionLabels.
  QList<QAbstractButton *> actionButtons() const { return rows; }
  QAbstractButton *actionButton(const QString &label) const;

  // Closes the route that shows the sheet (or only signals `closed` outside a route).
  void closeSheet();

  // Shows the sheet over the conversation holding `context` and completes when it closes.
  static kit::Task<void> open(QWidget *context, MessageModel message, bool isMine, QString currentUid,
                              bool viewerIsGroupAdmin, MessageActionCallbacks callbacks);

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void addAction(QVBoxLayout *column, const QString &icon, const QString &label, kit::ThemeColor colour, bool destructive,
                 std::function<void()> run);
  void applyReaction(const std::optional<QString> &emoji);
  void applyStar(bool starred);
  void copyText();
  void placeCard();

  MessageModel msg;
  bool mine;
  QString uid;
  MessageActionCallbacks callbacks;
  QImage blurred;
  QPointer<QWidget> host;
  QWidget *card;
  ReactionPill *pill;
  QList<QAbstractButton *> rows;
  bool closing = false;
};

// The route of the sheet: it fills the navigator, its barrier is the sheet's own blurred layer, and it
// fades in over 240 ms.
class MessageActionRoute : public kit::PopupRoute {
  Q_OBJECT
 public:
  explicit MessageActionRoute(Builder builder);
  bool popsOnEscape() const override { return true; }

 protected:
  QRect contentGeometry(const QRect &layer, QWidget *content) const override;
  Entrance entrance() override;
};
