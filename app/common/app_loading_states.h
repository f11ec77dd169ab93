#pragma once
// How every list looks while it loads, when it is empty and when it failed; and the placeholder rows
// of the conversation list.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "kit/ui/icons.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

// A spinner in the primary colour above a muted sentence ("Loading posts...").
class AppLoadingState : public QWidget {
  Q_OBJECT
 public:
  explicit AppLoadingState(const QString &message, QWidget *parent = nullptr);
  QString message() const;

 private:
  QLabel *text;
};

struct AppEmptyStateOptions {
  kit::ThemedIcon icon{};
  QString title{};
  QString message{};
  QString actionLabel{};
  std::function<void()> onAction{};  // the button shows only with a label and an action
};

// A round lit badge with the icon, a bold title and a muted message, centred, at most 360 wide.
class AppEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit AppEmptyState(AppEmptyStateOptions options, QWidget *parent = nullptr);
  QString title() const;
  QString message() const;
  QPushButton *actionButton() const { return button; }  // null when there is none

 private:
  QLabel *titleLabel;
  QLabel *messageLabel;
  QPushButton *button = nullptr;
};

struct AppErrorFromErrorOptions {
  std::optional<QString> title{};  // the description's title when none
  std::function<void()> onRetry{};
};

// A red error mark, a bold title and a muted message, at most 380 wide, with "Try again" when a retry
// action is given.
class AppErrorState : public QWidget {
  Q_OBJECT
 public:
  AppErrorState(const QString &title, const QString &message, std::function<void()> onRetry = {},
                QWidget *parent = nullptr);

  // The message of ErrorHandler::describe(error); the title given, else the description's.
  static AppErrorState *fromError(const std::exception_ptr &error, AppErrorFromErrorOptions options = {},
                                  QWidget *parent = nullptr);

  QString title() const;
  QString message() const;
  QPushButton *retryButton() const { return button; }  // null when there is none

 private:
  QLabel *titleLabel;
  QLabel *messageLabel;
  QPushButton *button = nullptr;
};

// Eight placeholder rows of the conversation list: avatar, two text bars and a short time block.
class ConversationListSkeleton : public QWidget {
  Q_OBJECT
 public:
  explicit ConversationListSkeleton(QWidget *parent = nullptr);
  static constexpr int kRows = 8;
  // The blocks' opacity now: 0.55 at rest (and always under reduced motion), running to 0.95.
  double blockOpacity() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  double pulse = 0.45;  // 0.45 .. 1
  QVariantAnimation *animation = nullptr;
};
