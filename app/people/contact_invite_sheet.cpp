/*
 * Shows the phone's contacts with a search field and sends invites through ContactInviteService.
 * The header, search field and invite-all button are built once, whereas the area below them is
 * rebuilt by refresh() from the state fields. Handlers therefore change state first and call
 * refresh() afterwards. Loading fills `all` and `shown`, filtering narrows `shown` alone, and the
 * selection is kept as contact keys. The asynchronous steps run detached and check kit::Alive
 * after waiting, because the sheet may be closed meanwhile.
 */
#include "app/people/contact_invite_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// The result has no parent yet and belongs to the caller until it is put in a layout. Adding
// `action` to the box's layout makes the box its parent, so the two are deleted together.
QWidget *sheetMessage(const QString &icon, const QString &title, const QString &text, QPushButton *action = nullptr) {
  auto *box = new QWidget;
  box->setObjectName(u"sheetMessage"_s);
  auto *v = new QVBoxLayout(box);
  v->setAlignment(Qt::AlignCenter);
  auto *mark = new QLabel(icon);
  mark->setAlignment(Qt::AlignCenter);
  mark->setStyleSheet(u"font-size: 36px;"_s);
  v->addWidget(mark);
  auto *heading = new QLabel(title);
  heading->setObjectName(u"sheetMessageTitle"_s);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(u"font-weight: bold;"_s);
  v->addWidget(heading);
  auto *body = new QLabel(text);
  body->setObjectName(u"sheetMessageText"_s);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  v->addWidget(body);
  if (action) v->addWidget(action, 0, Qt::AlignCenter);
  return box;
}

QString initialOfContact(const QString &name) {
  const QString t = name.trimmed();
  // " anna" gives "A"; a name of blanks alone gives "?".
  return t.isEmpty() ? u"?"_s : t.left(1).toUpper();
}

}  // namespace

