/*
 * Finds a person as the user types and opens the business's chat with them. A keystroke goes to
 * typed, which restarts a quiet timer; its timeout runs search, whose early and final answers pass
 * through showResults to rebuild. rebuild draws the list from results, searching and opening, so
 * code that changes one of them must call it afterwards. A click on a row runs openChatWith, which
 * gets the chat id from the server and puts the conversation in this screen's place.
 */
#include "app/business/business_new_chat_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/business/business_inbox_service.h"
#include "app/business/business_team_service.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One person found: avatar, name and @username, and the chat mark (a ring while their chat opens).
QPushButton *businessCustomerRow(const UserModel &person, bool openingThis, bool enabled) {
  auto *row = new QPushButton;
  row->setObjectName(u"customerRow:"_s + person.uid);
  row->setFlat(true);
  row->setMinimumHeight(56);
  row->setEnabled(enabled);
  row->setAccessibleName(person.safeDisplayName());
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(8, 6, 8, 6);
  line->setSpacing(12);
  line->addWidget(new UserAvatar(person, 22, u"?"_s));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto *name = new QLabel(person.safeDisplayName());
  name->setObjectName(u"customerName"_s);
  name->setTextFormat(Qt::PlainText);
  texts->addWidget(name);
  // The name is trimmed before the test, so a username of spaces adds no line with a lone @.
  if (const QString username = person.username.value_or(QString()).trimmed(); !username.isEmpty()) {
    auto *handle = new QLabel(u"@"_s + username);
    handle->setObjectName(u"customerUsername"_s);
    handle->setTextFormat(Qt::PlainText);
    kit::setThemedColor(handle, &kit::ColorScheme::onSurfaceVariant);
    texts->addWidget(handle);
  }
  line->addLayout(texts, 1);
  if (openingThis) {
    auto *ring = new kit::ProgressRing;
    ring->setObjectName(u"customerOpening"_s);
    ring->setDiameter(18);
    ring->setStrokeWidth(2);
    line->addWidget(ring);
  } else {
    auto *mark = new QLabel;
    kit::Icons::showThemed(mark, u"chat"_s, &kit::ColorScheme::primary, 20);
    line->addWidget(mark);
  }
  return row;
}

}  // namespace

BusinessNewChatScreen::BusinessNewChatScreen(QString id, QString name, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)), timer(new kit::Timer(this)) {
  setObjectName(u"BusinessNewChatScreen"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(u"Message a customer"_s, this));

  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  auto *box = new QWidget(holder);
  box->setMaximumWidth(640);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  centre->addWidget(box);

  auto *fieldRow = new QHBoxLayout;
  field = new QLineEdit(box);
  field->setObjectName(u"customerSearch"_s);
  field->setPlaceholderText(u"Search by name, username or phone"_s);
  field->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  fieldRow->addWidget(field, 1);
  ring = new kit::ProgressRing(box);
  ring->setObjectName(u"customerSearching"_s);
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  ring->hide();
  fieldRow->addWidget(ring);
  column->addLayout(fieldRow);

  auto *note = new QLabel(u"They will hear from "_s + businessName +
                              u", with your name on each reply. Your whole team sees the chat."_s,
                          box);
  note->setObjectName(u"customerNote"_s);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  kit::setThemedColor(note, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(note);

  // Said before anyone is picked: the server opens no chat with a new customer for an unverified
  // business, so nobody should search only to be refused.
  unverifiedNote = new QLabel(unverifiedText, box);
  unverifiedNote->setObjectName(u"customerUnverified"_s);
  unverifiedNote->setWordWrap(true);
  unverifiedNote->setContentsMargins(12, 10, 12, 10);
  kit::setThemedStyleSheet(unverifiedNote, [](const kit::ThemeData &t) {
    return u"QLabel { background: %1; color: %2; border-radius: 12px; }"_s.arg(t.colors.tertiaryContainer.name(),
                                                                              t.colors.onTertiaryContainer.name());
  });
  unverifiedNote->hide();
  column->addWidget(unverifiedNote);
  // The id becomes one segment of the document path. An empty id or one holding a slash would name
  // a different path, so no listener is started and the notice stays hidden.
  if (cloud::Firestore *db = AppCloud::firestore(); db && !businessId.isEmpty() && !businessId.contains(u'/'))
    profile = db->doc(u"businessProfiles/"_s + businessId)
                  .snapshots()
                  .listen(
                      this,
                      [this](const cloud::DocumentSnapshot &doc) {
                        // A missing profile counts as unverified, as does a status other than
                        // "verified". The notice goes away by itself when the profile changes
                        // while the screen is open; a failed listen leaves it as it was.
                        unverifiedNote->setVisible(!doc.exists() || doc.data().value(u"status"_s).asString() != u"verified"_s);
                      },
                      [](std::exception_ptr) {});

  noMatch = new QLabel(box);
  noMatch->setObjectName(u"customerNoMatch"_s);
  noMatch->setTextFormat(Qt::PlainText);
  noMatch->setAlignment(Qt::AlignCenter);
  noMatch->setWordWrap(true);
  noMatch->hide();
  column->addWidget(noMatch);
  auto *list = new QWidget(box);
  rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  column->addWidget(list);
  column->addStretch(1);
  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);

  connect(field, &QLineEdit::textChanged, this, &BusinessNewChatScreen::typed);
  // The query is read when the timer fires, not when it was started, so it is the text after the
  // last keystroke.
  connect(timer, &kit::Timer::timeout, this,
          [this] { kit::detach(search(field->text().trimmed()), u"BusinessNewChatScreen._search"_s); });
  field->setFocus();
}

