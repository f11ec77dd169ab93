#pragma once
// A stored feed markup text as a reader sees it: markers hidden, line kinds drawn, links and @mentions
// tappable. Links never open straight in the browser: the reader is told first that they leave the app,
// except for group invite links, which open inside it. Lists paint rows, so the laid-out text is a
// painter (FeedTextLayout) and FeedText the widget over it.

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/feed/feed_markup.h"
#include "kit/task.h"

struct FeedTextPiece {
  enum class Kind { plain, link, mention };
  Kind kind = Kind::plain;
  QString text{};
  FeedTextStyle style{};
  QString target{};  // the address to open (with "https://" before a "www." one), or the handle without "@"

  bool tappable() const { return kind != Kind::plain; }
};

// The shown pieces of `markup`, in order.
QList<FeedTextPiece> feedTextPieces(const QString &markup, const FeedTextStyle &base, bool dark);

class FeedTextLayout {
 public:
  FeedTextLayout(const QString &markup, const FeedTextStyle &base, bool dark, qreal width,
                 Qt::Alignment alignment = Qt::AlignLeading);

  const QString &text() const { return shown; }
  const QList<FeedTextPiece> &pieces() const { return parts; }
  Qt::LayoutDirection direction() const { return dir; }
  QSizeF size() const { return extent; }
  void paint(QPainter &painter, const QPointF &topLeft) const;
  // The tappable piece under `point` (relative to the top-left corner), or null.
  const FeedTextPiece *hitTest(const QPointF &point) const;

 private:
  QString shown;
  QList<FeedTextPiece> parts;
  QList<int> starts;
  Qt::LayoutDirection dir = Qt::LeftToRight;
  std::unique_ptr<QTextLayout> layout;
  QSizeF extent;
};

class FeedText : public QWidget {
  Q_OBJECT
 public:
  explicit FeedText(const QString &markup = {}, QWidget *parent = nullptr);

  void setMarkup(const QString &markup);
  const QString &markup() const { return source; }
  // A base size of 0 takes the theme's body size.
  void setBaseStyle(const FeedTextStyle &style);
  void setAlignment(Qt::Alignment alignment);
  // What a tap on a link or mention does instead of the default (leaving sheet, profile).
  void setOnLink(std::function<void(const QString &)> handler) { onLink = std::move(handler); }
  void setOnMention(std::function<void(const QString &)> handler) { onMention = std::move(handler); }

  const FeedTextLayout &laidOut() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  FeedTextStyle effectiveBase() const;
  std::unique_ptr<FeedTextLayout> layoutFor(qreal width) const;
  void openMention(const QString &handle);

  QString source;
  FeedTextStyle base;
  Qt::Alignment align = Qt::AlignLeading;
  std::function<void(const QString &)> onLink;
  std::function<void(const QString &)> onMention;
  mutable std::unique_ptr<FeedTextLayout> cached;
  mutable int cachedWidth = -1;
  QString pressedTarget;
};

// The sheet that names where a link goes before the browser opens it; closes with true for "Open".
class LeavingTalvikSheet : public QWidget {
  Q_OBJECT
 public:
  explicit LeavingTalvikSheet(const QUrl &address, std::function<void(bool)> answer, QWidget *parent = nullptr);
};

// Group invite links go to the in-app join flow; every other address asks first with LeavingTalvikSheet
// and opens in the browser only on "Open".
kit::Task<void> confirmThenOpenExternal(QWidget *context, QString address);