ContactInviteSheet::ContactInviteSheet(QString message, QWidget *parent) : QWidget(parent), message(std::move(message)) {
  setObjectName(u"ContactInviteSheet"_s);
  auto *v = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *texts = new QVBoxLayout;
  title = new QLabel;
  title->setObjectName(u"contactSheetTitle"_s);
  title->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
  subtitle = new QLabel;
  subtitle->setObjectName(u"contactSheetSubtitle"_s);
  texts->addWidget(title);
  texts->addWidget(subtitle);
  top->addLayout(texts, 1);
  selectButton = new QPushButton;
  selectButton->setObjectName(u"contactSelect"_s);
  selectButton->setFlat(true);
  connect(selectButton, &QPushButton::clicked, this, [this] { toggleSelectionMode(); });
  top->addWidget(selectButton);
  auto *close = new QToolButton;
  close->setObjectName(u"contactSheetClose"_s);
  close->setText(u"✕"_s);
  close->setToolTip(u"Close"_s);
  connect(close, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  top->addWidget(close);
  v->addLayout(top);
  search = new QLineEdit;
  search->setObjectName(u"contactSearch"_s);
  search->setPlaceholderText(u"Search contacts"_s);
  // Typing rebuilds the list below but not this field, so the cursor and focus stay where they
  // are.
  connect(search, &QLineEdit::textChanged, this, [this](const QString &t) { filter(t); });
  v->addWidget(search);
  inviteAll = new QPushButton;
  inviteAll->setObjectName(u"inviteAllWhatsApp"_s);
  connect(inviteAll, &QPushButton::clicked, this,
          [this] { kit::detach(confirmAndInviteAllByWhatsApp(), "ContactInviteSheet._confirmAndInviteAllByWhatsApp"); });
  v->addWidget(inviteAll);
  bodyLayout = new QVBoxLayout;
  v->addLayout(bodyLayout, 1);
  // The header widgets and bodyLayout must exist by now, since refresh() writes to them. `loading`
  // starts true, so this first pass shows the loading text.
  refresh();
  kit::detach(loadContacts(), "ContactInviteSheet._loadContacts");
}

kit::Task<void> ContactInviteSheet::show(QWidget *context, QString message) {
  kit::SheetOptions options;
  options.heightFraction = 0.88;
  options.name = u"ContactInviteSheet"_s;
  // The message is captured by value, so the factory does not depend on this function's parameter.
  auto showing = kit::showSheet(context, [message] { return new ContactInviteSheet(message); }, options);
  co_await showing;
}

kit::Task<void> ContactInviteSheet::loadContacts() {
  // Tells after each wait whether the sheet still exists; once it is gone, no member may be
  // touched.
  kit::Alive alive(this);
  loading = true;
  // Cleared before the redraw, so that a retry takes the old error off the screen.
  error.clear();
  refresh();
  try {
    auto reading = service.loadPhoneContacts();
    QList<PhoneContactInvite> found = co_await reading;
    if (!alive) co_return;
    all = found;
    shown = found;
  } catch (...) {
    if (!alive) co_return;
    // A failed load is kept as text, not shown as a passing notice: refresh() turns it into a
    // message with a Try again button.
    error = ErrorHandler::getMessage(std::current_exception());
  }
  loading = false;
  refresh();
}

void ContactInviteSheet::filter(const QString &text) {
  // Case is ignored, and a blank search matches everyone. The number is compared as the address
  // book stores it, so "0301" does not find "030 1".
  const QString q = text.trimmed().toLower();
  shown.clear();
  for (const PhoneContactInvite &c : all)
    if (q.isEmpty() || c.name.toLower().contains(q) || c.phone.toLower().contains(q)) shown.append(c);
  refresh();
}

void ContactInviteSheet::toggleSelectionMode() {
  selecting = !selecting;
  // Cleared on entering and on leaving, so a cancelled selection does not come back.
  selected.clear();
  refresh();
}

void ContactInviteSheet::toggleSelected(const PhoneContactInvite &contact) {
  // Works by key rather than by position, so a contact stays selected while the search hides it
  // and shows it again.
  if (selected.contains(contact.key()))
    selected.remove(contact.key());
  else
    selected.insert(contact.key());
  refresh();
}

kit::Task<void> ContactInviteSheet::sendSms(PhoneContactInvite contact) {
  // The contact was taken by value because the row it came from may be deleted by a refresh()
  // while the task runs. An error is shown only if the sheet is still open.
  kit::Alive alive(this);
  try {
    auto sending = service.inviteBySms(contact, message);
    co_await sending;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
}

kit::Task<void> ContactInviteSheet::sendWhatsApp(PhoneContactInvite contact) {
  kit::Alive alive(this);
  try {
    auto sending = service.inviteByWhatsApp(contact, message);
    co_await sending;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
}

kit::Task<void> ContactInviteSheet::sendBulkSms() {
  QList<PhoneContactInvite> recipients;
  // Collected from `all`, not `shown`, so selected contacts that the search currently hides are
  // invited too.
  for (const PhoneContactInvite &c : all)
    if (selected.contains(c.key())) recipients.append(c);
  // Nothing chosen, or a send already running, ends the task without a message.
  if (recipients.isEmpty() || sendingSms) co_return;
  kit::Alive alive(this);
  sendingSms = true;
  refresh();
  try {
    auto sending = service.inviteManyBySms(recipients, message);
    co_await sending;
    if (!alive) co_return;
    // Success leaves selection mode. A failure skips these lines, so the same people stay selected
    // for another attempt.
    selecting = false;
    selected.clear();
  } catch (...) {
    if (!alive) co_return;
    ErrorHandler::show(this, std::current_exception());
  }
  // Reached after success and after an error alike; without it the button would stay disabled.
  sendingSms = false;
  refresh();
}

kit::Task<void> ContactInviteSheet::confirmAndInviteAllByWhatsApp() {
  if (sendingWhatsApp || all.isEmpty()) co_return;
  kit::Alive alive(this);
  // The count in the question is that of the whole list, whatever the search shows, because the
  // whole list is what gets sent.
  auto asking = kit::showConfirm(this, u"Invite all contacts?"_s,
                                 u"Talvik will send one WhatsApp invite to each of your %1 contacts. This cannot be undone."_s.arg(all.size()),
                                 u"Send invites"_s, u"Cancel"_s);
  const bool yes = co_await asking;
  // The sheet may have been closed while the question was open, so both the answer and the sheet
  // are checked.
  if (!yes || !alive) co_return;
  sendingWhatsApp = true;
  refresh();
  try {
    auto sending = service.sendBulkWhatsAppInvites(all);
    const BulkWhatsAppInviteResult result = co_await sending;
    if (!alive) co_return;
    // Zero counts of skipped and failed are left out: 12 sent, 3 skipped and 0 failed reads "12
    // invited · 3 already invited".
    QStringList parts{u"%1 invited"_s.arg(result.sent)};
    if (result.skipped > 0) parts << u"%1 already invited"_s.arg(result.skipped);
    if (result.failed > 0) parts << u"%1 failed"_s.arg(result.failed);
    ErrorHandler::success(this, parts.join(u" · "_s));
  } catch (...) {
    if (!alive) co_return;
    ErrorHandler::show(this, std::current_exception());
  }
  sendingWhatsApp = false;
  refresh();
}

// Redraws everything that depends on state. It is cheap to reason about because nothing is patched
// in place: the old body goes and a new one is made from the fields.
void ContactInviteSheet::refresh() {
  // Depends on `all`, so a search without matches still leaves the Select and invite-all buttons
  // in reach.
  const bool listed = !loading && error.isEmpty() && !all.isEmpty();
  title->setText(!selecting ? u"Invite contacts"_s
                 : selected.isEmpty() ? u"Select contacts"_s
                                      : u"%1 selected"_s.arg(selected.size()));
  subtitle->setText(selecting ? u"They’ll all get one text invite."_s : u"Send a Talvik invite by text or WhatsApp."_s);
  selectButton->setVisible(listed);
  selectButton->setText(selecting ? u"Cancel"_s : u"Select"_s);
  inviteAll->setVisible(listed && !selecting);
  inviteAll->setEnabled(!sendingWhatsApp);
  inviteAll->setText(sendingWhatsApp ? u"Sending invites…"_s : u"Invite all %1 contacts via WhatsApp"_s.arg(all.size()));

  if (body) {
    // This may run from the click of a button inside the old body, so that body is deleted later,
    // once the click has been handled. Hiding it at once keeps the two from showing together.
    body->hide();
    body->deleteLater();
  }
  // The order of the cases matters: a first load that fails also leaves `all` empty, so the error
  // has to be tested before the empty list.
  if (loading) {
    body = new QLabel(u"Loading contacts…"_s);
  } else if (!error.isEmpty()) {
    auto *retry = new QPushButton(u"Try again"_s);
    retry->setObjectName(u"contactRetry"_s);
    connect(retry, &QPushButton::clicked, this, [this] { kit::detach(loadContacts(), "ContactInviteSheet._loadContacts"); });
    body = sheetMessage(u"👥"_s, u"Contacts unavailable"_s, error, retry);
  } else if (all.isEmpty()) {
    // An empty `all` means the phone gave nothing; the next case means that the search excluded
    // what it gave.
    body = sheetMessage(u"📇"_s, u"No phone contacts found"_s, u"Contacts with mobile numbers will appear here."_s);
  } else if (shown.isEmpty()) {
    body = sheetMessage(u"🔍"_s, u"No matches"_s, u"Try another name or phone number."_s);
  } else {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    for (const PhoneContactInvite &c : shown) {
      auto *row = new QPushButton;
      row->setObjectName(u"contactRow"_s);
      row->setFlat(true);
      row->setMinimumHeight(56);
      auto *h = new QHBoxLayout(row);
      const bool isSelected = selected.contains(c.key());
      // In selection mode the leading mark shows the row's state; otherwise it is the contact's
      // initial.
      auto *lead = new QLabel(selecting ? (isSelected ? u"✔"_s : u"○"_s) : initialOfContact(c.name));
      lead->setObjectName(u"contactLead"_s);
      h->addWidget(lead);
      auto *texts = new QVBoxLayout;
      auto *name = new QLabel(c.name);
      name->setObjectName(u"contactName"_s);
      name->setStyleSheet(u"font-weight: bold;"_s);
      texts->addWidget(name);
      texts->addWidget(new QLabel(c.phone));
      h->addLayout(texts, 1);
      if (!selecting) {
        auto *sms = new QToolButton;
        sms->setObjectName(u"smsInvite"_s);
        sms->setText(u"✉"_s);
        sms->setToolTip(u"Text invite"_s);
        auto *wa = new QToolButton;
        wa->setObjectName(u"whatsAppInvite"_s);
        wa->setText(u"💬"_s);
        wa->setToolTip(u"WhatsApp invite"_s);
        // Captures a copy of the contact, since `c` refers into `shown`, which the next filter()
        // clears.
        connect(sms, &QToolButton::clicked, this, [this, c] { kit::detach(sendSms(c), "ContactInviteSheet._sendSms"); });
        connect(wa, &QToolButton::clicked, this, [this, c] { kit::detach(sendWhatsApp(c), "ContactInviteSheet._sendWhatsApp"); });
        h->addWidget(sms);
        h->addWidget(wa);
      } else {
        // The row itself reacts only in selection mode; otherwise its two buttons take the clicks.
        connect(row, &QPushButton::clicked, this, [this, c] { toggleSelected(c); });
      }
      rows->addWidget(row);
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    auto *holder = new QWidget;
    auto *hv = new QVBoxLayout(holder);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(scroll, 1);
    // The bar is placed outside the scroll area and so stays in view however long the list is.
    if (selecting && !selected.isEmpty()) {
      auto *bar = new QPushButton(sendingSms ? u"…"_s : u"Invite %1 via SMS"_s.arg(selected.size()));
      bar->setObjectName(u"bulkSms"_s);
      bar->setMinimumHeight(50);
      bar->setEnabled(!sendingSms);
      connect(bar, &QPushButton::clicked, this, [this] { kit::detach(sendBulkSms(), "ContactInviteSheet._sendBulkSms"); });
      hv->addWidget(bar);
    }
    body = holder;
  }
  bodyLayout->addWidget(body, 1);
}
