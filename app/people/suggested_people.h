#pragma once
// "Active on Talvik this week": a strip of suggestion cards with "See all" to the discover page. It
// takes no room while there are no suggestions.

#include <QList>
#include <QWidget>

#include "app/people/discover_service.h"
#include "kit/stream.h"

class QHBoxLayout;

class SuggestedPeople : public QWidget {
  Q_OBJECT
 public:
  explicit SuggestedPeople(QWidget *parent = nullptr);
  // "3 posts", "1 post", or the reason.
  static QString captionOf(const SuggestedUser &user);
  QList<QWidget *> cards() const;

 private:
  void render(const QList<SuggestedUser> &users);

  DiscoverService discover;
  kit::Subscription suggestions;
  QHBoxLayout *strip;
};
