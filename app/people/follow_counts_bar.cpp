/*
 * Shows a person's follower and following counts as two buttons that open the matching list. Every
 * load starts by hiding the counts and taking a new generation number, and only the newest load
 * may show them again. A change of person and the return from a list both go through reload().
 */
#include "app/people/follow_counts_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "app/people/follow_list_screen.h"
#include "kit/completer.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Below ten units one decimal is kept, above that none: 999 stays "999", 1500 gives "1.5K", 12400
// gives "12K" and 2300000 gives "2.3M".
QString FollowCountsBar::compact(qint64 n) {
  if (n < 1000) return QString::number(n);
  const bool millions = n >= 1'000'000;
  const double value = double(n) / (millions ? 1'000'000.0 : 1000.0);
  const QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(std::llround(value));
  return number + (millions ? u"M"_s : u"K"_s);
}

// In this body uid and displayName mean the parameters, already moved from; reload() reads the
// members.
FollowCountsBar::FollowCountsBar(QString uid, QString displayName, QWidget *parent)
    : QWidget(parent), uid(std::move(uid)), name(std::move(displayName)) {
  setObjectName(u"FollowCountsBar"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  followersCount = new QPushButton(this);
  followersCount->setObjectName(u"followersCount"_s);
  followingCount = new QPushButton(this);
  followingCount->setObjectName(u"followingCount"_s);
  dot = new QLabel(u"·"_s, this);
  for (QPushButton *b : {followersCount, followingCount}) {
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
  }
  row->addWidget(followersCount);
  row->addWidget(dot);
  row->addWidget(followingCount);
  row->addStretch(1);
  // Hidden widgets take no room in a layout, so this height keeps the line from collapsing while
  // the counts load.
  setMinimumHeight(20);
  connect(followersCount, &QPushButton::clicked, this, [this] { kit::detach(openList(false), u"FollowCountsBar.open"_s); });
  connect(followingCount, &QPushButton::clicked, this, [this] { kit::detach(openList(true), u"FollowCountsBar.open"_s); });
  reload();
}

// The name is only the title for the list page, so a new one needs no reading. Returning early for
// the same person keeps the counts from vanishing on each update.
void FollowCountsBar::setUser(const QString &newUid, const QString &displayName) {
  name = displayName;
  if (newUid == uid) return;
  uid = newUid;
  reload();
}

// Hiding first keeps one person's numbers from standing under another's name. Raising generation
// makes any load still running drop its answer.
void FollowCountsBar::reload() {
  answered = false;
  for (QWidget *w : {static_cast<QWidget *>(followersCount), static_cast<QWidget *>(dot), static_cast<QWidget *>(followingCount)})
    w->setVisible(false);
  kit::detach(load(++generation), u"FollowCountsBar.load"_s);
}

kit::Task<void> FollowCountsBar::load(int asked) {
  kit::Alive alive(this);
  FollowCounts counts;
  try {
    auto counting = follows.counts(uid);
    counts = co_await counting;
  } catch (...) {
    co_return;  // the bar stays an empty line
  }
  // If the person changes from A to B while A is loading, A's late answer carries the older number
  // and stops here. The alive test must come first, since generation belongs to the bar.
  if (!alive || asked != generation) co_return;
  // The word is chosen from the exact number, not the shortened text: "1 follower", but "1.5K
  // followers".
  const auto label = [&](qint64 n, const QString &word) {
    return u"%1 %2"_s.arg(compact(n), word);
  };
  followersCount->setText(label(counts.followers, counts.followers == 1 ? u"follower"_s : u"followers"_s));
  followingCount->setText(label(counts.following, u"following"_s));
  for (QPushButton *count : {followersCount, followingCount})
    kit::setThemedStyleSheet(count, [](const kit::ThemeData &t) {
      return u"QPushButton { font-weight: 700; color: %1; background: transparent; border: none; padding: 4px 6px; }"_s.arg(t.colors.primary.name());
    });
  for (QWidget *w : {static_cast<QWidget *>(followersCount), static_cast<QWidget *>(dot), static_cast<QWidget *>(followingCount)})
    w->setVisible(true);
  answered = true;
}

// Does nothing without a navigator. Once the push completes, the counts are read again, as
// following may have changed meanwhile, provided the bar still exists.
kit::Task<void> FollowCountsBar::openList(bool followingTab) {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  kit::Alive alive(this);
  // Copies for the route's builder, so that it doesn't depend on the bar or on a later setUser().
  const QString who = uid, title = name;
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([who, title, followingTab] { return new FollowListScreen(who, title, followingTab); }));
  co_await pushed;
  if (alive) reload();
}
