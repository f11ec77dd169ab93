#pragma once
// Forwarding: the sheet in which the user picks where a message goes (their chats, people found by a
// search, several at once, a review of how many will see it) and the small views it draws them with.
// It closes with the chat ids to forward into, making a private chat with a chosen person first.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

class ForwardEase;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class UserAvatar;

// One chosen destination: a chat (keyed by its id) or a person ("user:" + uid) without a chat yet.
struct ForwardTarget {
  QString key;
  std::optional<QString> chatId;
  std::optional<QString> uid;
  QString label;
  bool isGroup = false;
  int memberCount = 2;

  static ForwardTarget chat(const QString &chatId, bool isGroup, int memberCount, const QString &label,
                            std::optional<QString> otherUid);
  static ForwardTarget person(const UserModel &user);
};

// The check at the end of a row: a primary disc with a white check that pops in when the row is
// chosen and shrinks away when it is not.
class ForwardCheck : public QWidget {
  Q_OBJECT
 public:
  explicit ForwardCheck(bool selected, QWidget *parent = nullptr);
  bool isSelected() const { return chosen; }
  void setSelected(bool selected);
  qreal scale() const;  // 1 when shown, 0.001 when gone, above 1 while it overshoots

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  bool chosen;
  ForwardEase *size;
};

// One selectable line: a leading view in a 44 by 44 box, the title with an optional mark, a subtitle
// and the check at the end; the whole row is the tap target.
class ForwardRow : public QWidget {
  Q_OBJECT
 public:
  ForwardRow(QWidget *leading, QString title, QWidget *verifiedMark, std::optional<QString> subtitle, bool selected,
             std::function<void()> onTap, QWidget *parent = nullptr);
  QString title() const { return titleText; }
  QString subtitle() const { return subtitleText.value_or(QString()); }
  bool isSelected() const { return chosen; }
  // Moves the tint and the check to the new state, over a short animation.
  void setSelected(bool selected);
  qreal tintOpacity() const;  // of the primary colour behind the row: 0.08 when chosen
  ForwardCheck *checkMark() const { return check; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QString titleText;
  std::optional<QString> subtitleText;
  bool chosen;
  std::function<void()> tap;
  ForwardEase *tint;
  ForwardCheck *check;
};

// A chat line: the group's picture or the person's avatar (live), the title or "Group"/"Chat", and
// "<n> members" under a group.
class ForwardChatTile : public ForwardRow {
  Q_OBJECT
 public:
  ForwardChatTile(const ChatModel &chat, const QString &title, const QString &otherUid, const ChatService &chatService,
                  bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
  static QString titleOf(const ChatModel &chat, const QString &title);
  bool showsPlaceholder() const;

 private:
  kit::Subscription user;
  UserAvatar *avatar = nullptr;
};

// A chosen target as a removable chip.
class ForwardTargetChip : public QWidget {
  Q_OBJECT
 public:
  ForwardTargetChip(const ForwardTarget &target, std::function<void()> onRemove, QWidget *parent = nullptr);
  QString label() const;
  QString shownLabel() const;  // the label as it fits, cut with an ellipsis
  QPushButton *removeButton() const { return remove; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *text;
  QPushButton *remove;
};

class ForwardMessageSheet : public QWidget {
  Q_OBJECT
 public:
  explicit ForwardMessageSheet(ChatService chatService, QWidget *parent = nullptr);
  ~ForwardMessageSheet() override;

  // Shows the sheet over `context`; none when it is dismissed.
  static kit::Task<std::optional<QStringList>> pick(QWidget *context);

  QLineEdit *searchField() const { return query; }
  const QList<ForwardTarget> &targets() const { return chosen; }
  bool reviewing() const { return inReview; }
  int reach() const;
  // What the body shows: section headings and row titles in order, or its one message.
  QStringList bodyLines() const;
  QString footerText() const;  // the footer button's label, or the review lines joined by "\n"
  bool reachWarns() const;     // the review's reach line is amber
  void toggle(const ForwardTarget &target);
  void toggleRow(const QString &title);  // taps the body row with that title
  kit::Task<void> confirm();
  QPushButton *backButton() const { return back; }
  QPushButton *forwardButton() const { return forwardAction; }

 private:
  kit::Task<void> load();
  void onQueryChanged();
  kit::Task<void> searchPeople(QString q);
  QString titleFor(const ChatModel &chat) const;
  QString otherUid(const ChatModel &chat) const;
  bool isSelected(const QString &key) const;
  void rebuild();
  void rebuildChoices();  // the chips and the footer

  ChatService chats;
  QString me;
  QLineEdit *query;
  QWidget *chipRow;
  QHBoxLayout *chipLayout;
  QWidget *body;
  QVBoxLayout *bodyLayout;
  QWidget *footer;
  QVBoxLayout *footerLayout;
  QPushButton *back = nullptr;
  QPushButton *forwardAction = nullptr;
  std::optional<QList<ChatModel>> loadedChats;
  bool loadFailed = false;
  QHash<QString, QString> names;
  QList<ForwardTarget> chosen;
  QList<UserModel> people;
  bool searching = false;
  bool sending = false;
  bool inReview = false;
  kit::Timer *debounce;
  QString pendingQuery;
  QList<std::pair<QString, ForwardRow *>> rows;  // (target key, row) of the body
  QString footerShown;
  bool warn = false;
};
