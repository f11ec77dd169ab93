#pragma once
// "Counter and shelf" on the business's reports: the totals of the daily closes the server writes each
// evening, over the last 1, 7 or 30 days, by payment channel, the best sellers, and the stock and credit
// state of the newest close. Read-only.

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

class QLabel;
class QVBoxLayout;
namespace kit {
class SegmentedButton;
}

struct ClosedDay {
  struct TopItem {
    qint64 kobo = 0;
    QString name;
    qint64 qty = 0;
  };
  QString date;  // "yyyy-MM-dd"
  qint64 totalKobo = 0;
  qint64 paidCount = 0;
  QList<std::pair<QString, qint64>> byChannel;  // in stored order
  qint64 bookedKobo = 0;
  qint64 bookedCount = 0;
  QList<TopItem> topItems;
  qint64 lowStockCount = 0;
  qint64 outOfStockCount = 0;

  static ClosedDay fromMap(const QString &documentId, const kit::Map &data);
};

// What the card shows for a window of days ending `today`, from closes newest first.
struct ShelfReportSummary {
  qint64 totalKobo = 0;
  qint64 count = 0;
  QList<std::pair<QString, qint64>> channels;  // label, kobo; largest first
  QList<std::pair<QString, qint64>> items;     // name, quantity; largest first
  std::optional<ClosedDay> newest;

  static ShelfReportSummary of(const QList<ClosedDay> &closes, int windowDays, const QDate &today);
  // "Cash", "Transfer", ...; an unknown key as it stands.
  static QString channelLabel(const QString &key);
  // "1 sale", "3 sales · last close 2026-12-16"
  QString countLine(const QDate &today) const;
  // "2 out of stock · 3 running low · 1 in the customer book (₦5,000)"; empty when all are 0.
  QString stateLine() const;
  // "₦12,500": whole naira, to the nearest.
  static QString wholeNaira(qint64 kobo);
};

class ShelfReportCard : public QWidget {
  Q_OBJECT
 public:
  explicit ShelfReportCard(QString businessId, QWidget *parent = nullptr);
  ~ShelfReportCard() override;

  int windowDays() const { return window; }
  void setWindowDays(int days);
  kit::SegmentedButton *windowSwitch() const { return switcher; }
  // Every text the card shows now, top to bottom.
  QStringList shownTexts() const;

 private:
  void rebuild();

  QString businessId;
  int window = 7;
  QList<ClosedDay> closes;
  kit::Subscription sub;
  kit::SegmentedButton *switcher = nullptr;
  QWidget *body = nullptr;
  QVBoxLayout *bodyColumn = nullptr;
};
