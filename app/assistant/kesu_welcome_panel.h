#pragma once
// Ready-made starts on the assistant screen: the welcome panel of an empty conversation (hero, planner
// peek, task and business starters), the capability strip once a conversation has begun, and the
// quick prompt bar of the screen the assistant was opened from. Starters only fill the prompt; a chip
// of the quick prompt bar sends at once (the screen's action does).

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/planner/planner_service.h"
#include "app/shell/screen_context_service.h"
#include "kit/stream.h"

class QLabel;
class QVBoxLayout;

namespace kesu_starters {
inline const QString write = QStringLiteral("Draft a professional message for me");
inline const QString summarize = QStringLiteral("Summarize this clearly in bullet points: ");
inline const QString translate = QStringLiteral("Translate this to simple English: ");
inline const QString learn = QStringLiteral("Explain this like I am new to it: ");
inline const QString invoice = QStringLiteral("Create a professional invoice for ");
inline const QString quotation = QStringLiteral("Create a price quotation for ");
inline const QString remind = QStringLiteral("Remind me to ");
}  // namespace kesu_starters

namespace planner_peek {
inline constexpr int shownTasks = 5;
// "Nothing planned yet", "7 open" or "7 open, 2 overdue", over the whole list.
QString summary(const QList<PlannerTask> &tasks);
// "Today 09:05", "Tomorrow 18:30", "Thu 14:00" (2 to 6 days ahead), else "Thu 4 Dec, 14:00".
QString whenLabel(const QDateTime &dueAt, const QDateTime &now);
}  // namespace planner_peek

// A pill starter: its icon in a small indigo-tinted circle, then its label.
class KesuWelcomeAction : public QPushButton {
  Q_OBJECT
 public:
  KesuWelcomeAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
};

// A titled group whose children flow left to right and wrap; the title is drawn in capitals.
class KesuWelcomeSection : public QWidget {
  Q_OBJECT
 public:
  // `flow` false: the children take the full width, one under another.
  KesuWelcomeSection(const QString &title, const QList<QWidget *> &children, QWidget *parent = nullptr, bool flow = true);
  QString shownTitle() const;

 private:
  QLabel *heading;
};

class PlannerPeekRow : public QWidget {
  Q_OBJECT
 public:
  explicit PlannerPeekRow(const PlannerTask &task, QWidget *parent = nullptr);
  QString whenText() const;
  bool showsOverdue() const { return overdue; }

 private:
  QLabel *when;
  bool overdue;
};

// The user's open tasks at a glance; a tap anywhere opens the planner. Listens to `tasks` while it
// lives and shows the empty state until the first list comes.
class PlannerPeek : public QFrame {
  Q_OBJECT
 public:
  PlannerPeek(kit::Stream<QList<PlannerTask>> tasks, std::function<void()> onOpenPlanner,
              std::function<void(const QString &)> onSuggestion, QWidget *parent = nullptr);
  QString summaryText() const;
  QList<PlannerPeekRow *> rows() const;
  QString moreText() const;  // empty when every task is shown
  QPushButton *remindButton() const { return remind; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void present(const QList<PlannerTask> &tasks);

  std::function<void()> openPlanner;
  std::function<void(const QString &)> suggest;
  kit::Subscription subscription;
  QLabel *summary;
  QVBoxLayout *body;
  QWidget *content = nullptr;
  QPushButton *remind = nullptr;
  QLabel *more = nullptr;
};

struct KesuWelcomeActions {
  std::function<void()> openCashbook;
  std::function<void()> openBusinessWorkspace;
  std::function<void()> openPlanner;
  std::function<void(const QString &)> suggestion;  // fills the prompt; never sends
};

class KesuWelcomePanel : public QWidget {
  Q_OBJECT
 public:
  static QString introLine();
  KesuWelcomePanel(KesuWelcomeActions actions, kit::Stream<QList<PlannerTask>> plannerTasks, QWidget *parent = nullptr);
  PlannerPeek *plannerPeek() const { return peek; }
  // The starter with this label, for tests and the screen's keyboard focus.
  QPushButton *action(const QString &label) const;

 private:
  PlannerPeek *peek;
};

// The small strip of starters shown once a conversation has begun.
class CapabilityStrip : public QWidget {
  Q_OBJECT
 public:
  struct Entry {
    QString icon;
    QString label;
    QString prompt;  // empty: the entry opens the planner
  };
  static const QList<Entry> &entries();  // Write, Summarize, Translate, Learn
  CapabilityStrip(std::function<void(const QString &)> onSuggestion, std::function<void()> onOpenPlanner,
                  QWidget *parent = nullptr);
  QPushButton *pill(const QString &label) const;
};

// "From " and the screen's title over a sideways row of its suggestions; a chip hands its suggestion on.
class QuickPromptBar : public QWidget {
  Q_OBJECT
 public:
  QuickPromptBar(const ScreenContext &screenContext, std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
  QString fromText() const;
  QList<QPushButton *> chips() const { return chipButtons; }

 private:
  QLabel *from;
  QList<QPushButton *> chipButtons;
};
