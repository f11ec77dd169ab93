#pragma once
// The learning centre for staff: the figures, funnels, module table and lists the server counts, the
// published tracks, and every certificate issued, which staff withdraw, reinstate or reissue with a
// reason. One read of the overview; the page only formats what it is sent.

#include <QWidget>

#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"
#include "kit/value.h"

class AdminService;
class QLineEdit;
class QVBoxLayout;

namespace admin_learn {

// The items of a list that are objects, in order; anything else gives none.
QList<kit::Map> listOf(const kit::Value &value);
// A number as the server sent it; `absent` when there is none.
QString numberText(const kit::Value &value, const QString &absent = QStringLiteral("0"));
// "-" when absent, else the number followed by "%".
QString pct(const kit::Value &value);
// The certificate's menu entries, in order: label and action.
QList<std::pair<QString, QString>> certificateActions(const kit::Map &certificate);
bool passesSearch(const kit::Map &certificate, const QString &search);

// One bar a day, the busiest day's lessons full height (90), each day's people under its bar.
class DailyBars : public QWidget {
  Q_OBJECT
 public:
  explicit DailyBars(QList<kit::Map> days, QWidget *parent = nullptr);
  qint64 scale() const { return most; }
  int barHeight(int day) const;
  QString tipOf(int day) const;
  int count() const { return int(days.size()); }
  QSize sizeHint() const override { return {600, 150}; }
  QSize minimumSizeHint() const override { return {0, 150}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;

 private:
  int dayAt(int x) const;
  QList<kit::Map> days;
  qint64 most = 1;
};

// One track's way from a first lesson to its certificate: four bars against the "Started" count.
class FunnelBars : public QWidget {
  Q_OBJECT
 public:
  explicit FunnelBars(const kit::Map &funnel, QWidget *parent = nullptr);
  static constexpr int labelWidth = 96;
  static constexpr int countWidth = 40;
  qint64 base() const { return start; }
  // The bar's width for `count` in `space` between the columns: the share of the base, clamped, plus 2.
  static int barWidth(qint64 count, qint64 base, int space);
  QSize sizeHint() const override { return {400, 4 * 22}; }
  QSize minimumSizeHint() const override { return {labelWidth + countWidth + 20, 4 * 22}; }
  QStringList labels() const;
  QList<qint64> counts() const { return values; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QList<qint64> values;
  qint64 start = 1;
};

}  // namespace admin_learn

class AdminLearnScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminLearnScreen(QWidget *parent = nullptr);
  AdminLearnScreen(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);

  // Starts a new read; what is shown stays until it ends.
  void reload();
  bool loading() const { return pending > 0; }
  // The certificate action flow: the dialog, then the server's decision.
  void act(const kit::Map &certificate, const QString &action);

  QLineEdit *searchField() const { return search; }
  // The titles of the certificate rows shown now.
  QStringList certificateTitles() const;
  // Every text of the shown content, for tests.
  QStringList texts() const;

 private:
  kit::Task<void> load();
  kit::Task<void> decide(kit::Map certificate, QString action);
  void show(const kit::Map &overview);
  void showCertificates();

  std::shared_ptr<AdminService> admin;
  kit::Map data;
  QString searchText;
  QLineEdit *search = nullptr;
  QVBoxLayout *certificateRows = nullptr;
  QWidget *certificateBox = nullptr;
  int generation = 0;
  int pending = 0;
};
