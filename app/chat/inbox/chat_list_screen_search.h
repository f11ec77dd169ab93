#pragma once
// The inbox's searches: the inline search under the header (people at once, then the people search,
// then the server's message hits) and the full conversation search page (Ctrl+F, Ctrl+K). Both open
// what the user picks: a person's chat, a conversation, or a message hit at its message.

#include <QAbstractListModel>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;
namespace kit {
class ProgressRing;
}

struct HighlightRun {
  QString text;
  bool highlighted = false;
};
// The text in runs, every occurrence of the trimmed query (in any case) highlighted.
QList<HighlightRun> highlightPhrase(const QString &text, const QString &query);

// Opens the hit's conversation at the hit's message; `busy` is told true while it works.
kit::Task<void> openChatMessageHit(QWidget *context, ChatService service, ChatMessageHit hit, bool duringCall,
                                   std::function<void(bool)> busy = {});

// "HH:mm" for a time today, else "d MMM".
QString messageHitTime(const QDateTime &time);

// The people rows of the inline search.
class SearchPeopleModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { UsernameRole = Qt::UserRole + 1, VerifiedRole, SubtitleRole };
  explicit SearchPeopleModel(bool subtitleWithContacts, QObject *parent = nullptr);
  void setPeople(const QList<UserModel> &people);
  const QList<UserModel> &people() const { return list; }
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  void setBusy(bool on);
  bool busy() const { return opening; }

 private:
  QList<UserModel> list;
  bool contacts;
  bool opening = false;
};

class MessageHitsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { SnippetRole = Qt::UserRole + 1, TimeRole, GroupRole };
  explicit MessageHitsModel(QObject *parent = nullptr);
  void setHits(const QList<ChatMessageHit> &hits, const QString &query);
  const QList<ChatMessageHit> &hits() const { return list; }
  const QString &query() const { return phrase; }
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

 private:
  QList<ChatMessageHit> list;
  QString phrase;
};

// The "MESSAGES" section: its header, a state line, the hits and the note of a cut answer.
class MessageHitsSection : public QWidget {
  Q_OBJECT
 public:
  MessageHitsSection(bool scrollable, std::function<void(const ChatMessageHit &)> open, QWidget *parent = nullptr);
  void show(const QString &query, const QList<ChatMessageHit> &hits, bool loading, bool truncated,
            const std::optional<QString> &error, bool busy);
  QString headerText() const;
  QString stateText() const;  // empty while hidden
  QString truncatedText() const;  // empty while hidden
  bool loadingShown() const;
  QListView *hitList() const { return list; }
  MessageHitsModel *hitModel() const { return model; }

 private:
  void fitHeight();
  bool scrolls;
  bool busyNow = false;
  std::function<void(const ChatMessageHit &)> openHit;
  QLabel *header;
  kit::ProgressRing *ring;
  QLabel *state;
  QListView *list;
  MessageHitsModel *model;
  QLabel *truncatedNote;
};

// The inline search under the inbox's header.
class ChatsPeopleSearch : public QWidget {
  Q_OBJECT
 public:
  ChatsPeopleSearch(ChatService service, bool duringCall, QWidget *parent = nullptr);
  ~ChatsPeopleSearch() override;

  QLineEdit *field() const { return input; }
  QListView *peopleList() const { return peopleView; }
  SearchPeopleModel *peopleModel() const { return people; }
  MessageHitsSection *messages() const { return hitsSection; }
  QString noPeopleText() const;  // empty while hidden
  bool searchingPeople() const { return searching; }
  bool opening() const { return openingNow; }
  const QString &query() const { return current; }

  void openChat(const UserModel &person);

 private:
  void loadSuggestions();
  void onChanged(const QString &text);
  void searchPeople(QString text);
  void searchMessages(QString query);
  QList<UserModel> localMatches(const QString &query) const;
  void setOpening(bool on);
  void refresh();
  void fitPeopleHeight();
  kit::Task<void> runSuggestions();
  kit::Task<void> runPeopleSearch(QString text);
  kit::Task<void> runMessageSearch(QString query);
  kit::Task<void> runOpenChat(UserModel person);

  ChatService chatService;
  bool fromCall;
  QLineEdit *input;
  QListView *peopleView;
  SearchPeopleModel *people;
  QLabel *noPeople;
  MessageHitsSection *hitsSection;
  kit::Timer peopleTimer;
  kit::Timer messageTimer;
  QList<UserModel> suggestions;
  QString current;
  bool searching = false;
  bool openingNow = false;
  QList<ChatMessageHit> hits;
  bool loadingMessages = false;
  bool truncated = false;
  std::optional<QString> messageError;
};

// One conversation found by the search page.
struct ChatSearchItem {
  ChatModel chat;
  QString title;
  QString subtitle;
  UserModel record;
  bool verified = false;
};

struct SearchBundle {
  QList<ChatSearchItem> chats;
  QList<UserModel> people;
  ChatMessageSearch messages;
};

class SearchResultsModel;

// The full-page conversation search.
class ConversationSearchPage : public QWidget {
  Q_OBJECT
 public:
  ConversationSearchPage(ChatService service, QString uid, bool duringCall, QWidget *parent = nullptr);
  ~ConversationSearchPage() override;

  QLineEdit *field() const { return input; }
  // "prompt", "loading", "error", "none" or "results".
  QString bodyState() const;
  QString bodyTitle() const;  // the title of the prompt, error or empty state shown
  QString bodyMessage() const;
  QListView *conversationList() const { return chatsView; }
  QListView *peopleList() const { return peopleView; }
  MessageHitsSection *messages() const { return hitsSection; }

  kit::Task<SearchBundle> search(QString query);

 private:
  void buildResults();
  void showBundle(const SearchBundle &bundle);
  kit::Task<void> runSearch(QString query, int generation);
  kit::Task<ChatSearchItem> chatItem(ChatModel chat);
  kit::Task<void> openPerson(UserModel person);
  void openItem(int row);
  void openHit(const ChatMessageHit &hit);

  ChatService chatService;
  QString me;
  bool fromCall;
  QLineEdit *input;
  QStackedWidget *body;
  QWidget *promptPage;
  QWidget *loadingPage;
  QWidget *errorPage;
  QWidget *nonePage;
  QWidget *resultsPage;
  MessageHitsSection *hitsSection;
  QLabel *chatsHeader;
  QListView *chatsView;
  SearchResultsModel *chatsModel;
  QLabel *peopleHeader;
  QListView *peopleView;
  SearchPeopleModel *peopleModel;
  QList<ChatSearchItem> items;
  int generation = 0;
};
