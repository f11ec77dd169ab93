/*
 * Fills a sideways strip with one card for each suggested user that DiscoverService streams. The
 * constructor builds the empty strip, hides the whole widget and then subscribes. From then on
 * each list that arrives goes through render, which replaces the cards and shows or hides the
 * widget. A card opens its person's profile, and "See all" pushes the discover screen when a
 * navigator is found. An error from the stream, or from starting it, changes nothing on screen.
 */
#include "app/people/suggested_people.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/people/discover_people_screen.h"
#include "app/shell/navigation/route_actions.h"
#include "app/people/user_avatar.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

class SuggestionCard : public QWidget {
 public:
  SuggestionCard(const SuggestedUser &user, QWidget *parent) : QWidget(parent), uid(user.uid) {
    setObjectName(u"suggestionCard"_s);
    setFixedWidth(112);
    setCursor(Qt::PointingHandCursor);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    UserModel person;
    person.uid = user.uid;
    person.displayName = user.displayName;
    // A blank address leaves photoURL unset. This person carries no preview either, so the avatar
    // then draws the initial of the name, or "?" when the name is empty.
    if (!user.photoURL.trimmed().isEmpty()) person.photoURL = user.photoURL.trimmed();
    box->addWidget(new UserAvatar(person, 30, u"?"_s, this), 0, Qt::AlignHCenter);
    auto *name = new QLabel(this);
    name->setObjectName(u"name"_s);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(u"font-weight: 600;"_s);
    // 104 is the card's 112 pixels less the 4 pixel margin on both sides.
    name->setText(name->fontMetrics().elidedText(user.displayName, Qt::ElideRight, 104));
    box->addWidget(name);
    auto *caption = new QLabel(SuggestedPeople::captionOf(user), this);
    caption->setObjectName(u"caption"_s);
    caption->setAlignment(Qt::AlignCenter);
    box->addWidget(caption);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *) override { kit::detach(openUserProfile(this, uid), u"SuggestedPeople.open"_s); }

 private:
  QString uid;
};

}  // namespace

// A reason that is more than blanks wins over the count. Without one, 1 gives "1 post" and 0 gives
// "0 posts".
QString SuggestedPeople::captionOf(const SuggestedUser &user) {
  if (!user.reason.trimmed().isEmpty()) return user.reason.trimmed();
  return user.posts == 1 ? u"1 post"_s : QString::number(user.posts) + u" posts"_s;
}

SuggestedPeople::SuggestedPeople(QWidget *parent) : QWidget(parent) {
  setObjectName(u"SuggestedPeople"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *top = new QHBoxLayout;
  auto *title = new QLabel(u"Active on Talvik this week"_s, this);
  kit::setThemedColor(title, &kit::ColorScheme::primary, u"font-weight: 700;"_s);
  top->addWidget(title, 1);
  auto *all = new QPushButton(u"See all"_s, this);
  all->setObjectName(u"seeAll"_s);
  all->setFlat(true);
  connect(all, &QPushButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this))
      kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new DiscoverPeopleScreen; })), u"SuggestedPeople.seeAll"_s);
  });
  top->addWidget(all);
  column->addLayout(top);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(148);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget(scroll);
  strip = new QHBoxLayout(inner);
  strip->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(inner);
  column->addWidget(scroll);
  // Hidden before listening, so that a list delivered straight away is not covered up again.
  hide();
  try {
    suggestions = discover.watchSuggestedUsers().listen(
        this, [this](const QList<SuggestedUser> &users) { render(users); }, [](std::exception_ptr) {});
  } catch (...) {
  }
}

// Finds the cards by the object name SuggestionCard sets on itself; the two names must stay equal
// or render would leave old cards standing.
QList<QWidget *> SuggestedPeople::cards() const { return findChildren<QWidget *>(u"suggestionCard"_s); }

void SuggestedPeople::render(const QList<SuggestedUser> &users) {
  // Deleting a card also takes it out of the layout. What remains is the stretch of the last
  // round, which the loop below removes so that stretches do not pile up.
  for (QWidget *card : cards()) delete card;
  while (strip->count() > 0) delete strip->takeAt(0);
  for (const SuggestedUser &u : users) strip->addWidget(new SuggestionCard(u, this));
  strip->addStretch(1);
  setVisible(!users.isEmpty());
}
