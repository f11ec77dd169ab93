/*
 * Shows one business's ride page: the user's own driver card, and for those who manage it the
 * operator status, driver share and driver list. reload starts load, which asks DriveService for
 * the view and hands the answer to showView or showError; both replace what is on screen and emit
 * viewShown. The actions that change something ask for input where needed, pass the service call
 * to run, and reload when it succeeds. These methods are coroutines, so after each wait they check
 * that the screen still exists before using it.
 */
#include "app/rides/drive_hub_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/people/person_suggest_field.h"
#include "app/rides/drive_service.h"
#include "app/rides/driver_mode_screen.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor hubGreen{0xFF1F9D55};
const QColor hubAmber{0xFFB26A00};

// For display only: 72.5 reads "73", while setShare sends the number as it was typed.
QString noDecimals(double v) { return QString::number(std::round(v), 'f', 0); }

// The failure's text as the page shows it: a DriveException's message, else the error's text without
// a leading "Exception: ".
QString hubFailureText(const std::exception_ptr &error) {
  // Rethrowing is the way to see the type behind an exception_ptr. The pointer must not be null,
  // so call this only after something was caught. A thrown value that is no exception object gives
  // an empty text.
  try {
    std::rethrow_exception(error);
  } catch (const DriveException &e) {
    return e.message();
  } catch (const std::exception &e) {
    QString text = QString::fromUtf8(e.what());
    // 11 is the length of "Exception: " with its blank.
    if (text.startsWith(u"Exception: "_s)) text = text.mid(11);
    return text;
  } catch (...) {
  }
  return {};
}

QLabel *hubText(const QString &text, int pixels, bool bold, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(pixels);
  if (bold) f.setWeight(QFont::Bold);
  label->setFont(f);
  return label;
}

QLabel *hubMuted(const QString &text, QWidget *parent) {
  QLabel *label = hubText(text, 13, false, parent);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

QFrame *hubCard(QWidget *parent) {
  auto *card = new QFrame(parent);
  card->setObjectName(u"hubCard"_s);
  // The rule is tied to the object name, since the labels inside are QFrames too and would each
  // draw a border otherwise. A caller that renames the card loses the look.
  kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
    return u"QFrame#hubCard { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(t.colors.surface.name(),
                                                                                                  t.colors.outlineVariant.name());
  });
  return card;
}

// The glyph is a character of the icon font, so the label needs both the text and that font to
// show it.
QLabel *hubIcon(const QString &glyph, const QColor &color, QWidget *parent) {
  auto *icon = new QLabel(kit::Icons::glyph(glyph), parent);
  icon->setFont(kit::Icons::font(24));
  icon->setStyleSheet(u"color: %1; background: transparent; border: 0;"_s.arg(color.name()));
  return icon;
}

