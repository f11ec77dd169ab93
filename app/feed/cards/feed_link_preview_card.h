#pragma once
// The preview of a link in a post or a chat message: the picture at 1.91:1 when there is one, the site
// line, the title (the host when there is none) and the description. A tap opens the link after the
// leaving-the-app question; an address that does not parse has no tap.

#include <QStringList>
#include <QWidget>

#include "app/feed/feed_post.h"

class QPainter;

class FeedLinkPreviewLook {
 public:
  FeedLinkPreviewLook(const FeedLinkPreview &preview, qreal width);
  qreal height() const { return h; }
  QString titleShown() const;
  QString siteShown() const;
  QString accessibleName() const;
  QStringList titleLines() const { return title; }
  QStringList descriptionLines() const { return description; }
  bool tappable() const;
  void paint(QPainter &painter, const QPointF &topLeft, bool dark, QWidget *viewport = nullptr) const;

 private:
  FeedLinkPreview link;
  qreal w;
  qreal h = 0;
  qreal imageH = 0;
  QStringList title;
  QStringList description;
};

class FeedLinkPreviewCard : public QWidget {
  Q_OBJECT
 public:
  explicit FeedLinkPreviewCard(FeedLinkPreview preview, QWidget *parent = nullptr);
  const FeedLinkPreview &preview() const { return link; }
  FeedLinkPreviewLook look() const { return FeedLinkPreviewLook(link, std::max(width(), 120)); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 signals:
  void opened(const QString &url);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  FeedLinkPreview link;
};
