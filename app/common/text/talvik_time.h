#pragma once

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace kit {
class Timer;
}

// Relative and full times shared by every feature, in local time with en_US month and day names.
QString talvikShortTime(const QDateTime &time);  // "now", "5m", "3h", "2d", "5 Mar", "5 Mar 2024"
QString talvikFullTime(const QDateTime &time);   // "5 Mar 2026, 14:07"
QString talvikDayLabel(const QDateTime &time);   // "Today", "Yesterday", "Monday", "Mon 5 Mar", "5 Mar 2024"
bool talvikSameDay(const QDateTime &a, const QDateTime &b);

// Wraps a view so that a tap (or resting the pointer on it for 250 ms) shows the full time for 3 seconds.
class TalvikTimeTip : public QWidget {
  Q_OBJECT
 public:
  TalvikTimeTip(const QDateTime &time, QWidget *child, QWidget *parent = nullptr);
  ~TalvikTimeTip() override;

  QString tipText() const { return talvikFullTime(time); }
  QWidget *child() const { return view; }

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void showTip();

  QDateTime time;
  QPointer<QWidget> view;
  std::unique_ptr<kit::Timer> hoverWait;
};

// The short time with an optional prefix and suffix ("· " and " · edited"), spoken as the full time.
class TalvikTime : public TalvikTimeTip {
  Q_OBJECT
 public:
  explicit TalvikTime(const QDateTime &time, const QString &prefix = {}, const QString &suffix = {},
                      QWidget *parent = nullptr);

  QLabel *label() const { return text; }

 private:
  QLabel *text;
};
