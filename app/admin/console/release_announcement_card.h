#pragma once
// The "what's new" card at the top of the chat list: the announcement staff saved, until it is
// dismissed on this device. Takes no space when there is nothing to show.

#include <QWidget>

#include <optional>

#include "app/admin/console/release_announcement_service.h"
#include "kit/stream.h"

class QLabel;
class QToolButton;

class ReleaseAnnouncementCard : public QWidget {
  Q_OBJECT
 public:
  explicit ReleaseAnnouncementCard(QWidget *parent = nullptr);
  ~ReleaseAnnouncementCard() override;

  // The announcement on show; none while the card takes no space.
  std::optional<ReleaseAnnouncement> shown() const;
  QToolButton *dismissButton() const { return close; }
  QString titleText() const;
  QString bodyText() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void show(const std::optional<ReleaseAnnouncement> &announcement);
  void refresh();
  void dismiss();

  ReleaseAnnouncementService service;
  kit::Subscription subscription;
  std::optional<ReleaseAnnouncement> current;
  QString dismissedHere;
  QLabel *title;
  QLabel *body;
  QToolButton *close;
};
