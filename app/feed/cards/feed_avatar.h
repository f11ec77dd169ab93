#pragma once
// The round author picture of the feed: the photo, or the name's initial when there is none, it is still
// loading or it failed. A business avatar never shows a photo: a white initial on the brand gradient.

#include <QString>
#include <QWidget>

class QPainter;

class FeedAvatar : public QWidget {
  Q_OBJECT
 public:
  FeedAvatar(QString name, QString photoUrl, double radius, bool business, QWidget *parent = nullptr);

  void set(QString name, QString photoUrl, bool business);
  // Whether the photo is drawn now (false while it loads, when it failed, for a business).
  bool showsPhoto() const;
  QString initial() const;

  // The same drawing for rows that paint it; a photo not loaded yet repaints `viewport` once it is in.
  static void paint(QPainter &painter, const QRectF &box, const QString &name, const QString &photoUrl, bool business,
                    bool dark, QWidget *viewport = nullptr);
  static bool usesPhoto(const QString &photoUrl, bool business) { return !business && !photoUrl.trimmed().isEmpty(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString name;
  QString photo;
  double radius;
  bool business;
};