// The sheet that lists a new driver; it closes with true once the server has the row.
class DriveHubAddDriverSheet : public QWidget {
 public:
  // Builds the form in one column, with the car's four fields in two rows. Nothing is checked
  // while typing; send reads the fields when the button is clicked.
  DriveHubAddDriverSheet(QString businessId, QWidget *parent = nullptr) : QWidget(parent), business(std::move(businessId)) {
    setObjectName(u"DriveHubAddDriverSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(10);
    column->addWidget(hubText(u"List a driver"_s, 18, true, this));
    column->addWidget(hubMuted(
        u"They need a Talvik account with the verification mark. They accept on their phone, then you approve them."_s, this));
    // The sheet keeps this edit and reads it itself in send. PersonSuggestField only writes "@"
    // and a user name into it, so a picked person and a typed address or number go out the same
    // way.
    driver = new QLineEdit(this);
    driver->setObjectName(u"driver"_s);
    column->addWidget(
        new PersonSuggestField(driver, u"Driver: type their name or @username"_s, u"An email or phone number works too."_s, {}, this));
    const auto field = [this](const QString &name, const QString &label, const QString &hint, Qt::InputMethodHints hints) {
      auto *edit = new QLineEdit(this);
      edit->setObjectName(name);
      // These edits have no label beside them, so the placeholder carries both name and example:
      // "Make (Toyota)", or just "Colour" when there is no example.
      edit->setPlaceholderText(hint.isEmpty() ? label : label + u" ("_s + hint + u")"_s);
      edit->setAccessibleName(label);
      edit->setInputMethodHints(hints);
      return edit;
    };
    licence = field(u"licenceNumber"_s, u"Driving licence number"_s, {}, Qt::ImhUppercaseOnly);
    expiry = field(u"licenceExpiry"_s, u"Licence expiry"_s, u"YYYY-MM-DD"_s, Qt::ImhDate);
    make = field(u"make"_s, u"Make"_s, u"Toyota"_s, Qt::ImhNone);
    model = field(u"model"_s, u"Model"_s, u"Corolla"_s, Qt::ImhNone);
    colour = field(u"colour"_s, u"Colour"_s, {}, Qt::ImhNone);
    plate = field(u"plate"_s, u"Plate number"_s, {}, Qt::ImhUppercaseOnly);
    column->addWidget(licence);
    column->addWidget(expiry);
    for (const auto &[a, b] : {std::pair{make, model}, std::pair{colour, plate}}) {
      auto *row = new QHBoxLayout;
      row->setSpacing(10);
      row->addWidget(a, 1);
      row->addWidget(b, 1);
      column->addLayout(row);
    }
    error = new QLabel(this);
    error->setObjectName(u"listDriverError"_s);
    error->setWordWrap(true);
    kit::setThemedColor(error, &kit::ColorScheme::error);
    error->hide();
    column->addWidget(error);
    save = new QPushButton(u"List driver"_s, this);
    save->setObjectName(u"listDriver"_s);
    save->setMinimumHeight(48);
    kit::setButtonVariant(save, kit::ButtonVariant::Filled);
    connect(save, &QPushButton::clicked, this, [this] { kit::detach(send(), u"DriveHubScreen._AddDriverSheet._save"_s); });
    column->addWidget(save);
  }

 private:
  kit::Task<void> send() {
    // A second click while the first request is out ends here, before anything is changed.
    if (saving) co_return;
    saving = true;
    save->setEnabled(false);
    save->setText(u"Listing..."_s);
    error->clear();
    error->hide();
    // The sheet can be closed during the request, which destroys this object while the coroutine
    // still waits. All use of members after the wait depends on this pointer.
    QPointer<DriveHubAddDriverSheet> self(this);
    const kit::Map vehicle{{"make", make->text().trimmed()},
                           {"model", model->text().trimmed()},
                           {"colour", colour->text().trimmed()},
                           {"plate", plate->text().trimmed()}};
    std::exception_ptr failure;
    try {
      DriveService drive;
      auto listing = drive.listDriver(business, driver->text().trimmed(), licence->text().trimmed(), expiry->text().trimmed(), vehicle);
      co_await listing;
    } catch (...) {
      // Kept for later, because the sheet must first be known to exist before the text can be
      // shown in it.
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
      // The true tells addDriver that a driver was listed; any other way of closing does not count
      // as success there.
      if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(true);
      if (!self) co_return;
    } else {
      error->setText(hubFailureText(failure));
      error->show();
    }
    // After a failure the button comes back and the typed text is still there for another try.
    saving = false;
    save->setEnabled(true);
    save->setText(u"List driver"_s);
  }

  QString business;
  QLineEdit *driver, *licence, *expiry, *make, *model, *colour, *plate;
  QLabel *error;
  QPushButton *save;
  bool saving = false;
};

}  // namespace

