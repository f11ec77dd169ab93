/*
 * Builds a scrolling page that shows where a business stands with its terminal requests and lets
 * it send a new one. The constructor lays out the intro and builds the form once; the first show
 * event subscribes to the request list, and each list that arrives replaces `requests` and runs
 * render(), which lays out everything below the intro again. Sending runs the other way:
 * sendRequest() reads the fields, awaits the service and reports the outcome without touching
 * `requests`, so a new request appears here only through the subscription. Labels made by render()
 * live until the next render, while the form widget lives as long as the page.
 */
#include "app/business/counter/pos_application_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A pixelSize of 0 keeps the inherited font size; QFont::setPixelSize() accepts only values above
// zero, hence the check.
QLabel *posScreenLabel(const QString &text, QWidget *parent, int pixelSize = 0, bool bold = false) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  if (pixelSize > 0) f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

// `title` and `text` are out-parameters: both labels are created empty, owned by the card, and
// handed back for the caller to fill. Whatever the two pointers held before is overwritten.
QFrame *posScreenCard(QWidget *parent, const QString &iconName, const QColor &iconColour, QLabel *&title, QLabel *&text) {
  auto *card = new QFrame(parent);
  card->setObjectName(u"posApplicationCard"_s);
  card->setFrameShape(QFrame::StyledPanel);
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto *icon = new QLabel(card);
  icon->setPixmap(kit::Icons::icon(iconName, iconColour, 28).pixmap(28, 28));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  column->setSpacing(4);
  title = posScreenLabel({}, card, 16, true);
  text = posScreenLabel({}, card, 13);
  column->addWidget(title);
  column->addWidget(text);
  row->addLayout(column, 1);
  return card;
}

// An unknown or empty plan reads as "Deposit", so callers that want to show nothing must test for
// empty first, as statusCard() does.
QString posPlanName(const QString &plan) {
  if (plan == QLatin1String("rent")) return u"Rent"_s;
  if (plan == QLatin1String("buy")) return u"Buy"_s;
  return u"Deposit"_s;
}

// "applied" has no branch of its own: it and any unknown status fall through to the waiting text.
// posEarlierIcon() branches on the same values, so a new status needs a line in both and in
// statusCard().
QString posEarlierTitle(const PosApplication &a) {
  if (a.status == QLatin1String("approved")) return u"Approved, device being prepared"_s;
  if (a.status == QLatin1String("issued")) return u"Terminal "_s + a.terminalSerial + u" issued"_s;
  if (a.status == QLatin1String("declined")) return u"Not approved this time"_s;
  return u"Talvik is looking at it"_s;
}

QString posEarlierIcon(const PosApplication &a) {
  if (a.status == QLatin1String("approved")) return u"verified"_s;
  if (a.status == QLatin1String("issued")) return u"local_shipping"_s;
  if (a.status == QLatin1String("declined")) return u"info"_s;
  return u"hourglass_empty"_s;
}

}  // namespace

PosApplicationScreen::PosApplicationScreen(QString id, QString name, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)) {
  setObjectName(u"posApplicationScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PageHeader(u"Get a POS"_s, this));
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Made without a parent because QScrollArea::setWidget() takes ownership below.
  auto *holder = new QWidget;
  content = new QVBoxLayout(holder);
  content->setContentsMargins(16, 16, 16, 24);
  content->setSpacing(16);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);

  QLabel *introText = nullptr;
  // The heading goes into a member because introTitle() reads it back later; the body text is
  // needed only here, so a local pointer is enough.
  QFrame *intro = posScreenCard(holder, u"credit_card"_s, palette().color(QPalette::Highlight), introHeading, introText);
  intro->setObjectName(u"posApplicationIntro"_s);
  introHeading->setText(u"A card terminal for "_s + (businessName.isEmpty() ? u"your shop"_s : businessName));
  introText->setText(u"Customers tap any bank card. The money lands in your Talvik wallet at once, with a receipt."_s);
  content->addWidget(intro);
  // The order matters: render() dereferences formBox and treats item 0 of `content` as the intro,
  // so both must be in place before it runs.
  formBox = form();
  render();
}

// Qt sends a show event each time the page is shown again, so `opened` keeps the subscription to a
// single one. An error from the stream changes nothing here: the last list received stays on
// screen.
void PosApplicationScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (opened) return;
  opened = true;
  live = service.watch(businessId).listen(
      this,
      [this](const QList<PosApplication> &next) {
        requests = next;
        render();
      },
      [](std::exception_ptr) {});
}

