/*
 * Shows a live list of deletion requests as cards, narrowed by a status chip and a search text,
 * and lets staff mark an open one reviewed with a note. The last delivered list, the status
 * choice, the query and the uid under review are the whole state. Whatever changes one of them
 * then calls redraw, which works out the counts, chips and cards again. A review does not edit the
 * kept list: the new status shows once the live list delivers it.
 */
#include "app/admin/people/admin_account_deletion_requests_screen.h"

#include <QFrame>
#include <QSet>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/common/app_loading_states.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_deletion_view {

// The match is exact and case-sensitive; an empty or unlisted status gets the primary colour.
// Canceled uses the outline colour, or the text colour when the theme's outline is not valid.
QColor statusColour(const QString &status) {
  const kit::ThemeData &t = kit::theme();
  if (status == "open"_L1) return QColor(0xFFF59E0B);
  if (status == "reviewed"_L1) return QColor(0xFF1F9D55);
  if (status == "canceled"_L1) return t.colors.outline.isValid() ? t.colors.outline : t.colors.onBackground;
  return t.colors.primary;
}

QFrame *outlinedBox(const QString &name, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(name);
  kit::setThemedStyleSheet(box, [name](const kit::ThemeData &t) {
    // The selector names this one frame. QLabel is itself a QFrame, so a plain QFrame rule would
    // draw the border around every label inside the box too.
    return u"QFrame#%1 { border: 1px solid %2; border-radius: 14px; background: %3; }"_s.arg(
        name, t.colors.outlineVariant.name(), t.colors.surface.name());
  });
  return box;
}

QLabel *boldText(const QString &text, int pixelSize, QWidget *parent, QFont::Weight weight = QFont::Bold) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  label->setFont(f);
  return label;
}

// A bold label in a 104-wide column, then the value as selectable text ("Unavailable" when blank).
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"detailRow"_s);
  row->setProperty("label", label);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  QLabel *name = boldText(label, 13, row);
  name->setFixedWidth(104);
  name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  h->addWidget(name);
  // Only the test trims: a value of spaces shows as "Unavailable", while any other value is shown
  // with its spaces kept.
  auto *shown = new QLabel(value.trimmed().isEmpty() ? u"Unavailable"_s : value, row);
  shown->setObjectName(u"detailValue"_s);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  h->addWidget(shown, 1);
  return row;
}

