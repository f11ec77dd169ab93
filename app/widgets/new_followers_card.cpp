#include "app/widgets/new_followers_card.h"

NewFollowersCard::NewFollowersCard(std::function<void(bool)> onContentChanged, QWidget *parent)
    : QWidget(parent), onContentChanged(std::move(onContentChanged)) {
  // The followers list comes with the people features; until then the card has nothing to show.
  hide();
}
