#pragma once
// The broadcast accounts: whose new posts, Flow videos and statuses every user is told of, with the
// daily cap and the recent broadcasts; staff add accounts by an identifier and remove them.

#include <QList>

#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_broadcast_service.h"
#include "app/people/user_model.h"
#include "kit/task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace kit {
class Timer;
}

class AdminBroadcastScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  // `service` for tests; the screen makes its own otherwise.
  explicit AdminBroadcastScreen(std::unique_ptr<AdminBroadcastService> service = nullptr, QWidget *parent = nullptr);
  ~AdminBroadcastScreen() override;

  // "loading", "error" or "loaded".
  QString bodyState() const { return state; }
  QLineEdit *identifierField() const { return identifier; }
  QCheckBox *includeBusinessesBox() const { return includeBusinesses; }
  QPushButton *addButton() const { return addAction; }
  QList<UserModel> suggestions() const { return suggested; }
  std::optional<BroadcastOverview> overview() const { return loaded; }
  QString explanationText() const;
  // The rows' titles and subtitles as shown, and the remove button of an account.
  QStringList accountLines() const;
  QStringList logLines() const;
  QPushButton *removeButtonOf(const QString &accountId) const;

  // The log tile's parts: the kind label and the muted line.
  static QString kindLabel(const BroadcastLogEntry &entry);
  static QString detailLine(const BroadcastLogEntry &entry);
  // What a successful add says for `added` accounts.
  static QString addedText(int added);

  void reload();

 private:
  kit::Task<void> load();
  void onTyped(const QString &text);
  kit::Task<void> suggest(QString query);
  void pick(const UserModel &user);
  kit::Task<void> addAccount();
  kit::Task<void> removeAccount(BroadcastAccount account);
  void showSuggestions();
  void showOverview();
  void setBusy(bool on);

  std::unique_ptr<AdminBroadcastService> service;
  QLabel *explanation;
  QLineEdit *identifier;
  QWidget *suggestionCard;
  QVBoxLayout *suggestionRows;
  QCheckBox *includeBusinesses;
  QPushButton *addAction;
  QLabel *accountsHeading;
  QVBoxLayout *accountRows;
  QVBoxLayout *logRows;
  kit::Timer *suggestTimer;
  QString state = QStringLiteral("loading");
  std::optional<BroadcastOverview> loaded;
  QList<UserModel> suggested;
  int loadGeneration = 0;
  bool busy = false;
};