// Builds a card for one state of the request and never updates it; a change of status or busy
// needs a new card. busy alters the look only of an open request, the one kind that has a button.
QWidget *requestCard(const AdminAccountDeletionRequest &r, bool busy, std::function<void()> review, QWidget *parent) {
  QFrame *card = outlinedBox(u"deletionRequestCard"_s, parent);
  card->setProperty("uid", r.uid);
  card->setProperty("busy", busy);
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(16, 16, 16, 16);
  v->setSpacing(10);
  const QColor colour = statusColour(r.status);

  auto *top = new QHBoxLayout;
  top->setSpacing(12);
  auto *badge = new QLabel(card);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  QColor tint = colour;
  tint.setAlphaF(0.12);
  // The colour is written with its alpha because name() alone leaves it out, and the badge would
  // be as solid as the icon on it. A radius of 20 on a 40 by 40 label makes a circle.
  badge->setStyleSheet(u"QLabel { background: %1; border-radius: 20px; }"_s.arg(tint.name(QColor::HexArgb)));
  kit::Icons::show(badge, u"no_accounts"_s, colour, 22);
  top->addWidget(badge);
  auto *names = new QVBoxLayout;
  names->setSpacing(2);
  QLabel *name = boldText(r.displayName.isEmpty() ? u"Talvik user"_s : r.displayName, 16, card, QFont::Black);
  name->setObjectName(u"requestName"_s);
  names->addWidget(name);
  QLabel *second = admin_moderation::mutedText(QString(), card);
  second->setObjectName(u"requestContact"_s);
  second->setWordWrap(false);
  // Without an email the uid stands in, so the line under the name still identifies the account.
  const QString contact = r.email.isEmpty() ? r.uid : r.email;
  second->setText(contact);
  second->setToolTip(contact);
  second->setMinimumWidth(0);
  // With its width hint ignored, a long address is cut off instead of widening the card; the
  // tooltip holds it in full.
  second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  names->addWidget(second);
  top->addLayout(names, 1);
  top->addWidget(admin_moderation::statusPill(r.status.isEmpty() ? u"unknown"_s : r.status, colour, card), 0, Qt::AlignTop);
  v->addLayout(top);

  v->addWidget(detailRow(u"Requested"_s, r.requestedAt, card));
  v->addWidget(detailRow(u"User ID"_s, r.uid, card));
  v->addWidget(detailRow(u"Reason"_s, r.reason, card));
  // These three rows appear only when they have a value, unlike the three above, which say
  // "Unavailable" when blank.
  if (!r.reviewedAt.isEmpty()) v->addWidget(detailRow(u"Reviewed"_s, r.reviewedAt, card));
  if (!r.reviewNote.isEmpty()) v->addWidget(detailRow(u"Admin note"_s, r.reviewNote, card));
  if (!r.canceledAt.isEmpty()) v->addWidget(detailRow(u"Canceled"_s, r.canceledAt, card));

  if (r.status == "open"_L1) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *button = new BusyButton(busy ? u"Reviewing..."_s : u"Mark reviewed"_s, card);
    button->setObjectName(u"markReviewed"_s);
    button->setDefault(true);
    kit::Icons::showThemed(button, {u"task_alt"_s, &kit::ColorScheme::onPrimary, 18});
    // While it runs, the button keeps its words and shows the ring in place of its icon.
    if (busy) kit::ButtonRing::of(button, 18, &kit::ColorScheme::onPrimary)->setBusy(true);
    // A disabled button cannot be clicked, so the same card cannot start a second review while one
    // is being saved.
    button->setEnabled(!busy);
    QObject::connect(button, &QPushButton::clicked, card, [review = std::move(review)] { review(); });
    row->addWidget(button);
    v->addLayout(row);
  }
  return card;
}

}  // namespace admin_deletion_view

namespace deletion_view = admin_deletion_view;

