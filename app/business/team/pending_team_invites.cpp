/*
 * Shows one card for each open invitation and sends the user's answer to the service. Lists come
 * in through showInvites, first the cached one and then each one the watched stream delivers, and
 * render rebuilds the cards from them. A click goes through answer to send, which marks the
 * business as busy, waits for the service and reports in a snack bar. Cards are drawn from two
 * pieces of state, the list shown and the set of ids being answered, so render has to follow a
 * change to either.
 */
#include "app/business/team/pending_team_invites.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/business/team/team_snacks.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

PendingTeamInvites::PendingTeamInvites(QWidget *parent) : QWidget(parent) {
  setObjectName(u"pendingTeamInvites"_s);
  cards = new QVBoxLayout(this);
  cards->setContentsMargins(12, 8, 12, 4);
  cards->setSpacing(8);
  // Invitations already known show at once, before the query answers.
  showInvites(service.cachedPendingInvites());
  // A stream error is ignored, so the cards already shown stay.
  invitesSub = service.watchPendingInvites().listen(
      this, [this](const QList<BusinessMember> &list) { showInvites(list); }, [](std::exception_ptr) {});
}

QString PendingTeamInvites::sentenceFor(const BusinessMember &invite) {
  const QString role = businessRoleName(invite.role);
  // A name of blanks only counts as no name and gives the sentence without an inviter.
  const QString by = invite.invitedByName.trimmed();
  if (!by.isEmpty()) return by + u" invited you to help run this business as "_s + role + u'.';
  return u"You have been invited to help run this business as "_s + role + u'.';
}

void PendingTeamInvites::showInvites(const QList<BusinessMember> &list) {
  const bool had = !shown.isEmpty();
  shown = list;
  render();
  // Emits only when the list turns from empty to filled or back: 0 to 2 invitations emits true, 2
  // to 1 emits nothing, 1 to 0 emits false.
  if (had != !shown.isEmpty()) emit presenceChanged(!shown.isEmpty());
}

void PendingTeamInvites::render() {
  while (QLayoutItem *item = cards->takeAt(0)) {
    // A click on a card can lead back here through answer and send, so the old card must outlive
    // its own signal; the layout item, which takeAt hands over, can go at once.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  setVisible(!shown.isEmpty());
  for (const BusinessMember &invite : shown) {
    auto *card = new QFrame(this);
    card->setObjectName(u"inviteCard"_s);
    card->setProperty("businessId", invite.businessId);
    kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
      return u"QFrame#inviteCard { background: %1; border-radius: 16px; }"_s.arg(t.colors.secondaryContainer.name());
    });
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *icon = new QLabel(card);
    kit::Icons::showThemed(icon, u"groups"_s, &kit::ColorScheme::primary, 26);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    auto *title = new QLabel(invite.bestBusinessName(), card);
    title->setObjectName(u"inviteTitle"_s);
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *sentence = new QLabel(sentenceFor(invite), card);
    sentence->setObjectName(u"inviteSentence"_s);
    sentence->setTextFormat(Qt::PlainText);
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // While an answer is under way, Decline is disabled and a spinner stands in place of Join.
    const bool busy = answering.contains(invite.businessId);
    auto *decline = new QPushButton(u"Decline"_s, card);
    decline->setObjectName(u"inviteDecline"_s);
    decline->setFlat(true);
    decline->setEnabled(!busy);
    buttons->addWidget(decline);
    if (busy) {
      auto *spinner = new kit::ProgressRing(card);
      spinner->setObjectName(u"inviteSpinner"_s);
      spinner->setFixedSize(18, 18);
      buttons->addWidget(spinner);
    } else {
      auto *join = new QPushButton(u"Join business"_s, card);
      join->setObjectName(u"inviteJoin"_s);
      join->setDefault(true);
      buttons->addWidget(join);
      // The id is captured by value, because the list may be replaced before the click.
      connect(join, &QPushButton::clicked, this, [this, id = invite.businessId] { answer(id, true); });
    }
    connect(decline, &QPushButton::clicked, this, [this, id = invite.businessId] { answer(id, false); });
    column->addLayout(buttons);
    row->addLayout(column, 1);
    cards->addWidget(card);
  }
}

void PendingTeamInvites::answer(const QString &businessId, bool accept) {
  // One answer at a time for a business; an id that is not in the list does nothing.
  if (answering.contains(businessId)) return;
  for (const BusinessMember &invite : shown)
    if (invite.businessId == businessId) {
      kit::detach(send(invite, accept), u"PendingTeamInvites._respond"_s);
      return;
    }
}

// Takes the invitation by value, since a new list may replace the shown one during the wait.
kit::Task<void> PendingTeamInvites::send(BusinessMember invite, bool accept) {
  kit::Alive alive(this);
  answering.insert(invite.businessId);
  render();
  try {
    auto sending = service.respondToInvite(invite.businessId, accept);
    co_await sending;
    if (alive)
      showTeamSnack(this, accept ? u"You can now help run "_s + invite.bestBusinessName() + u". Open Business Workspace to start."_s
                                 : u"Invitation declined."_s);
  } catch (...) {
    if (alive) showTeamSnack(this, teamFailureText(std::current_exception()));
  }
  // Once the widget is gone its members must not be touched. Otherwise success and failure both
  // free the buttons; the card itself leaves only with a new list.
  if (!alive) co_return;
  answering.remove(invite.businessId);
  render();
}
