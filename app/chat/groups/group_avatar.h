#pragma once
// A group's round picture, wherever a group is shown: the picture cropped to a circle once its copy is
// in, else a mark on the theme's container colour (the name's initial, or the groups icon).

#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

class GroupAvatar : public QWidget {
  Q_OBJECT
 public:
  enum class Mark { initial, groupsIcon };

  GroupAvatar(QString address, QString name, int radius, Mark mark = Mark::initial, QWidget *parent = nullptr);

  // The same drawing for painted rows; a picture not in yet runs `onReady` (while `context` lives) once it
  // is. True when the picture was drawn.
  static bool paint(QPainter &p, const QRect &box, const QString &address, const QString &name, Mark mark,
                    QObject *context, std::function<void()> onReady);
  // The letter drawn without a picture: "G" for a group without a name.
  static QString initialFor(const QString &name);

  bool showsPicture() const { return drewPicture; }  // at the last painting
  QString address() const { return picture; }
  QSize sizeHint() const override { return {2 * radius, 2 * radius}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString picture;
  QString name;
  int radius;
  Mark mark;
  bool drewPicture = false;
};