AdminAccountDeletionRequestsScreen::AdminAccountDeletionRequestsScreen(QWidget *parent)
    : AdminConsolePage(u"Account Deletion Requests"_s, AdminTool::accountDeletion, parent),
      service(std::make_unique<AdminService>()) {
  setObjectName(u"AdminAccountDeletionRequestsScreen"_s);
  states()->setLoadingText(u"Loading account deletion requests..."_s);
  states()->setEmpty({{u"no_accounts"_s, &kit::ColorScheme::primary, 32}, u"No deletion requests"_s,
                      u"User account deletion requests will appear here."_s},
                     u"noDeletionRequests"_s);
  column = states()->useColumn(920, {16, 16, 16, 16}, 16, u"deletionRequestList"_s);
  QWidget *holder = states()->column();

  // The panel is built once and outlives each redraw, which only updates its texts and chips, so
  // the search field keeps its text and cursor while cards come and go.
  panel = deletion_view::outlinedBox(u"deletionFilterPanel"_s, holder);
  auto *pv = new QVBoxLayout(panel);
  pv->setContentsMargins(16, 16, 16, 16);
  pv->setSpacing(10);
  pv->addWidget(deletion_view::boldText(u"Deletion request queue"_s, 18, panel));
  counts = admin_moderation::mutedText(QString(), panel, 12);
  counts->setObjectName(u"deletionStatusCounts"_s);
  pv->addWidget(counts);
  auto *searchRow = new QHBoxLayout;
  search = new QLineEdit(panel);
  search->setObjectName(u"deletionSearch"_s);
  search->setPlaceholderText(u"Search by user, email, reason, or status"_s);
  search->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  searchRow->addWidget(search, 1);
  searchCount = admin_moderation::mutedText(QString(), panel, 13);
  searchCount->setObjectName(u"deletionSearchCount"_s);
  searchCount->setWordWrap(false);
  searchRow->addWidget(searchCount);
  pv->addLayout(searchRow);
  auto *chips = new QHBoxLayout;
  chips->setSpacing(8);
  // The second string is what statusChoice is compared with: "all" turns the status test off, the
  // others must equal a request's status exactly.
  for (const auto &[text, value] : QList<std::pair<QString, QString>>{
           {u"All"_s, u"all"_s}, {u"Open"_s, u"open"_s}, {u"Reviewed"_s, u"reviewed"_s}, {u"Canceled"_s, u"canceled"_s}}) {
    auto *chip = new kit::Chip(text, panel);
    chip->setObjectName(u"deletionChip_"_s + value);
    chip->setCheckable(true);
    chip->setProperty("value", value);
    // The value is copied into the lambda, because the list being looped over is a temporary and
    // is gone by the time a chip is clicked.
    connect(chip, &kit::Chip::clicked, this, [this, value = value] { setStatusFilter(value); });
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  pv->addLayout(chips);
  column->addWidget(panel);
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    // "  Ada " is kept as "ada"; a text of spaces alone becomes empty and filters nothing.
    query = text.trimmed().toLower();
    redraw();
  });

  // For a list that has requests of which none pass the filter; the empty state set above is for
  // no requests at all. It stays hidden until a redraw hands it to cards.lay.
  noMatch = new AppEmptyState({{u"search_off"_s, &kit::ColorScheme::primary, 32}, u"No matching requests"_s,
                               u"Adjust the status filter or search text."_s},
                              holder);
  noMatch->setObjectName(u"noMatchingRequests"_s);
  noMatch->hide();
  states()->showLoading();

  // Listening starts last, since a delivery leads to redraw, which uses the panel, the counts, the
  // column and noMatch.
  live = service->watchAccountDeletionRequests().listen(
      this, [this](const QList<AdminAccountDeletionRequest> &list) { showRequests(list); },
      [this](std::exception_ptr e) { showFailure(e); });
}

AdminAccountDeletionRequestsScreen::~AdminAccountDeletionRequestsScreen() = default;

// Can be called before a list has arrived: redraw then stops early, but the choice is kept and
// applies to the first list.
void AdminAccountDeletionRequestsScreen::setStatusFilter(const QString &status) {
  statusChoice = status;
  redraw();
}

// A request must pass both the text and the status test, and the delivered order is kept. Before
// the first delivery the result is empty.
QList<AdminAccountDeletionRequest> AdminAccountDeletionRequestsScreen::filteredRequests() const {
  QList<AdminAccountDeletionRequest> out;
  if (!requests) return out;
  for (const AdminAccountDeletionRequest &r : *requests)
    if ((query.isEmpty() || r.searchableText().contains(query)) && (statusChoice == "all"_L1 || r.status == statusChoice))
      out << r;
  return out;
}

void AdminAccountDeletionRequestsScreen::showRequests(const QList<AdminAccountDeletionRequest> &list) {
  requests = list;
  redraw();
}

void AdminAccountDeletionRequestsScreen::showFailure(const std::exception_ptr &error) {
  // The empty braces stand where a retry function would go: this error view is given none.
  states()->showError(error, u"Could not load deletion requests"_s, {}, u"deletionRequestsError"_s);
}

