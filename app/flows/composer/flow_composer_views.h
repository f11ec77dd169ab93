#pragma once
// The views of the Flow video composer. None keeps a state of its own: each draws what the composer
// hands it and reports a choice through its signal.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/business_team_service.h"

class QLabel;
class QPushButton;

// The frame drawn through a filter's colour matrix (the picture unchanged for "none" or an unknown id).
QImage previewColorFilterFor(const QImage &frame, const QString &filterId);
namespace kit {
class VideoPlayer;
}

// The five title colours, in order.
const QStringList &flowTitleColors();

// The chosen video as the page shows it: the player's picture, the spinner while it loads, the
// placard when it could not be shown; with a filter chosen, the playing video through that filter.
class FlowComposerPreview : public QWidget {
  Q_OBJECT
 public:
  explicit FlowComposerPreview(QWidget *parent = nullptr);
  // `video`: the player's view, drawn here (none while loading or after a failure).
  void setState(QWidget *video, bool failed, QSize videoSize, const QString &filterId);
  // Where the video lies within this view at its own aspect ratio; the whole view while there is none.
  QRect pictureRect() const;
  bool showsPlacard() const { return placard; }
  const QString &filter() const { return filterId; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QPointer<QWidget> video;
  QWidget *spinner = nullptr;
  bool placard = false;
  QSize shape;
  QString filterId;
};

// The eight filters side by side, each tile the video's frame through its own filter.
class FlowFilterFilmstrip : public QWidget {
  Q_OBJECT
 public:
  explicit FlowFilterFilmstrip(QWidget *parent = nullptr);
  // The tiles show `player`'s picture as it plays (none: a gradient), each through its filter.
  void setState(kit::VideoPlayer *player, const QString &chosen);
  // The tile of a filter id, in the widget's coordinates.
  QRect tileRect(int index) const;

 signals:
  void filterChosen(const QString &id);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  QSize sizeHint() const override;

 private:
  QPointer<QObject> frameSource;  // the player's frame notifier, while it is shown
  kit::VideoPlayer *player = nullptr;
  QString chosen;
  bool stale = true;
  QList<QImage> tiles;  // one per filter, made again on the first paint after a new frame
};

// The title over the video, dragged up and down; its top is the position times the height.
class DraggableTitleOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit DraggableTitleOverlay(QWidget *parent = nullptr);
  void setState(const QString &title, const QString &colorText, double position);
  // The chip's place within the overlay.
  QRect chipRect() const;

 signals:
  void positionChanged(double position);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QStringList lines() const;
  QString title;
  QColor color = Qt::white;
  double position = 0.06;
  std::optional<int> dragFromY;
};

// The five title colours as circles; the chosen one ringed with a check.
class TitleColorPicker : public QWidget {
  Q_OBJECT
 public:
  explicit TitleColorPicker(QWidget *parent = nullptr);
  void setChosen(const QString &colorText);
  QRect swatchRect(int index) const;
  // The colour of the check mark drawn on a chosen swatch.
  static QColor checkColorOn(const QColor &swatch);

 signals:
  void colorChosen(const QString &colorText);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  QSize sizeHint() const override;

 private:
  QString chosen;
};

// "Post as": Myself, then each business the user helps run.
class PostAsBusinessPicker : public QWidget {
  Q_OBJECT
 public:
  explicit PostAsBusinessPicker(QWidget *parent = nullptr);
  void setState(const QList<BusinessMember> &memberships, const std::optional<BusinessMember> &chosen);
  QList<QPushButton *> chips() const { return buttons; }
  // A membership's chip label: its name, or "My business" when that is blank.
  static QString labelOf(const BusinessMember &member);

 signals:
  void businessChosen(const std::optional<BusinessMember> &member);

 private:
  QList<BusinessMember> members;
  QList<QPushButton *> buttons;
};
