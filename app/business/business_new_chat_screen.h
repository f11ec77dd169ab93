#pragma once
// "Message a customer": a member of a business finds a person and opens the business's chat with
// them. The whole team sees that chat; each reply carries the writer's name.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/chat/chat_service.h"
#include "app/people/user_model.h"
#include "kit/stream.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
namespace kit {
class ProgressRing;
class Timer;
}  // namespace kit

class BusinessNewChatScreen : public QWidget {
  Q_OBJECT
 public:
  BusinessNewChatScreen(QString businessId, QString businessName, QWidget *parent = nullptr);
  ~BusinessNewChatScreen() override;

  // What the screen shows now: the people listed (their ids), whether a search runs, and the
  // "Nobody on Talvik matches" line (empty when not shown).
  QStringList shownIds() const;
  bool isSearching() const { return searching; }
  QString noMatchLine() const;
  // The notice an unverified business sees first; empty when not shown.
  QString unverifiedLine() const;
  static const QString unverifiedText;

  // Searches start this long after the last keystroke.
  static constexpr std::chrono::milliseconds searchQuiet{280};

 private:
  void typed(const QString &text);
  kit::Task<void> search(QString query);
  void showResults(const QList<UserModel> &people);
  void rebuild();
  kit::Task<void> openChatWith(QString customerId);

  QString businessId;
  QString businessName;
  ChatService chats;
  QLineEdit *field;
  kit::ProgressRing *ring;
  QLabel *noMatch;
  QLabel *unverifiedNote = nullptr;
  kit::Subscription profile;
  QVBoxLayout *rows;
  kit::Timer *timer;
  QList<UserModel> results;
  bool searching = false;
  std::optional<QString> opening;
};