// The status counts cover all requests, whatever the filter. With 4 open, 5 reviewed and 1
// canceled, the Open chip and no search text, the panel reads "4 open | 5 reviewed | 1 canceled"
// and "4 / 10". A request with another status counts only in the total.
void AdminAccountDeletionRequestsScreen::refreshPanel() {
  const QList<AdminAccountDeletionRequest> all = requests.value_or(QList<AdminAccountDeletionRequest>{});
  const auto count = [&all](const char *status) {
    return std::count_if(all.begin(), all.end(),
                         [status](const AdminAccountDeletionRequest &r) { return r.status == QLatin1String(status); });
  };
  counts->setText(u"%1 open | %2 reviewed | %3 canceled"_s.arg(count("open")).arg(count("reviewed")).arg(count("canceled")));
  searchCount->setText(u"%1 / %2"_s.arg(filteredRequests().size()).arg(all.size()));
  // The highlight follows statusChoice, not the click, so a filter set from code moves it as well.
  for (kit::Chip *chip : panel->findChildren<kit::Chip *>())
    chip->setSelected(chip->property("value").toString() == statusChoice);
}

void AdminAccountDeletionRequestsScreen::redraw() {
  // Without records to show, the panel and cards are left alone; everything below relies on this
  // check.
  if (!admin_moderation::hasRecords(states(), requests)) return;
  refreshPanel();
  const QList<AdminAccountDeletionRequest> shown = filteredRequests();
  // The test for an empty reviewingUid matters: with no review running, a request whose uid is
  // blank would otherwise equal it and be drawn as busy.
  cards.lay(
      column, shown, [this](const AdminAccountDeletionRequest &r) { return !reviewingUid.isEmpty() && r.uid == reviewingUid; },
      [this](const AdminAccountDeletionRequest &r, bool busy) {
        // Each button holds its own copy of the request, as the filtered list is local and gone
        // when the button is clicked.
        return deletion_view::requestCard(
            r, busy, [this, r] { kit::detach(reviewRequest(r), "AdminAccountDeletionRequestsScreen._reviewRequest"); },
            column->parentWidget());
      },
      noMatch);
  states()->showContent();
}

// The request is taken by value, so it stays in the coroutine while the dialog is open and the
// save runs, even if a new delivery replaces the cards meanwhile. After each wait alive is checked
// before the screen is touched.
kit::Task<void> AdminAccountDeletionRequestsScreen::reviewRequest(AdminAccountDeletionRequest request) {
  kit::Alive alive(this);
  const QString hint = u"Record the support outcome for "_s + request.email + u"."_s;
  auto asking = kit::showDialog(this, [hint]() -> QWidget * {
    return admin_moderation::noteDialog(u"deletionReviewDialog"_s, u"Review deletion request"_s, hint, u"Mark reviewed"_s);
  });
  const kit::Value answer = co_await asking;
  // Any answer that is not a map ends the review here, with nothing saved and no message.
  if (!alive || !answer.isMap()) co_return;
  QString note = answer.asMap().value(u"note"_s).asString().trimmed();
  // A note is optional: a blank one, or one of spaces, is saved as this sentence.
  if (note.isEmpty()) note = u"Reviewed for account support follow-up."_s;

  // Set only after the dialog has answered, so the card turns busy for the save and not while
  // staff are still writing. The redraw is what shows it.
  reviewingUid = request.uid;
  redraw();
  std::exception_ptr failure;
  try {
    auto saving = service->reviewAccountDeletionRequest(request, note);
    co_await saving;
  } catch (...) {
    // Kept rather than reported at once, so that the alive check comes before the message, which
    // needs the screen.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) ErrorHandler::show(this, failure, ShowOptions{.message = u"Could not review deletion request."_s});
  else ErrorHandler::success(this, u"Deletion request marked reviewed."_s);
  // Done after success and failure alike. The redraw gives the card its normal button back, so a
  // failed review can be tried again.
  reviewingUid.clear();
  redraw();
}

namespace {
// Evaluated when the program's globals are initialised; that alone makes the screen reachable
// under this destination, with a new screen for each call of the function.
[[maybe_unused]] const bool adminAccountDeletionDestination = Destinations::add(
    destination::adminAccountDeletion, [] { return new AdminAccountDeletionRequestsScreen(); });
}  // namespace
