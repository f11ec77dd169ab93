#pragma once
// The cash book of the person's business one calendar month at a time: the month's money in and out
// with a result in plain words, its records, buttons to record money in or out, and for an empty month
// a way to the month of the newest record. Opened through the kesuCashbook destination.

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

#include "app/business/cashbook/kesu_bookkeeping_service.h"
#include "app/shell/screen_context_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the entry sheet closes with.
struct KesuCashEntryDraft {
  qint64 amountKobo = 0;
  QString category;
  QString note;
  QDateTime occurredAt;
};

// The sheet that records money in or out: amount, what it was for, a note, the day.
class KesuCashEntrySheet : public QWidget {
  Q_OBJECT
 public:
  explicit KesuCashEntrySheet(KesuCashEntryType type, QWidget *parent = nullptr);

  QLineEdit *amountField() const { return amount; }
  QLineEdit *categoryField() const { return category; }
  QLineEdit *noteField() const { return note; }
  QPushButton *dateButton() const { return dateChoice; }
  QPushButton *saveButton() const { return save; }
  QDateTime chosenDate() const { return chosen; }
  void setChosenDay(const QDate &day);  // that day at 00:00 local, as a pick in the date picker gives

  // The amount typed, in kobo: commas dropped, naira times 100 rounded half away from zero; none when it
  // is not a finite number greater than zero.
  static std::optional<qint64> amountKoboOf(const QString &typed);
  static kit::Map draftValue(const KesuCashEntryDraft &draft);
  static std::optional<KesuCashEntryDraft> draftOf(const kit::Value &value);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void saveDraft();
  kit::Task<void> pickDate();
  void showDate();

  QLineEdit *amount;
  QLineEdit *category;
  QLineEdit *note;
  QPushButton *dateChoice;
  QPushButton *save;
  QDateTime chosen;
};

class KesuCashbookScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  // `businessId`: whose book; none for the business the signed-in person works for (their own, else the
  // first they help run).
  explicit KesuCashbookScreen(std::optional<QString> businessId = std::nullopt, QWidget *parent = nullptr);

  ScreenContext screenContext() const override { return ScreenContext::cashbook(); }

  // "₦" and whole naira with thousands separators, rounded half up (150050 kobo: ₦1,501).
  static QString naira(qint64 kobo);

  // What the page shows, for tests and the assistant's journey.
  enum class State { loading, failed, shown };
  State state() const { return shownState; }
  QDateTime shownMonth() const { return month; }
  QString monthTitle() const;        // "March 2025"
  QString totalsLine() const;        // "Sales: ₦… • Spending: ₦…"
  QString resultLine() const;        // "You made ₦… this month." or "You spent ₦… more than you earned."
  QStringList entryTitles() const;   // the records' titles, newest first
  QStringList entrySubtitles() const;
  QString emptyText() const;         // the empty state's title or the older-history notice, else empty
  QPushButton *moneyInButton() const { return moneyIn; }
  QPushButton *moneyOutButton() const { return moneyOut; }
  QPushButton *olderHistoryButton() const { return viewOlder; }  // null unless the notice shows
  QList<QWidget *> removeButtons() const;

  void changeMonth(int step);
  // Opens the entry sheet for `type`; records what it closes with.
  kit::Task<void> addEntry(KesuCashEntryType type);

 private:
  kit::Task<void> findBusiness();
  void follow();
  void present();
  void checkForOlderHistory();
  void jumpToMostRecentHistory();
  void forgetParts();
  void showList();
  QWidget *buildList();
  QWidget *buildEmptyMonth(QWidget *parent);
  void replaceBody(QWidget *content);

  KesuBookkeepingService service;
  bool finding = false;
  QDateTime month;
  std::optional<QDateTime> mostRecent;
  bool olderChecked = false;
  std::optional<QList<KesuCashEntry>> entries;
  State shownState = State::loading;
  kit::Subscription watching;
  quint64 generation = 0;
  QVBoxLayout *body;
  QWidget *current = nullptr;
  QPushButton *moneyIn = nullptr;
  QPushButton *moneyOut = nullptr;
  QPushButton *viewOlder = nullptr;
  QLabel *monthLabel = nullptr;
  QLabel *totals = nullptr;
  QLabel *result = nullptr;
};