// Sets up the header and a stack of pages, then starts the first load. The loading page is on top
// until the first answer comes. Later reloads leave the current page in view, since nothing here
// switches back to the loading page.
DriveHubScreen::DriveHubScreen(QString businessId, QWidget *parent) : QWidget(parent), business(std::move(businessId)) {
  setObjectName(u"DriveHubScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header = new PageHeader(u"Talvik Ride"_s, this);
  auto *refresh = new QToolButton(header);
  refresh->setObjectName(u"refresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setText(kit::Icons::glyph(u"refresh"_s));
  refresh->setFont(kit::Icons::font(22));
  refresh->setAutoRaise(true);
  connect(refresh, &QToolButton::clicked, this, &DriveHubScreen::reload);
  header->addAction(refresh);
  column->addWidget(header);
  pages = new QStackedWidget(this);
  pages->addWidget(new AppLoadingState(u"Reading Talvik Ride..."_s, pages));
  scroll = new QScrollArea(pages);
  scroll->setObjectName(u"hubList"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  pages->addWidget(scroll);
  // The mouse events of a scroll area arrive at its viewport, so the filter for pulling down sits
  // there and not on the scroll area.
  scroll->viewport()->installEventFilter(this);
  column->addWidget(pages, 1);
  reload();
}

// Adds "pull down to reload" by watching press and release. It only looks on: every event still
// goes to the base class, so scrolling and clicks work as before.
bool DriveHubScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched != scroll->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *e = static_cast<QMouseEvent *>(event);
      // A pull counts only if it starts with the left button while the list is at its top. Any
      // other press forgets an earlier start.
      if (e->button() == Qt::LeftButton && scroll->verticalScrollBar()->value() == 0) pullFrom = e->position();
      else pullFrom.reset();
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto *e = static_cast<QMouseEvent *>(event);
      // The pointer must have moved down by at least pullToReload since the press, with the list
      // still at its top. The distance is judged at release, so dragging back up before letting go
      // cancels the reload.
      const bool pulled = pullFrom && e->position().y() - pullFrom->y() >= pullToReload &&
                          scroll->verticalScrollBar()->value() == 0;
      pullFrom.reset();
      if (pulled) reload();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// Gives each request a higher number than the one before. After two quick calls with tickets 1 and
// 2, the answer to 1 is ignored whether it comes first or last, and so is its failure.
void DriveHubScreen::reload() {
  const int ticket = ++latestTicket;
  kit::detach(load(ticket), u"DriveHubScreen._reload"_s);
}

kit::Task<void> DriveHubScreen::load(int ticket) {
  QPointer<DriveHubScreen> self(this);
  std::optional<DriveOperatorView> answer;
  std::exception_ptr failure;
  try {
    // The service lives in the coroutine's frame, so it is still there when the answer arrives.
    DriveService drive;
    auto reading = drive.operatorView(business);
    answer = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  // An older request answering after a newer one is dropped.
  if (!self || ticket != latestTicket) co_return;
  if (answer) showView(*answer);
  else showError(failure);
}

// Builds a new error page each time, since the text depends on the error, and takes the old one
// out of the stack first so that pages do not pile up. Its button calls reload.
void DriveHubScreen::showError(std::exception_ptr error) {
  if (errorPage) {
    pages->removeWidget(errorPage);
    errorPage->deleteLater();
  }
  errorPage = AppErrorState::fromError(error, {u"Could not load Talvik Ride"_s, [this] { reload(); }}, pages);
  errorPage->setObjectName(u"hubError"_s);
  pages->addWidget(errorPage);
  pages->setCurrentWidget(errorPage);
  // No view is on screen now, so the last one is forgotten.
  shownView.reset();
  emit viewShown();
}

// Builds the whole content anew from the view and swaps it in. A driver gets the driver mode card,
// a manager the operator section, and someone who is both gets both. Whoever is neither reads a
// single line saying who runs the page.
void DriveHubScreen::showView(const DriveOperatorView &v) {
  shownView = v;
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  if (v.isDriver) {
    auto *card = new QPushButton(content);
    card->setObjectName(u"driverModeCard"_s);
    card->setCursor(Qt::PointingHandCursor);
    // A button takes its size hint from its own text, and this one has none. The minimum height
    // makes room for the labels laid out inside it.
    card->setMinimumHeight(64);
    kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
      return u"QPushButton#driverModeCard { background: %1; border: 1px solid %2; border-radius: 14px; text-align: left; }"_s.arg(
          t.colors.surface.name(), t.colors.outlineVariant.name());
    });
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(hubIcon(u"local_taxi"_s, kit::theme().colors.primary, card));
    auto *texts = new QVBoxLayout;
    texts->addWidget(hubText(u"Driver mode"_s, 15, true, card));
    // The line speaks of the user's own row: a manager who also drives sees every row of the business.
    const QString me = AppCloud::currentUid();
    // Points into v.drivers, so it is good only during this call. With no rows at all it stays
    // null and the general line is used.
    const DriveDriver *own = v.drivers.isEmpty() ? nullptr : &v.drivers.first();
    for (const DriveDriver &row : v.drivers)
      if (!me.isEmpty() && row.uid == me) own = &row;
    const QString line = own ? driverStatusLine(*own) : u"Take rides for this business"_s;
    QLabel *second = hubMuted(line, card);
    second->setObjectName(u"driverModeLine"_s);
    texts->addWidget(second);
    row->addLayout(texts, 1);
    row->addWidget(hubIcon(u"chevron_right"_s, kit::theme().colors.onSurfaceVariant, card));
    // Lets clicks on the icons and texts go through to the button beneath them.
    for (QLabel *l : card->findChildren<QLabel *>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(card, &QPushButton::clicked, this, &DriveHubScreen::openDriverMode);
    column->addWidget(card);
  }
  if (v.canManage()) {
    column->addWidget(operatorSection(v, content));
  } else if (!v.isDriver) {
    QLabel *only = hubMuted(u"Only the owner or a manager runs Talvik Ride for this business."_s, content);
    only->setObjectName(u"onlyManagers"_s);
    only->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(only);
  }
  column->addStretch(1);
  // setWidget would delete the previous content at once. Taking it out first leaves its end to
  // deleteLater, which waits for the event loop, so code of the old content that is still running
  // can finish.
  QWidget *old = scroll->takeWidget();
  scroll->setWidget(content);
  if (old) old->deleteLater();
  pages->setCurrentWidget(scroll);
  emit viewShown();
}

// Builds one of two things. A business that never applied, or was declined, gets the pitch with
// the apply button and nothing else. Any other status gets the status card, the driver share and
// the list of drivers.
QWidget *DriveHubScreen::operatorSection(const DriveOperatorView &v, QWidget *parent) {
  auto *section = new QWidget(parent);
  section->setObjectName(u"operatorSection"_s);
  auto *column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const QString fee = QString::number(v.talvikFeePercent);
  if (v.status.isEmpty() || v.status == u"declined"_s) {
    column->addWidget(hubText(u"Run rides with your own drivers"_s, 18, true, section));
    column->addWidget(hubMuted(u"Your business becomes a Talvik Ride operator. You list your drivers, approve them, and set their "
                               "share. Riders pay from their Talvik wallets; each fare is split at the end of the trip: the "
                               "driver's share to their wallet, the rest to this business wallet, less Talvik's "_s +
                                   fee + u"% fee."_s,
                               section));
    // The note of an earlier decision appears only after a refusal; a business without a status
    // has nothing to report.
    if (v.status == u"declined"_s && !v.decisionNote.isEmpty()) {
      QLabel *note = hubText(u"Last application: "_s + v.decisionNote, 13, false, section);
      note->setObjectName(u"lastApplication"_s);
      note->setStyleSheet(u"color: %1;"_s.arg(hubAmber.name()));
      column->addWidget(note);
    }
    auto *applyButton = new QPushButton(kit::Icons::glyph(u"local_taxi"_s) + u"  Apply to run rides"_s, section);
    applyButton->setObjectName(u"applyToRun"_s);
    applyButton->setMinimumHeight(48);
    kit::setButtonVariant(applyButton, kit::ButtonVariant::Filled);
    connect(applyButton, &QPushButton::clicked, this, [this] { kit::detach(apply(), u"DriveHubScreen._apply"_s); });
    column->addWidget(applyButton);
    return section;
  }

  QFrame *opCard = hubCard(section);
  opCard->setObjectName(u"hubCard"_s);
  auto *opRow = new QHBoxLayout(opCard);
  opRow->setContentsMargins(14, 12, 14, 12);
  const bool approved = v.status == u"approved"_s;
  opRow->addWidget(hubIcon(approved ? u"verified"_s : u"hourglass_top"_s, approved ? hubGreen : hubAmber, opCard), 0, Qt::AlignTop);
  auto *opTexts = new QVBoxLayout;
  opTexts->addWidget(hubText(v.businessName.isEmpty() ? u"Operator"_s : v.businessName, 15, true, opCard));
  // The raw status is the starting text, so one that the branches below do not know is shown as it
  // came.
  QString line = v.status;
  if (v.status == u"applied"_s) line = u"Application sent. Talvik is reviewing it."_s;
  else if (approved)
    line = u"Approved. Your drivers can take rides in "_s + (v.cities.isEmpty() ? u"your city"_s : v.cities.join(u", "_s)) + u"."_s;
  else if (v.status == u"suspended"_s)
    line = u"Paused by Talvik"_s + (v.decisionNote.isEmpty() ? QString() : u": "_s + v.decisionNote);
  QLabel *opLine = hubMuted(line, opCard);
  opLine->setObjectName(u"operatorLine"_s);
  opTexts->addWidget(opLine);
  opRow->addLayout(opTexts, 1);
  column->addWidget(opCard);

  QFrame *shareCard = hubCard(section);
  auto *shareRow = new QHBoxLayout(shareCard);
  shareRow->setContentsMargins(14, 12, 14, 12);
  auto *shareTexts = new QVBoxLayout;
  QLabel *shareLine = hubText(u"Drivers keep "_s + noDecimals(v.driverSharePercent) + u"% of each fare"_s, 15, true, shareCard);
  shareLine->setObjectName(u"shareLine"_s);
  shareTexts->addWidget(shareLine);
  shareTexts->addWidget(hubMuted(u"After Talvik's "_s + fee + u"% fee. The rest goes to this business wallet."_s, shareCard));
  shareRow->addLayout(shareTexts, 1);
  // A manager sees the share but has no button to change it.
  if (v.role == u"owner"_s) {
    auto *change = new QPushButton(u"Change"_s, shareCard);
    change->setObjectName(u"changeShare"_s);
    kit::setButtonVariant(change, kit::ButtonVariant::Text);
    // Copied because the button can be clicked long after the view passed in here is gone.
    const double current = v.driverSharePercent;
    connect(change, &QPushButton::clicked, this, [this, current] { kit::detach(setShare(current), u"DriveHubScreen._setShare"_s); });
    shareRow->addWidget(change);
  }
  column->addWidget(shareCard);

  auto *heading = new QHBoxLayout;
  QLabel *count = hubText(u"Drivers · "_s + QString::number(v.drivers.size()), 16, true, section);
  count->setObjectName(u"driversHeading"_s);
  heading->addWidget(count, 1);
  auto *add = new QPushButton(kit::Icons::glyph(u"person_add"_s) + u"  List a driver"_s, section);
  add->setObjectName(u"listADriver"_s);
  kit::setButtonVariant(add, kit::ButtonVariant::Text);
  connect(add, &QPushButton::clicked, this, [this] { kit::detach(addDriver(), u"DriveHubScreen._addDriver"_s); });
  heading->addWidget(add);
  column->addLayout(heading);
  if (v.drivers.isEmpty()) {
    QLabel *none = hubMuted(u"No drivers yet. List one with their Talvik email, phone number or @username."_s, section);
    none->setObjectName(u"noDrivers"_s);
    column->addWidget(none);
  }
  // Cards appear in the order in which the service listed the drivers.
  for (const DriveDriver &row : v.drivers) column->addWidget(driverCard(row, section));
  return section;
}

// Shows one driver with car, licence and status, and a menu of what can be done in that status.
// The card carries the driver's uid as a property, because all cards share one object name.
QWidget *DriveHubScreen::driverCard(const DriveDriver &row, QWidget *parent) {
  QFrame *card = hubCard(parent);
  card->setProperty("driverUid", row.uid);
  auto *line = new QHBoxLayout(card);
  line->setContentsMargins(14, 12, 8, 12);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(hubText(row.displayName.isEmpty() ? u"Driver"_s : row.displayName, 15, true, card));
  QString car = row.vehicle.describe();
  // The dot stands only between two texts: a plate without a description is shown alone, and a
  // description without a plate ends without a dot.
  if (!row.vehicle.plate.isEmpty()) car = car.isEmpty() ? row.vehicle.plate : car + u" · "_s + row.vehicle.plate;
  // Lines that come out empty are left out, such as the car line when neither description nor
  // plate is known. The licence line always has text.
  for (const QString &text : {car, u"Licence "_s + (row.licenceNumber.isEmpty() ? u"not entered"_s : row.licenceNumber),
                              rowStatusLine(row.status)})
    if (!text.isEmpty()) texts->addWidget(hubMuted(text, card));
  line->addLayout(texts, 1);
  auto *more = new QToolButton(card);
  more->setObjectName(u"driverMenu"_s);
  more->setText(kit::Icons::glyph(u"more_vert"_s));
  more->setFont(kit::Icons::font(20));
  more->setAccessibleName(u"Change this driver"_s);
  more->setAutoRaise(true);
  more->setPopupMode(QToolButton::InstantPopup);
  more->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
  // setMenu does not take ownership, so the menu gets the button as its parent and goes away with
  // the card.
  auto *menu = new QMenu(more);
  for (const auto &[label, action] : rowActions(row.status)) {
    QAction *a = menu->addAction(label);
    // Keeps the action's key next to the translated-free label, so an entry can be recognised
    // without comparing its text.
    a->setData(action);
    // Row and action are copied into the handler, as the view they come from may be replaced
    // before the click. The action is named again in the capture because a structured binding
    // cannot be captured by a plain copy in older C++.
    connect(a, &QAction::triggered, this,
            [this, row, action = action] { kit::detach(driverAction(row, action), u"DriveHubScreen._driverAction"_s); });
  }
  more->setMenu(menu);
  line->addWidget(more, 0, Qt::AlignTop);
  return card;
}

// The status in words addressed to the driver, for the driver mode card. Only a pause adds the
// note, as in "Paused by the business: " and the reason. An unknown status is shown as it is.
QString DriveHubScreen::driverStatusLine(const DriveDriver &row) {
  if (row.status == u"invited"_s) return u"You were listed. Accept to start."_s;
  if (row.status == u"accepted"_s) return u"Waiting for the business to approve you."_s;
  if (row.status == u"approved"_s) return u"Approved. Go online to take rides."_s;
  if (row.status == u"suspended"_s) return u"Paused by the business"_s + (row.note.isEmpty() ? QString() : u": "_s + row.note);
  return row.status;
}

// The same statuses as in driverStatusLine, but worded for the manager who reads the list.
QString DriveHubScreen::rowStatusLine(const QString &status) {
  if (status == u"invited"_s) return u"Invited - waiting for them to accept"_s;
  if (status == u"accepted"_s) return u"Accepted - approve once their licence and BVN check out"_s;
  if (status == u"approved"_s) return u"Approved to drive"_s;
  if (status == u"suspended"_s) return u"Paused"_s;
  return status;
}

// Pairs of menu text and action key. The keys are sent to the service unchanged, and driverAction
// compares against the same words, so they must stay in step. An approved driver gets "Pause" and
// "Remove"; an invited one, or one with an unknown status, only "Remove".
QList<std::pair<QString, QString>> DriveHubScreen::rowActions(const QString &status) {
  QList<std::pair<QString, QString>> out;
  if (status == u"accepted"_s) out.append({u"Approve to drive"_s, u"approve"_s});
  if (status == u"approved"_s) out.append({u"Pause"_s, u"suspend"_s});
  if (status == u"suspended"_s) out.append({u"Put back on the road"_s, u"reinstate"_s});
  out.append({u"Remove"_s, u"remove"_s});
  return out;
}

// Splits at commas and trims each part: "Abuja, , Kano" gives Abuja and Kano. An empty answer
// stands for Abuja, the example that apply shows as its hint.
QStringList DriveHubScreen::citiesOf(const QString &answer) {
  if (answer.isEmpty()) return {u"Abuja"_s};
  QStringList out;
  for (const QString &part : answer.split(u','))
    if (!part.trimmed().isEmpty()) out << part.trimmed();
  return out;
}

// Opens a dialog with one text field and waits for it to close. The result has three cases: none
// when it was cancelled or dismissed, an empty text when OK was pressed on a blank field, else the
// trimmed text. Callers treat the first two differently, so keep them apart.
kit::Task<std::optional<QString>> DriveHubScreen::ask(QString title, QString label, QString hint) {
  auto asking = kit::showDialog(this, [title, label, hint]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"hubAsk"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 12);
    column->addWidget(hubText(title, 18, true, box));
    column->addWidget(hubMuted(label, box));
    auto *edit = new QLineEdit(box);
    edit->setObjectName(u"askField"_s);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    column->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setObjectName(u"askCancel"_s);
    kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
    auto *ok = new QPushButton(u"OK"_s, box);
    ok->setObjectName(u"askOk"_s);
    kit::setButtonVariant(ok, kit::ButtonVariant::Filled);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Looks up the navigator from the box inside the dialog, so the pop reaches the one that shows
    // the dialog. The value passed here is what the waiting ask receives.
    const auto close = [box](const kit::Value &v) {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(v);
    };
    // An empty value is not a string, which ask reads below as no answer.
    QObject::connect(cancel, &QPushButton::clicked, box, [close] { close({}); });
    QObject::connect(ok, &QPushButton::clicked, box, [close, edit] { close(edit->text()); });
    // Enter in the field does the same as OK.
    QObject::connect(edit, &QLineEdit::returnPressed, box, [close, edit] { close(edit->text()); });
    edit->setFocus();
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.asString().trimmed();
}

// Waits for a service call and reports how it ended. Success shows the given text and reloads the
// page, so that the new state comes from the server. Failure shows the message and leaves the page
// as it is. The callers keep their DriveService in their own frame and wait for run, so the
// service lasts as long as the call.
kit::Task<void> DriveHubScreen::run(kit::Task<kit::Map> action, QString success) {
  QPointer<DriveHubScreen> self(this);
  std::exception_ptr failure;
  try {
    co_await action;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // hubFailureText gives the same wording here as in the sheet that lists a driver.
    ErrorHandler::show(this, failure, {.trustedMessage = hubFailureText(failure)});
    co_return;
  }
  ErrorHandler::success(this, success);
  reload();
}

// Carries out one menu entry for a driver. Row and action are taken by value because the coroutine
// goes on after the menu, and perhaps the card, is gone.
kit::Task<void> DriveHubScreen::driverAction(DriveDriver row, QString action) {
  QPointer<DriveHubScreen> self(this);
  QString note;
  // Pausing and removing need a reason; approving and reinstating go out at once with an empty
  // note.
  if (action == u"suspend"_s || action == u"remove"_s) {
    auto asking = ask((action == u"suspend"_s ? u"Pause "_s : u"Remove "_s) + row.displayName, u"Why (they will see this)"_s);
    const std::optional<QString> answer = co_await asking;
    // No reason means no action: cancelling and leaving the field blank both stop here, and
    // nothing is sent.
    if (!self || !answer || answer->isEmpty()) co_return;
    note = *answer;
  }
  const QString success = action == u"approve"_s     ? u"Approved to drive."_s
                          : action == u"suspend"_s   ? u"Paused."_s
                          : action == u"reinstate"_s ? u"Back on the road."_s
                          : action == u"remove"_s    ? u"Removed."_s
                                                     : u"Done."_s;
  DriveService drive;
  auto running = run(drive.driverAction(business, row.uid, action, note), success);
  co_await running;
}

// Asks for a new percentage, with the current one as the hint. The hint is only a placeholder, so
// pressing OK without typing changes nothing.
kit::Task<void> DriveHubScreen::setShare(double current) {
  QPointer<DriveHubScreen> self(this);
  auto asking = ask(u"Driver share of each fare"_s, u"Percent to the driver"_s, noDecimals(current));
  const std::optional<QString> answer = co_await asking;
  if (!self || !answer || answer->isEmpty()) co_return;
  bool ok = false;
  const double percent = answer->toDouble(&ok);
  if (!ok || !std::isfinite(percent)) co_return;
  DriveService drive;
  auto running = run(drive.setDriverShare(business, percent), u"Driver share set to "_s + noDecimals(percent) + u"%."_s);
  co_await running;
}

// Asks for the cities and sends the application.
kit::Task<void> DriveHubScreen::apply() {
  QPointer<DriveHubScreen> self(this);
  auto asking = ask(u"Run rides on Talvik Ride"_s, u"Cities you will run in"_s, u"Abuja"_s);
  const std::optional<QString> answer = co_await asking;
  // Unlike the other questions, a blank answer goes on here, since citiesOf has a city for it.
  // Only a cancelled dialog stops.
  if (!self || !answer) co_return;
  DriveService drive;
  auto running = run(drive.applyAsOperator(business, citiesOf(*answer)), u"Application sent. Talvik will review it."_s);
  co_await running;
}

kit::Task<void> DriveHubScreen::addDriver() {
  QPointer<DriveHubScreen> self(this);
  // The builder gets its own copy of the id and so does not depend on this screen.
  const QString id = business;
  kit::SheetOptions options;
  options.showDragHandle = true;
  auto showing = kit::showSheet(this, [id] { return new DriveHubAddDriverSheet(id); }, options);
  const kit::Value closed = co_await showing;
  // The sheet closes with true only after the service accepted the driver. Dragging it away gives
  // another value, and then there is nothing to announce or reload.
  if (!self || !(closed.isBool() && closed.asBool())) co_return;
  ErrorHandler::success(this, u"Driver listed. They accept on their phone, then you approve them here."_s);
  reload();
}

// Opens the driver's own screen on top of this one; without a navigator the click does nothing.
void DriveHubScreen::openDriverMode() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  auto route = std::make_unique<kit::PageRoute>([] { return new DriverModeScreen(); }, u"DriverModeScreen"_s);
  kit::detach(nav->push(std::move(route)), u"DriveHubScreen.driverMode"_s);
}

namespace {
// Registers how to build this screen for its destination while the program's globals are being set
// up, so other code can navigate here without including this class. The variable exists only to
// make that call run, which is why it is marked as possibly unused.
[[maybe_unused]] const bool driveHubScreenDestination = Destinations::add<destination::DriveHubPage>(
    destination::driveHub, [](const destination::DriveHubPage &p) { return new DriveHubScreen(p.businessId); });
}  // namespace
