#pragma once
// A long list of people, each row with its avatar, name, a line under it and a follow control that
// follows the signed-in user's follows live; plus heading rows and one footer row (a notice, a
// progress ring or a button) for the pages that gather people a batch at a time.

#include <QAbstractListModel>
#include <QListView>
#include <QSet>

#include <functional>

#include "app/people/follow_service.h"
#include "kit/stream.h"

struct PeopleRow {
  enum class Kind { person, heading, footer };
  Kind kind = Kind::person;
  QString uid;
  QString name;      // person: as stored; heading and footer: their text
  QString photoURL;
  QString subtitle;  // person: the line under the name; heading: its line
  QString action;    // footer: its button ("Show more"); empty for a notice
  bool busy = false; // footer: a progress ring
  bool error = false;  // footer: the notice is a failure (red)
};

class PeopleListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { RowRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override;

  void setRows(QList<PeopleRow> rows);
  const QList<PeopleRow> &all() const { return rows; }
  const PeopleRow &at(int row) const { return rows[row]; }
  int indexOf(const QString &uid) const;

  void setFollowing(QSet<QString> ids);
  bool follows(const QString &uid) const { return followed.contains(uid); }
  void setBusy(const QString &uid, bool busy);
  bool isBusy(const QString &uid) const { return busyIds.contains(uid); }
  void setOwnUid(const QString &uid) { own = uid; }
  const QString &ownUid() const { return own; }

 private:
  void touch(const QString &uid);
  QList<PeopleRow> rows;
  QSet<QString> followed;
  QSet<QString> busyIds;
  QString own;
};

class PeopleList : public QListView {
  Q_OBJECT
 public:
  // How a failed follow reads: "Could not follow." / "Could not unfollow.", or the error alone.
  enum class FailureWords { followOrUnfollow, errorAlone };
  explicit PeopleList(FailureWords words = FailureWords::followOrUnfollow, QWidget *parent = nullptr);

  PeopleListModel *people() const { return model; }
  void setRows(QList<PeopleRow> rows) { model->setRows(std::move(rows)); }
  // The follow control of the person's row, as a tap on it (tests and keyboard use).
  void toggleFollow(const QString &uid);
  QString actionText(int row) const;
  // The heights of all rows: lists inside a scrolling page show all of them.
  void fitHeightToRows(bool fit);

 signals:
  void footerActivated();
  // The end of the list came within 320 px.
  void nearEnd();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  kit::Task<void> toggle(QString uid);
  void checkNearEnd();
  void refit();

  PeopleListModel *model;
  FollowService follows;
  kit::Subscription followingIds;
  FailureWords words;
  bool fitted = false;
};

// The accent of people's avatars and follow controls.
QColor peopleAccent();
