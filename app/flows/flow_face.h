#pragma once
// The round face of a person or business over Flow: their photo cropped to a circle, or, without one
// (and while it loads, or when it fails), the first letter of the name in white on a brand-blue disc,
// "?" for a blank name. Optionally ringed in white.

#include <QString>
#include <QWidget>

#include <optional>

class FlowFace : public QWidget {
  Q_OBJECT
 public:
  FlowFace(const QString &name, const QString &photoUrl, int diameter, bool ring = false, QWidget *parent = nullptr);

  void setPerson(const QString &name, const QString &photoUrl);
  // The letter drawn without a photo.
  QString letter() const;
  QString photoUrl() const { return photo; }
  // Whether the photo is drawn now.
  bool showsPhoto() const { return drewPhoto; }

  QSize sizeHint() const override { return {diameter, diameter}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

  static const QColor &brandBlue();
  // The status ring around the face of a person with statuses (drawn within the face's own size);
  // none without.
  void setStatusRing(std::optional<bool> allViewed);
  std::optional<bool> statusRing() const { return statusAllViewed; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString name;
  QString photo;
  int diameter;
  bool ring;
  bool drewPhoto = false;
  std::optional<bool> statusAllViewed;
};