// Called once, from the constructor. It fills the field pointers, planTiles, send and ring, which
// other methods then use without null checks. The box starts as a child of the page and moves
// under the scrolled widget when render() adds it to `content`.
QWidget *PosApplicationScreen::form() {
  auto *box = new QWidget(this);
  box->setObjectName(u"posApplicationForm"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(posScreenLabel(u"Tell us a little about the shop"_s, box, 16, true));
  // Captures by reference, which is fine only because the lambda is not kept after form() returns.
  const auto field = [&](const QString &label, const QString &hint) {
    column->addWidget(posScreenLabel(label, box, 13));
    auto *edit = new QLineEdit(box);
    edit->setPlaceholderText(hint);
    column->addWidget(edit);
    return edit;
  };
  address = field(u"Where the terminal will sit"_s, u"Shop address"_s);
  holderName = field(u"Who will hold it"_s, u"Name of the person at the counter"_s);
  holderPhone = field(u"Their phone number"_s, {});
  // Input method hints only steer an on-screen keyboard; they do not reject other characters, so
  // the phone number is sent as typed, apart from trimming.
  holderPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  volume = field(u"Card sales you expect in a month (₦)"_s, u"250000"_s);
  volume->setInputMethodHints(Qt::ImhDigitsOnly);
  // Stops non-digits from being typed or pasted, while `*` still lets the field be blank. A
  // setText() from code bypasses validators, and volumeOf() filters the digits again in any case.
  volume->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*"_s), volume));
  address->setObjectName(u"posApplicationAddress"_s);
  holderName->setObjectName(u"posApplicationHolder"_s);
  holderPhone->setObjectName(u"posApplicationPhone"_s);
  volume->setObjectName(u"posApplicationVolume"_s);

  column->addWidget(posScreenLabel(u"How you want the device"_s, box, 16, true));
  // One under another: three side by side cut their lines short on a phone-wide window.
  auto *tiles = new QVBoxLayout;
  tiles->setSpacing(8);
  // The first column is the value kept in `plan` and sent to the server; it has to match the texts
  // that posPlanName() compares with. The other columns are only for display.
  const struct {
    const char *plan, *title, *small, *icon;
  } plans[] = {{"deposit", "Deposit", "Refunded when returned", "savings"},
               {"rent", "Rent", "Small monthly fee", "event_repeat"},
               {"buy", "Buy", "Own the device", "shopping_bag"}};
  for (const auto &p : plans) {
    auto *tile = new QPushButton(QString::fromUtf8(p.title) + u'\n' + QString::fromUtf8(p.small), box);
    tile->setObjectName(u"posApplicationPlan"_s);
    // choosePlan() reads this property to tell the tiles apart, since they all share one object
    // name.
    tile->setProperty("plan", QString::fromLatin1(p.plan));
    tile->setIcon(kit::Icons::icon(QString::fromLatin1(p.icon), palette().color(QPalette::ButtonText), 20));
    tile->setMinimumHeight(56);
    tiles->addWidget(tile);
    planTiles << tile;
    // Copied into a QString so that the click handler owns its value; `p` refers into a local
    // array that is gone once form() returns.
    const QString value = QString::fromLatin1(p.plan);
    connect(tile, &QPushButton::clicked, this, [this, value] { choosePlan(value); });
  }
  column->addLayout(tiles);

  send = new QPushButton(u"Ask for a terminal"_s, box);
  send->setObjectName(u"posApplicationSend"_s);
  send->setIcon(kit::Icons::icon(u"send"_s, Qt::white, 18));
  kit::setButtonVariant(send, kit::ButtonVariant::Filled);
  ring = new kit::ProgressRing(send);
  ring->setDiameter(16);
  ring->hide();
  column->addWidget(send);
  // A click handler cannot await, so the task is detached and sendRequest() has to deal with its
  // own failures.
  connect(send, &QPushButton::clicked, this, [this] { kit::detach(sendRequest(), "PosApplicationScreen._send"); });
  auto *note = posScreenLabel(u"Talvik answers within a working day. The terminal takes cards from any bank and pays straight into "_s +
                                  (businessName.isEmpty() ? u"your"_s : businessName) + u"'s wallet."_s,
                              box, 12);
  kit::setThemedColor(note, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(note);
  // Must come after the tiles exist: it paints the default plan as selected.
  choosePlan(plan);
  return box;
}

// Tiles are matched by exact text: "rent" fills the second tile and outlines the other two. The
// value itself goes out with the next request, so it should be one of the tiles' plan values.
void PosApplicationScreen::choosePlan(const QString &next) {
  plan = next;
  for (QPushButton *tile : planTiles)
    kit::setButtonVariant(tile, tile->property("plan").toString() == plan ? kit::ButtonVariant::Filled
                                                                          : kit::ButtonVariant::Outlined);
}

// Also points statusHeading and statusBody at the new card's labels, which statusTitle() and
// statusText() read. Any status other than the three tested here gets the waiting text.
QWidget *PosApplicationScreen::statusCard(const PosApplication &a) {
  QString icon = u"hourglass_empty"_s, title, text;
  QColor colour = palette().color(QPalette::WindowText);
  const QColor green(0x2E, 0x7D, 0x32);
  if (a.status == QLatin1String("approved")) {
    icon = u"verified"_s;
    colour = green;
    title = u"Approved"_s;
    text = u"Talvik is preparing your device. You will get a message when it is on its way."_s;
  } else if (a.status == QLatin1String("issued")) {
    icon = u"local_shipping"_s;
    colour = green;
    title = u"Terminal "_s + a.terminalSerial + u" is yours"_s;
    text = u"When it arrives, open the Counter, tap Card, and follow the steps on the device. The first card payment finishes the set-up."_s;
    if (!a.plan.isEmpty()) text += u"\nPlan: "_s + posPlanName(a.plan);
  } else if (a.status == QLatin1String("declined")) {
    icon = u"info"_s;
    title = u"Not approved this time"_s;
    // A note stored with the decision replaces the standard sentence entirely.
    text = a.decisionNote.isEmpty() ? u"Talvik could not approve this request. You can ask again."_s : a.decisionNote;
  } else {
    title = u"Talvik is looking at your request"_s;
    // The C locale keeps month names in English whatever the system language, to match the fixed
    // English text around them, as in "3 Mar, 14:05".
    const QString sent = a.appliedAt ? QLocale::c().toString(*a.appliedAt, u"d MMM, HH:mm"_s) : QString();
    text = u"Sent "_s + sent + u". You will hear back within a working day."_s;
  }
  QFrame *card = posScreenCard(this, icon, colour, statusHeading, statusBody);
  card->setObjectName(u"posApplicationStatus"_s);
  statusHeading->setText(title);
  statusBody->setText(text);
  return card;
}

void PosApplicationScreen::render() {
  // Everything after the intro is laid out again; the form keeps its fields and is only moved.
  while (content->count() > 1) {
    // The caller owns an item returned by takeAt(), and deleting it leaves its widget alive, so
    // the two are released separately. The trailing stretch has no widget and goes with its item.
    QLayoutItem *item = content->takeAt(1);
    if (QWidget *w = item->widget(); w && w != formBox) w->deleteLater();
    delete item;
  }
  // The old labels are already queued for deletion, so the pointers are cleared before any
  // accessor can reach them. With no request they stay null and the accessors return empty
  // strings.
  statusHeading = statusBody = nullptr;
  earlier.clear();
  // Relies on the service's newest-first order; this method does no sorting of its own.
  if (!requests.isEmpty()) content->addWidget(statusCard(requests.first()));
  // Looks at every request, not just the newest: a declined request on top of an older approved
  // one still keeps the form hidden.
  const bool anyOpen = std::any_of(requests.begin(), requests.end(), [](const PosApplication &a) { return a.isOpen(); });
  formBox->setVisible(!anyOpen);
  if (!anyOpen) content->addWidget(formBox);
  if (requests.size() >= 2) {
    content->addWidget(posScreenLabel(u"Earlier requests"_s, this, 15, true));
    // Starts at 1 because request 0 already has the status card.
    for (qsizetype i = 1; i < requests.size(); ++i) {
      const PosApplication &a = requests.at(i);
      auto *row = new QWidget(this);
      row->setObjectName(u"posApplicationEarlier"_s);
      auto *line = new QHBoxLayout(row);
      line->setContentsMargins(0, 4, 0, 4);
      auto *icon = new QLabel(row);
      icon->setPixmap(kit::Icons::icon(posEarlierIcon(a), palette().color(QPalette::WindowText), 22).pixmap(22, 22));
      line->addWidget(icon);
      auto *texts = new QVBoxLayout;
      QLabel *title = posScreenLabel(posEarlierTitle(a), row, 14, true);
      texts->addWidget(title);
      texts->addWidget(posScreenLabel(a.appliedAt ? QLocale::c().toString(*a.appliedAt, u"d MMM yyyy"_s) : QString(), row, 12));
      line->addLayout(texts, 1);
      content->addWidget(row);
      earlier << title;
    }
  }
  // The loop at the top removed the previous stretch too, so each pass adds one back to keep the
  // content at the top of a tall window.
  content->addStretch(1);
}

QString PosApplicationScreen::introTitle() const { return introHeading->text(); }
QString PosApplicationScreen::statusTitle() const { return statusHeading ? statusHeading->text() : QString(); }
QString PosApplicationScreen::statusText() const { return statusBody ? statusBody->text() : QString(); }
// isHidden() reports the widget's own hide state, so this is right even before the page is shown,
// when isVisible() would still be false.
bool PosApplicationScreen::formShown() const { return !formBox->isHidden(); }

QStringList PosApplicationScreen::earlierTitles() const {
  QStringList out;
  for (QLabel *l : earlier) out << l->text();
  return out;
}

// Example: "₦250,000" is reduced to "250000" and gives 250000. Text with no digits makes
// toLongLong() fail and gives 0, as does a number above 9223372036854775807. The range test
// accepts ASCII digits only, so digits of other scripts are dropped.
qint64 PosApplicationScreen::volumeOf(const QString &text) {
  QString digits;
  for (const QChar c : text)
    if (c >= u'0' && c <= u'9') digits += c;
  bool ok = false;
  const qint64 v = digits.toLongLong(&ok);
  return ok ? v : 0;
}

kit::Task<void> PosApplicationScreen::sendRequest() {
  // Covers a retry started while a request is still running, which the disabled button alone would
  // not stop.
  if (sending) co_return;
  // The page can be destroyed while the request is awaited; this pointer then turns null.
  QPointer<PosApplicationScreen> self(this);
  const qint64 monthly = volumeOf(volume->text());
  // Only the address and the holder's name are required. A blank phone number is sent as an empty
  // string and a blank volume as 0.
  if (address->text().trimmed().isEmpty() || holderName->text().trimmed().isEmpty()) {
    ShowOptions options;
    options.message = u"Say where the terminal will sit and who will hold it."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"address"_s)), options);
    co_return;
  }
  sending = true;
  send->setEnabled(false);
  send->setIcon(QIcon());
  ring->show();
  bool sent = false;
  std::exception_ptr failure;
  try {
    // The braces fill Request by position: address, businessId, holderName, holderPhone, volume,
    // plan. Five of the six are strings, so swapping two would still compile and send the wrong
    // data.
    auto applying = service.apply({address->text().trimmed(), businessId, holderName->text().trimmed(),
                                   holderPhone->text().trimmed(), monthly, plan});
    co_await applying;
    sent = true;
  } catch (...) {
    // Kept for later so that success and failure both pass the `self` check below before anything
    // touches the page.
    failure = std::current_exception();
  }
  // Must stay ahead of every member access after the await.
  if (!self) co_return;
  if (sent) {
    ErrorHandler::success(this, u"Sent. Talvik will look at it today."_s);
  } else {
    ShowOptions options;
    options.message = u"Could not send the application."_s;
    // The action may be pressed after the page has closed, hence the guarded pointer. A retry
    // starts from the top, so it validates again and picks up any edits made to the fields since.
    options.onAction = [self] {
      if (self) kit::detach(self->sendRequest(), "PosApplicationScreen._send");
    };
    ErrorHandler::show(this, failure, options);
  }
  // Reset after either outcome. The fields are not cleared; the form goes away when the watched
  // list brings an open request.
  sending = false;
  send->setEnabled(true);
  send->setIcon(kit::Icons::icon(u"send"_s, Qt::white, 18));
  ring->hide();
}

namespace {
// The variable exists only for its initialiser, which registers the page during static
// initialisation. The destination name is an inline variable defined earlier, in the header, so it
// is ready by then. The page is created without a parent, leaving its ownership to whoever opens
// it.
[[maybe_unused]] const bool posApplicationDestination = Destinations::add<PayableBusiness>(
    destination::posApplication,
    [](const PayableBusiness &business) { return new PosApplicationScreen(business.id, business.businessName); });
}  // namespace