BusinessNewChatScreen::~BusinessNewChatScreen() = default;

QStringList BusinessNewChatScreen::shownIds() const {
  QStringList ids;
  for (const UserModel &u : results) ids << u.uid;
  return ids;
}

const QString BusinessNewChatScreen::unverifiedText =
    u"Until Talvik verifies your business, you can message only customers who have written to it or are in its "
    "customer book. Verify the business to message anyone on Talvik."_s;

// isHidden tells whether the label itself was hidden, so the answer is right even before the
// screen is on display, when isVisible would still be false.
QString BusinessNewChatScreen::unverifiedLine() const { return unverifiedNote->isHidden() ? QString() : unverifiedNote->text(); }

QString BusinessNewChatScreen::noMatchLine() const { return noMatch->isHidden() ? QString() : noMatch->text(); }

// Typing "an" and then "ann" within the quiet time gives one search, for "ann": the second
// keystroke stops the timer set by the first. Deleting back to "a" clears the list at once and
// starts none.
void BusinessNewChatScreen::typed(const QString &text) {
  timer->stop();
  const QString query = text.trimmed();
  if (query.size() < 2) {
    results.clear();
    searching = false;
    rebuild();
    return;
  }
  // Set before the search itself starts, so the ring covers the quiet time too and the no-match
  // line cannot flash between keystrokes. The earlier results stay listed until new ones come.
  searching = true;
  rebuild();
  timer->start(searchQuiet);
}

// Runs one query to its end. Searches may overlap, since a new one does not cancel the old, so
// each answer is shown only while the field still holds the query it was made for.
kit::Task<void> BusinessNewChatScreen::search(QString query) {
  kit::Alive alive(this);
  try {
    // Early results are listed while searching stays true: the ring keeps turning, and an empty
    // early list does not yet say that nobody matches.
    auto finding = chats.searchUsers(query, [this, alive, query](const QList<UserModel> &local) {
      if (alive && field->text().trimmed() == query) showResults(local);
    });
    QList<UserModel> found = co_await finding;
    if (!alive) co_return;
    {
      BusinessTeamService team;
      // A second lookup is given the query and the people found so far, and its list replaces
      // them. The service object is held in the block so that it outlives the wait.
      auto adding = team.withPhoneHolder(businessId, query, found);
      found = co_await adding;
      if (!alive) co_return;
    }
    if (field->text().trimmed() != query) co_return;  // a newer search is on its way
    searching = false;
    showResults(found);
  } catch (...) {
    // A stale failure must not switch off the ring of a newer search. A current one raises no
    // message; whoever is already listed stays.
    if (!alive || field->text().trimmed() != query) co_return;
    searching = false;
    rebuild();
  }
}

void BusinessNewChatScreen::showResults(const QList<UserModel> &people) {
  results.clear();
  for (const UserModel &u : people)
    if (u.uid != businessId) results << u;  // never the owner's own account
  rebuild();
}

// Draws the list again from the fields. With the query "ann", no results and searching false, the
// no-match line appears; with searching true, or a query of one letter, it stays hidden.
void BusinessNewChatScreen::rebuild() {
  ring->setVisible(searching);
  const QString query = field->text().trimmed();
  const bool nobody = query.size() >= 2 && !searching && results.isEmpty();
  noMatch->setText(nobody ? u"Nobody on Talvik matches \""_s + query + u"\"."_s : QString());
  noMatch->setHidden(!nobody);
  // A rebuild can be set off by a click on one of these rows, so the widget is deleted later, not
  // while its own signal is still running. The layout item is separate and is deleted here.
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const UserModel &person : results) {
    // While a chat opens, all rows are disabled and only the chosen one has the ring. With opening
    // empty, the comparison is false for each person and the rows can be clicked.
    QPushButton *row = businessCustomerRow(person, opening == person.uid, !opening.has_value());
    const QString uid = person.uid;
    connect(row, &QPushButton::clicked, this,
            [this, uid] { kit::detach(openChatWith(uid), u"BusinessNewChatScreen._openChat"_s); });
    rows->addWidget(row);
  }
}

// Lets one chat open at a time: opening is set before the wait and cleared only after a failure,
// which makes the rows usable again.
kit::Task<void> BusinessNewChatScreen::openChatWith(QString customerId) {
  if (opening) co_return;
  opening = customerId;
  rebuild();
  kit::Alive alive(this);
  try {
    auto asking = BusinessInboxService().openChat(businessId, customerId);
    const QString chatId = co_await asking;
    if (!alive) co_return;
    // The conversation takes this screen's place: back from it returns to where the search began.
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
    // Started after the pop, which would otherwise take away the chat instead of this screen. It
    // is detached because this screen may be destroyed meanwhile; from here on the code uses only
    // the local chatId.
    kit::detach(NavigationService::openChatById(chatId), u"BusinessNewChatScreen._openChat"_s);
    co_return;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  if (!alive) co_return;
  opening.reset();
  rebuild();
}

namespace {
// The constant exists for its initialiser, which registers the screen at program start, so other
// code can open it by destination without including this class.
[[maybe_unused]] const bool businessNewChatDestination = Destinations::add<PayableBusiness>(
    destination::businessNewChat, [](const PayableBusiness &b) { return new BusinessNewChatScreen(b.id, b.businessName); });
}  // namespace
