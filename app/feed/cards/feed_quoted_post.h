#pragma once
// The original post inside a quote: a tinted box with the author line (avatar, name, the verified icon
// of a verified business or the person's own tick, the time when given), up to six lines of the stored
// text as it stands, and its pictures in a square grid that opens the picture viewer.

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The box measured for a width, for cards that paint it.
class FeedQuotedPostLook {
 public:
  FeedQuotedPostLook(const QString &authorName, bool verifiedBusiness, const QString &text, qsizetype pictureCount,
                     bool withTime, qreal width);
  qreal height() const { return h; }
  QStringList lines() const { return textLines; }
  // The picture tiles relative to the box.
  QList<QRectF> tiles() const { return pictureTiles; }
  void paint(QPainter &painter, const QPointF &topLeft, const QString &photoUrl, bool personVerified,
             const QStringList &imageUrls, const QString &timeText, bool dark, QWidget *viewport = nullptr) const;

 private:
  QString name;
  bool business;
  QStringList textLines;
  QList<QRectF> pictureTiles;
  qreal w;
  qreal h = 0;
};

class FeedQuotedPost : public QWidget {
  Q_OBJECT
 public:
  struct Original {
    QString authorId{};
    QString authorName{};
    bool verifiedBusiness = false;
    QString text{};
    QStringList imageUrls{};
    std::optional<QDateTime> createdAt{};
  };
  FeedQuotedPost(Original original, std::function<void()> onTap, QWidget *parent = nullptr);

  const Original &original() const { return shown; }
  QString timeText() const;  // "· 5m", or empty without a time
  QStringList textLines() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  Original shown;
  std::function<void()> tap;
};
