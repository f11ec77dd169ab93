#pragma once
// The inbox: all of the user's chats (the home tab and the "/chats" page), only the groups, or the chats
// looked at during a running call. One painted row per chat, newest activity first.

#include <QHash>
#include <QWidget>

#include <map>
#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/stream.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/row_lookup.h"

class ChatsPeopleSearch;
class QListView;
class QStackedWidget;
class HomeOverflowMenu;

// The rows of the inbox, keyed by the chat's path. The person of a one-to-one row (or the customer of a
// business group seen from the business) comes from the batched, live lookup of users/{uid}, asked for
// only when a row is painted.
class ChatListModel : public kit::ui::LiveListModel {
  Q_OBJECT
 public:
  enum Role {
    ChatIdRole = FirstRowRole,
    GroupRole,
    PreviewRole,      // the preview as the row shows it
    TimeRole,         // "HH:mm"
    UnreadRole,       // the count the row shows: group rows only
    LoadingRole,      // the other person's document has not arrived yet
    PreviewToneRole,  // "muted", "strong", "online", "busy"
    OnlineRole,
    VerifiedRole,
    RideRole,
    GroupImageRole,  // the group's picture address, empty when none
    CallRole,        // a group's running call: "video", "voice", or empty
  };

  ChatListModel(const ChatService &service, QObject *parent = nullptr);

  void setChats(const QList<ChatModel> &chats, const QString &uid);
  const ChatModel &chatAt(int row) const;
  // The other person of a one-to-one row, once known; none while loading or when there is none.
  std::optional<UserModel> personAt(int row) const;
  // The record the conversation screen is opened with for that row.
  UserModel recordAt(int row) const;
  QString titleAt(int row) const;

 protected:
  QVariant rowData(const kit::ui::ListRow &row, int role) const override;

 private:
  std::optional<UserModel> person(const QString &key) const;
  bool loading(const QString &key) const;
  QString title(const ChatModel &chat, const QString &lookupKey) const;

  mutable kit::ui::RowLookup people;
  void followGroupCalls(const QList<ChatModel> &list);

  QHash<QString, ChatModel> chats;
  QString me;
  // The running call of each plain group, followed while the group is listed.
  std::map<QString, kit::Subscription> callFeeds;
  QHash<QString, bool> runningCalls;  // chat id → video
};

class ChatListScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit ChatListScreen(Form form = Form::page, bool groupsOnly = false, bool duringCall = false,
                          QWidget *parent = nullptr);
  ~ChatListScreen() override;

  bool groupsOnly() const { return groups; }
  bool duringCall() const { return fromCall; }
  Form form() const { return shownAs; }

  QListView *chatList() const { return list; }
  ChatListModel *chatModel() const { return model; }
  ChatsPeopleSearch *inlineSearch() const { return search; }
  HomeOverflowMenu *overflowMenu() const { return menu; }
  // "loading", "error", "list" or "empty": what the list area shows.
  QString areaState() const;

  // The full conversation search page.
  void showSearch();
  // The start chat screen, when this build has one.
  void openStartChat(bool duringCall);

  // The record a group is opened with: its id as uid, the member line as e-mail, its title as name.
  static UserModel groupRecord(const QString &chatId, const QString &title, int memberCount);
  // The copy of the other person of a one-to-one chat the conversation is opened with.
  static UserModel partnerRecord(const QString &uid, const std::optional<UserModel> &person);
  // Pushes the conversation on the navigator that shows `context`.
  static void openConversation(QWidget *context, const QString &chatId, const UserModel &other, bool isGroup,
                               bool duringCall, std::optional<QString> jumpToMessageId = std::nullopt);
  // "HH:mm" today, "Yesterday" for the day before, else "MMM d".
  static QString lastSeenLabel(const QDateTime &time);

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showChats(const QList<ChatModel> &chats);
  void showError(std::exception_ptr error);
  void openRow(int row);

  Form shownAs;
  bool groups;
  bool fromCall;
  ChatService chatService;
  QStackedWidget *area = nullptr;
  QWidget *errorPage = nullptr;
  QListView *list = nullptr;
  ChatListModel *model = nullptr;
  ChatsPeopleSearch *search = nullptr;
  HomeOverflowMenu *menu = nullptr;
  kit::Subscription chatsSubscription;
};
