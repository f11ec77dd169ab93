#pragma once
// Picks the user name people find and mention the user by: the first sign-up step, or a page that
// changes the present name and closes with the new one.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/accounts/signin/onboarding_service.h"
#include "kit/clock.h"
#include "kit/task.h"

class BusyButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;

class ChooseUsernameScreen : public QWidget {
  Q_OBJECT
 public:
  using ReservationResult = UsernameReservationResult;
  // The onboarding service's name calls; none of them throws.
  struct Backend {
    std::function<kit::Task<bool>(QString name)> checkUsernameAvailable;
    std::function<kit::Task<QStringList>(QString name)> suggestUsernames;
    std::function<kit::Task<ReservationResult>(QString name)> reserveUsername;
  };
  static Backend standardBackend();
  static constexpr int checkPauseMs = 450;

  explicit ChooseUsernameScreen(bool isChange = false, QString currentUsername = {},
                                Backend backend = standardBackend(), QWidget *parent = nullptr);

  static QString formatError(const QString &name);

  std::optional<bool> availability() const { return available; }
  QStringList suggestions() const { return offered; }
  QString errorText() const;

 private:
  void onChanged(const QString &text);
  void pickSuggestion(const QString &name);
  void submit();
  void setError(const QString &text);
  void refresh();

  bool isChange;
  QString currentUsername;
  Backend backend;
  kit::Timer pause;
  std::optional<bool> available;
  bool checking = false;
  bool saving = false;
  QStringList offered;

  QLineEdit *field = nullptr;
  QLabel *status = nullptr;
  QLabel *error = nullptr;
  QLabel *caption = nullptr;
  QWidget *chipBox = nullptr;
  QGridLayout *chipRow = nullptr;  // the suggestions, a few a row so that each shows whole
  BusyButton *submitButton = nullptr;
};
