#pragma once
// The top bar of a page: a back button while the page's navigator can go back, and the page's title.

#include <QWidget>

class QLabel;
class QToolButton;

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
