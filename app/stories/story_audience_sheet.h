#pragma once
// The sheet that shows the owner of a status who viewed it and who reacted, newest first. It reads the
// audience once per opening.

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/stories/story_record.h"
#include "app/stories/story_service.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

// A person's picture in the audience: the photo as a 40 px circle, else their initial on the brand
// colour.
class AudienceAvatar : public QWidget {
  Q_OBJECT
 public:
  AudienceAvatar(const QString &name, const QString &photoUrl, QWidget *parent = nullptr);
  QString initial() const { return letter; }
  bool showsPhoto() const { return photo != nullptr; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString letter;
  QWidget *photo = nullptr;
};

// One person of the audience; a tap opens their profile.
class AudienceRow : public QAbstractButton {
  Q_OBJECT
 public:
  AudienceRow(StoryAudienceEntry entry, QWidget *parent = nullptr);
  const StoryAudienceEntry &entry() const { return person; }
  QString nameText() const;
  QString reactionLabel() const;  // empty when the reaction is none or unknown
  QString reactionEmoji() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  StoryAudienceEntry person;
  QLabel *nameLabel;
  QLabel *subtitle = nullptr;
  QLabel *emoji = nullptr;
};

class StoryAudienceSheet : public QWidget {
  Q_OBJECT
 public:
  StoryAudienceSheet(StoryService service, StoryRecord story, QWidget *parent = nullptr);

  // "3 viewers · 2 reacted", "1 viewer", ...
  static QString headerFor(const QList<StoryAudienceEntry> &audience);

  enum class State { loading, failed, empty, listed };
  State state() const { return current; }
  // The sentence on show while failed or empty; the header once listed.
  QString message() const;
  QList<AudienceRow *> rows() const;

 private:
  kit::Task<void> load();
  void present(State state);

  StoryService service;
  StoryRecord story;
  State current = State::loading;
  QList<StoryAudienceEntry> audience;
  QVBoxLayout *column;
  QWidget *body = nullptr;
  QLabel *text = nullptr;
};
