#pragma once
// The top bar of a page: a back button while the page's navigator can go back, and the page's title.

#include <QWidget>

#include <QToolButton>

class QLabel;

// The pages' back button on its own, for a page that draws its own top row: shown while the page's
// navigator can go back, and asking the page before it leaves.
class PageBackButton : public QToolButton {
  Q_OBJECT
 public:
  // The parent is the page's top row or the page itself; the button follows it being shown.
  explicit PageBackButton(QWidget *parent);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

class PageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit PageHeader(const QString &title, QWidget *parent = nullptr);
  void setTitle(const QString &title);
  QString title() const;
  // A second line under the title (hidden while empty).
  void setSubtitle(const QString &subtitle);
  QString subtitle() const;
  // A control at the bar's end (a page's own action).
  void addAction(QWidget *action);
  // Tab pages have no way back.
  void setBackVisible(bool visible);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QToolButton *back;
  QLabel *titleLabel;
  QLabel *subtitleLabel;
  bool backAllowed = true;
};
