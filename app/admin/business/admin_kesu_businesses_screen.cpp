/*
 * Builds an admin page from two live streams: business profiles feed the verification card, and
 * workspaces feed the list and its detail panel. New stream data leads to a render from the stored
 * result, so no row is patched in place. The search, industry and row-click handlers change only
 * the filter state or the selected id, then call renderContent(), which refills the list and
 * decides whether the detail panel is kept, refreshed, replaced or removed. A new panel reads its
 * activity once in a coroutine that checks the panel still exists before it touches any member.
 */
#include "app/admin/business/admin_kesu_businesses_screen.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/admin/admin_round_picture.h"
#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/business/admin_business_browse.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace kesu_businesses_screen {

// Amber marks unpaid invoices, money going out and a queue with rows in it; green marks paid
// invoices, income and the wallet balance.
const QColor amber{0xFFF59E0B};
const QColor green{0xFF1F9D55};
const QColor blue{0xFF2563EB};

// The value is never read: the variable exists so that its initialiser runs during static
// initialisation and registers the page. The lambda builds the screen only when it is called.
[[maybe_unused]] const bool adminKesuDestination =
    Destinations::add(destination::adminKesuBusinesses, [] { return new AdminKesuBusinessesScreen(); });

QLabel *text(const QString &t, const QString &style, QWidget *parent) {
  auto *l = new QLabel(t, parent);
  l->setWordWrap(true);
  l->setStyleSheet(style);
  return l;
}

QLabel *muted(const QString &t, QWidget *parent) { return admin_business_browse::mutedText(t, parent); }

// A value that is empty or only spaces becomes "Not provided", so the row is always added and the
// panel keeps the same set of rows for every business. The value can be selected with the mouse,
// for example to copy an owner uid. Each row's object name carries its label, while the value
// label has the same name in every row and is found through its row.
QWidget *detailRow(const QString &icon, const QString &label, const QString &value, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"kesuDetail:"_s + label);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 8, 0, 8);
  auto *glyph = new QLabel(row);
  kit::Icons::showThemed(glyph, icon, &kit::ColorScheme::onSurfaceVariant, 18);
  h->addWidget(glyph, 0, Qt::AlignTop);
  auto *name = new QLabel(label, row);
  name->setFixedWidth(96);
  kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant, u"font-weight:700;"_s);
  h->addWidget(name, 0, Qt::AlignTop);
  auto *shown = new QLabel(value.trimmed().isEmpty() ? u"Not provided"_s : value, row);
  shown->setObjectName(u"kesuDetailValue"_s);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  h->addWidget(shown, 1);
  return row;
}

QWidget *statChip(const QString &icon, const QString &label, const QString &value, const QColor &colour, QWidget *parent) {
  auto *chip = new QFrame(parent);
  chip->setObjectName(u"kesuStat:"_s + label);
  chip->setStyleSheet(u"QFrame#%1{background:rgba(%2,%3,%4,0.10);border:1px solid rgba(%2,%3,%4,0.24);border-radius:16px;}"_s
                          .arg(chip->objectName())
                          .arg(colour.red())
                          .arg(colour.green())
                          .arg(colour.blue()));
  auto *h = new QHBoxLayout(chip);
  auto *glyph = new QLabel(chip);
  kit::Icons::showThemed(glyph, icon, &kit::ColorScheme::primary, 16);
  h->addWidget(glyph);
  h->addSpacing(8);
  auto *v = new QVBoxLayout;
  v->addWidget(text(label, u"font-size:11px;color:%1;"_s.arg(colour.name()), chip));
  auto *val = text(value, u"font-weight:700;color:%1;"_s.arg(colour.name()), chip);
  val->setObjectName(u"kesuStatValue"_s);
  v->addWidget(val);
  h->addLayout(v);
  return chip;
}

// A round picture of `url` (`side` across) over the primary colour at 12 %, or the shop icon while
// there is none.
class RoundLogo : public QWidget {
 public:
  // The address is trimmed once here, so an address of only spaces counts as none and paintEvent()
  // goes straight to the icon.
  RoundLogo(QString url, int side, QWidget *parent) : QWidget(parent), address(std::move(url).trimmed()) {
    setObjectName(u"kesuLogo"_s);
    setFixedSize(side, side);
  }
  // Tells what the last paint drew, so it is false until the widget has been painted with a
  // picture at least once.
  bool showsPicture() const { return shown; }

 protected:
  // Each paint asks for the picture again and draws whatever is there at that moment. When a fetch
  // ends, the callback only requests another paint, and that paint picks the picture up; nothing
  // is kept in the widget but the flag.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    admin_round::faintDisc(p, rect());
    std::optional<QImage> picture;
    if (!address.isEmpty()) {
      // The callback can run after the logo is gone, since fillDetails() throws the header away
      // whenever newer details arrive. The guarded pointer is null by then and the update is
      // skipped.
      QPointer<RoundLogo> self(this);
      picture = AppNetworkImage::cachedOrFetch(address, width(), this, [self] {
        if (self) self->update();
      });
    }
    shown = picture && !picture->isNull();
    if (shown) {
      admin_round::clippedImage(p, rect(), *picture);
      return;
    }
    // The icon takes half the width and is centred: for a side of 40 it is 20 across and starts at
    // 10, 10.
    const int glyph = width() / 2;
    p.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                 kit::Icons::pixmap(u"store"_s, kit::theme().colors.primary, glyph, devicePixelRatioF()));
  }

 private:
  QString address;
  bool shown = false;
};

// Runs `onTap` when the row is released under the left button, as a whole.
class RowTap : public QObject {
 public:
  // The row is the parent of this object, so the filter goes away together with the row and
  // callers need not keep the pointer.
  RowTap(QWidget *row, std::function<void()> onTap) : QObject(row), tap(std::move(onTap)) {
    row->installEventFilter(this);
    row->setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Labels inside the row do not handle mouse events, so Qt passes those up to the row and they
  // arrive here. A push button takes its own release, so a click on it does not also count as a
  // tap on the row.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      tap();
      // The release is consumed here; every other event goes on to the row as usual.
      return true;
    }
    return false;
  }

 private:
  std::function<void()> tap;
};

}  // namespace kesu_businesses_screen

namespace kbs = kesu_businesses_screen;

// Uses a fixed English locale, so the separators do not follow the device's language. 123456 kobo
// becomes 1234.56 and is shown as ₦1,234.56; zero is shown as ₦0.00.
QString admin_kesu::formatNaira(qint64 kobo) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  return u"₦"_s + english.toString(double(kobo) / 100.0, 'f', 2);
}

// Works in whole minutes with the remainder dropped, and the first limit that fits wins. 59
// minutes reads "59 min ago", 90 minutes "1 h ago", 1439 minutes "23 h ago" and 1440 minutes "1 d
// ago". From 10080 minutes, which is seven days, the day and month are shown instead.
QString admin_kesu::ageText(const QString &time, const QDateTime &now) {
  const QDateTime t = QDateTime::fromString(time, Qt::ISODateWithMs);
  if (!t.isValid()) return time;
  const qint64 minutes = t.secsTo(now) / 60;
  if (minutes < 60) return u"%1 min ago"_s.arg(minutes);
  if (minutes < 24 * 60) return u"%1 h ago"_s.arg(minutes / 60);
  if (minutes < 7 * 24 * 60) return u"%1 d ago"_s.arg(minutes / (24 * 60));
  return QLocale(QLocale::English).toString(t, admin_dates::dayMonth);
}

// ---- the workspace detail ----

KesuBusinessDetail::KesuBusinessDetail(AdminKesuBusinessProfile b, QWidget *parent)
    : QFrame(parent), admin(std::make_unique<AdminService>()), business(std::move(b)) {
  setObjectName(u"kesuBusinessDetail"_s);
  setFrameShape(QFrame::StyledPanel);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 16);
  // Details and activity live in two separate boxes, each with its own layout. That lets
  // fillDetails() empty the first one at any time without disturbing the activity or its spinner.
  auto *detailBox = new QWidget(this);
  details = new QVBoxLayout(detailBox);
  details->setContentsMargins(0, 0, 0, 0);
  v->addWidget(detailBox);
  fillDetails();
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  v->addWidget(line);
  v->addWidget(kbs::text(u"Business activity"_s, u"font-weight:700;"_s, this));
  auto *box = new QWidget(this);
  activity = new QVBoxLayout(box);
  activity->setContentsMargins(0, 0, 0, 0);
  auto *bar = new kit::ProgressRing(box);
  bar->setObjectName(u"kesuActivityLoading"_s);
  bar->setDiameter(20);
  bar->setStrokeWidth(2);
  spinner = bar;
  activity->addSpacing(16);
  activity->addWidget(bar);
  activity->addSpacing(16);
  v->addWidget(box);
  // Started last because load() empties the activity layout and fills it again, so the layout and
  // the spinner must already be in place. Nobody awaits it; the panel is usable while the read is
  // running.
  kit::detach(load(), "KesuBusinessDetail._load");
}

// Defined here and not in the header because AdminService is only forward-declared there, and the
// unique_ptr needs the complete type to delete it.
KesuBusinessDetail::~KesuBusinessDetail() = default;

// The id must be the one the panel was built with: load() does not run again, so another id would
// leave the first business's activity under the new name. The screen keeps to this by building a
// new panel whenever the id differs.
void KesuBusinessDetail::showBusiness(const AdminKesuBusinessProfile &newer) {
  business = newer;
  fillDetails();
}

// Rebuilds the whole details box from `business`, both for the first fill and for every later
// update.
void KesuBusinessDetail::fillDetails() {
  while (QLayoutItem *item = details->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // The widget is deleted only when control returns to the event loop, so it is hidden first;
      // otherwise the old rows could be seen together with the new ones until then.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands over the layout item alone, which is why the item and its widget are released
    // separately.
    delete item;
  }
  QWidget *box = details->parentWidget();
  auto *head = new QWidget(box);
  auto *h = new QHBoxLayout(head);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  // With no address there is no logo at all, so the shop icon shows here only while a given
  // address has not yielded a picture.
  if (!business.logoUrl.trimmed().isEmpty()) h->addWidget(new kbs::RoundLogo(business.logoUrl, 40, head));
  auto *name = kbs::text(business.businessName, u"font-size:20px;font-weight:700;"_s, head);
  name->setObjectName(u"kesuDetailName"_s);
  h->addWidget(name, 1);
  details->addWidget(head);
  const QList<std::tuple<QString, QString, QString>> rows{
      {u"person"_s, u"Owner uid"_s, business.id},          {u"category"_s, u"Industry"_s, business.industry},
      {u"phone"_s, u"Phone"_s, business.contactPhone},      {u"alternate_email"_s, u"Email"_s, business.contactEmail},
      {u"link"_s, u"Website"_s, business.website},          {u"alternate_email"_s, u"Social"_s, business.socialHandle},
      {u"place"_s, u"Address"_s, business.address},         {u"payments"_s, u"Payment info"_s, business.paymentInstructions},
      {u"update"_s, u"Updated"_s, business.updatedAt}};
  for (const auto &[icon, label, value] : rows) details->addWidget(kbs::detailRow(icon, label, value, box));
  if (!business.description.trimmed().isEmpty()) {
    auto *line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    details->addWidget(line);
    auto *about = new QLabel(business.description, box);
    about->setWordWrap(true);
    details->addWidget(about);
  }
}

// Reads the activity, then replaces the spinner with either one error line or the chips and three
// lists. It runs once per panel, so a failed read stays on show until a new panel is built.
kit::Task<void> KesuBusinessDetail::load() {
  kit::Alive alive(this);
  // Stays empty if starting the read or waiting for it throws, and that emptiness is what selects
  // the error line below.
  std::optional<AdminKesuBusinessActivity> got;
  try {
    auto loading = admin->loadKesuBusinessActivity(business.id);
    got = co_await loading;
  } catch (...) {
  }
  // The panel may have been deleted during the wait, for instance because another workspace was
  // chosen. From here on members are used, so the check has to come before all of them.
  if (!alive) co_return;
  // Removes the spinner and the spacing around it. Spacing items have no widget, and deleting null
  // does nothing.
  while (QLayoutItem *item = activity->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget *parent = activity->parentWidget();
  // Set for a failed read as well: loaded() means that the read has ended, not that it succeeded.
  done = true;
  if (!got) {
    auto *failed = new QLabel(u"Could not load activity for this business."_s, parent);
    failed->setObjectName(u"kesuActivityFailed"_s);
    kit::setThemedColor(failed, &kit::ColorScheme::error, u"font-size:12px;"_s);
    activity->addWidget(failed);
    co_return;
  }
  const AdminKesuBusinessActivity &a = *got;
  auto *stats = new QWidget(parent);
  auto *wrap = new admin_groups::WrapLayout(stats, 12);
  // A missing balance and a balance of zero are different things: the first reads "No wallet yet",
  // the second ₦0.00.
  wrap->addWidget(kbs::statChip(u"account_balance_wallet"_s, u"Wallet balance"_s,
                                a.balanceKobo ? admin_kesu::formatNaira(*a.balanceKobo) : u"No wallet yet"_s, kbs::green, stats));
  // Money in minus money out, so a loss comes out negative: 500000 in and 750000 out give -250000
  // kobo, shown as ₦-2,500.00.
  wrap->addWidget(kbs::statChip(u"trending_up"_s, u"Cashbook profit (recent)"_s, admin_kesu::formatNaira(a.moneyInKobo - a.moneyOutKobo),
                                kbs::blue, stats));
  // Counts every invoice that was loaded, while the list further down stops at eight; with 12
  // loaded the chip says 12 and eight lines follow. The documents chip works the same way.
  wrap->addWidget(kbs::statChip(u"receipt"_s, u"Invoices"_s, QString::number(a.invoices.size()), kbs::amber, stats));
  wrap->addWidget(kbs::statChip(u"smart_toy"_s, u"AI documents"_s, QString::number(a.operations.size()), kit::theme().colors.tertiary, stats));
  activity->addWidget(stats);
  const auto heading = [&](const QString &t) {
    activity->addSpacing(16);
    activity->addWidget(kbs::text(t, u"font-weight:700;"_s, parent));
    activity->addSpacing(8);
  };
  // Adds one line to the activity box. An empty amount adds no label for it, as for the documents,
  // which have no sum.
  const auto line = [&](const QString &icon, const QColor &colour, const QString &label, const QString &amount) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"kesuActivityLine"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto *glyph = new QLabel(row);
    glyph->setObjectName(u"kesuActivityIcon"_s);
    // Keeps the colour as a property on the label, because once drawn into the pixmap it could no
    // longer be asked for.
    glyph->setProperty("tone", colour);
    kit::Icons::show(glyph, icon, colour, 16);
    h->addWidget(glyph);
    auto *name = new QLabel(label, row);
    name->setObjectName(u"kesuActivityLabel"_s);
    h->addWidget(name, 1);
    if (!amount.isEmpty()) h->addWidget(new QLabel(amount, row));
    activity->addWidget(row);
  };
  heading(u"Recent invoices"_s);
  // Takes the first eight in the order they were delivered, without sorting here; mid() simply
  // returns fewer when there are fewer. An invoice is green only when its status is exactly
  // "paid", and any other status gets the amber hourglass.
  for (const KesuBusinessInvoice &i : a.invoices.mid(0, 8))
    line(i.status == u"paid"_s ? u"check_circle"_s : u"hourglass_top"_s, i.status == u"paid"_s ? kbs::green : kbs::amber,
         i.number + u" - "_s + i.customerName, admin_kesu::formatNaira(i.amountKobo));
  if (a.invoices.isEmpty()) activity->addWidget(kbs::muted(u"No invoices created yet."_s, parent));
  heading(u"Recent cashbook entries"_s);
  for (const KesuCashEntry &e : a.cashEntries.mid(0, 8)) {
    // The first text that is not blank is used: the category, then the note, then a fixed label.
    const QString label = !e.category.trimmed().isEmpty() ? e.category : !e.note.trimmed().isEmpty() ? e.note : u"Cashbook entry"_s;
    // Everything that is not income is treated as money out, so a new entry type would get the
    // amber outgoing arrow until it is given a case of its own.
    const bool out = e.type != KesuCashEntryType::income;
    line(out ? u"north_east"_s : u"south_west"_s, out ? kbs::amber : kbs::green, label, admin_kesu::formatNaira(e.amountKobo));
  }
  if (a.cashEntries.isEmpty()) activity->addWidget(kbs::muted(u"No cashbook entries recorded yet."_s, parent));
  heading(u"Recent AI documents generated"_s);
  for (const KesuBusinessOperation &o : a.operations.mid(0, 8))
    line(u"description"_s, kit::theme().colors.onSurfaceVariant,
         o.type + u" - "_s + QLocale(QLocale::English).toString(o.createdAt, admin_dates::monthDayYearTwelveHour), {});
  if (a.operations.isEmpty()) activity->addWidget(kbs::muted(u"No documents generated yet."_s, parent));
}

// ---- the verification card ----

KesuVerificationQueue::KesuVerificationQueue(QWidget *parent) : QFrame(parent) {
  setObjectName(u"kesuVerificationQueue"_s);
  auto *v = new QVBoxLayout(this);
  auto *head = new QHBoxLayout;
  auto *glyph = new QLabel(this);
  kit::Icons::showThemed(glyph, u"verified"_s, &kit::ColorScheme::primary, 20);
  head->addWidget(glyph);
  head->addWidget(kbs::text(u"Verification requests"_s, u"font-weight:700;"_s, this), 1);
  pill = new QLabel(u"…"_s, this);
  pill->setObjectName(u"kesuQueuePill"_s);
  head->addWidget(pill);
  v->addLayout(head);
  rowsColumn = new QVBoxLayout;
  v->addLayout(rowsColumn);
  // Both callbacks call render(), which uses the pill and the rows column, so those are created
  // before listening starts. An error keeps the last profiles but hides them behind the message;
  // the next delivery clears the flag and the rows come back.
  sub = AdminService::watchBusinessProfiles().listen(
      this,
      [this](const QList<AdminBusinessProfile> &loaded) {
        profiles = loaded;
        failed = false;
        render();
      },
      [this](std::exception_ptr) {
        failed = true;
        render();
      });
  // Draws the waiting state, a pill with "…" and no rows, for the time before the first delivery.
  render();
}

KesuVerificationQueue::~KesuVerificationQueue() = default;

QString KesuVerificationQueue::pillText() const { return pill->text(); }

// Redraws the card from `profiles` and `failed` alone, so it may be called at any time and in any
// state.
void KesuVerificationQueue::render() {
  // waiting() returns this list too, so it is empty while nothing has loaded and after a failure,
  // not left over from an earlier render.
  shown.clear();
  if (profiles && !failed) {
    for (const AdminBusinessProfile &p : *profiles)
      if (p.awaitingVerification()) shown << p;
    // The submission time falls back to the last update when it is missing. The times are compared
    // as text, newest first, which relies on them sharing one ISO format; equal times keep the
    // order they were delivered in.
    const auto submitted = [](const AdminBusinessProfile &p) { return p.kycSubmittedAt.isEmpty() ? p.updatedAt : p.kycSubmittedAt; };
    std::stable_sort(shown.begin(), shown.end(), [&](const auto &a, const auto &b) { return submitted(a) > submitted(b); });
  }
  const bool dark = kit::theme().isDark();
  // Loading and failure also leave the list empty, so the card turns amber only when a business is
  // really waiting.
  const QColor accent = shown.isEmpty() ? kit::theme().colors.primary : kbs::amber;
  setStyleSheet(u"QFrame#kesuVerificationQueue{background:rgba(%1,%2,%3,%4);border:1px solid rgba(%1,%2,%3,0.4);border-radius:20px;}"_s
                    .arg(accent.red())
                    .arg(accent.green())
                    .arg(accent.blue())
                    .arg(dark ? 0.16 : 0.07));
  // White reads on the theme's primary; on amber only a dark text does.
  const QString pillText = shown.isEmpty() ? u"white"_s : u"#1a1a1a"_s;
  pill->setStyleSheet(
      u"background:%1;color:%2;font-weight:700;font-size:12.5px;border-radius:9px;padding:2px 8px;"_s.arg(accent.name(), pillText));
  // Failure is tested first, because profiles from an earlier delivery may still be held and a
  // count of them would look current.
  pill->setText(failed ? u"unavailable"_s : !profiles ? u"…"_s : u"%1 waiting"_s.arg(shown.size()));
  // Deleting the holder takes all old rows with it, along with their buttons and tap filters, and
  // removes it from the column. On the first call the pointer is null, which is fine to delete.
  delete rows;
  rows = new QWidget(this);
  auto *v = new QVBoxLayout(rows);
  v->setContentsMargins(0, 0, 0, 0);
  rowsColumn->addWidget(rows);
  if (failed) {
    v->addWidget(kbs::muted(u"Could not read the business profiles just now."_s, rows));
    return;
  }
  if (!profiles) return;
  if (shown.isEmpty()) {
    v->addWidget(kbs::muted(u"No business is waiting to be verified."_s, rows));
    return;
  }
  // Read once, so that all rows measure their age from the same moment.
  const QDateTime now = kit::Clock::now();
  for (const AdminBusinessProfile &p : shown) {
    auto *row = new QWidget(rows);
    row->setObjectName(u"kesuQueueRow"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    // A round avatar in the accent, then the texts; the whole row opens the review, as its button does.
    auto *avatar = new QLabel(row);
    avatar->setObjectName(u"kesuQueueAvatar"_s);
    // The radius of 18 in the style below is half of this side, which makes the square a circle;
    // the two have to change together.
    avatar->setFixedSize(36, 36);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(u"QLabel#kesuQueueAvatar{background:rgba(%1,%2,%3,0.15);border-radius:18px;}"_s.arg(accent.red()).arg(accent.green()).arg(accent.blue()));
    avatar->setPixmap(kit::Icons::pixmap(u"store"_s, accent, 20, avatar->devicePixelRatioF()));
    h->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->addWidget(kbs::text(p.businessName.isEmpty() ? u"Unnamed business"_s : p.businessName, u"font-weight:600;"_s, row));
    QStringList parts;
    if (!p.category.isEmpty()) parts << p.category;
    // Only the first eight characters of the uid are shown, to keep the line short; the full one
    // goes to the review page.
    parts << u"owner "_s + p.id.left(8) + u"…"_s;
    const QString submitted = p.kycSubmittedAt.isEmpty() ? p.updatedAt : p.kycSubmittedAt;
    if (!submitted.isEmpty()) parts << u"submitted "_s + admin_kesu::ageText(submitted, now);
    texts->addWidget(kbs::muted(parts.join(u" · "_s), row));
    h->addLayout(texts, 1);
    auto *review = new QPushButton(u"Review"_s, row);
    review->setObjectName(u"kesuQueueReview"_s);
    kit::setButtonVariant(review, kit::ButtonVariant::Filled);
    // A copy, because the click comes long after this loop and a later render() may have cleared
    // the list that `p` refers to.
    const QString owner = p.id;
    // Opens the review page for this owner. If no navigator is found around the card, the click
    // does nothing.
    const auto openReview = [this, owner] {
      if (kit::Navigator *nav = kit::Navigator::of(this))
        kit::detach(nav->push<kit::Value>(std::make_unique<kit::PageRoute>(
                        [owner] { return new AdminBusinessProfilesScreen(u"in_review"_s, owner); })),
                    "KesuVerificationQueue._review");
    };
    connect(review, &QPushButton::clicked, this, openReview);
    new kbs::RowTap(row, openReview);
    h->addWidget(review);
    v->addWidget(row);
  }
}

// ---- the screen ----

AdminKesuBusinessesScreen::AdminKesuBusinessesScreen(QWidget *parent)
    : AdminConsolePage(u"Kesu Business Operations"_s, AdminTool::kesuBusinesses, parent), admin(std::make_unique<AdminService>()) {
  setObjectName(u"AdminKesuBusinessesScreen"_s);
  states()->setLoadingText(u"Loading Kesu business workspaces..."_s);
  // No workspaces at all still shows the verification queue above, so that "empty" is part of the content.
  QVBoxLayout *column = states()->useColumn(admin_business_browse::pageWidth);
  QWidget *content = states()->column();
  column->addWidget(new KesuVerificationQueue(content));
  emptyPage = new AppEmptyState({kit::ThemedIcon(u"store"_s, &kit::ColorScheme::primary), u"No Kesu businesses set up yet"_s,
                                 u"Business Workspace details users save from Kesu will appear here."_s},
                                content);
  column->addWidget(emptyPage);

  searchPanel = new QFrame(content);
  searchPanel->setObjectName(u"kesuSearchPanel"_s);
  static_cast<QFrame *>(searchPanel)->setFrameShape(QFrame::StyledPanel);
  auto *pv = new QVBoxLayout(searchPanel);
  pv->addWidget(kbs::text(u"Find Kesu businesses"_s, u"font-size:16px;font-weight:700;"_s, searchPanel));
  pv->addWidget(kbs::muted(
      u"Private Business Workspace details users set up for Kesu - separate from Business Oversight's KYC listing."_s, searchPanel));
  const admin_business_browse::SearchLine line = admin_business_browse::searchLine(
      u"kesuSearch"_s, u"Search by business, owner uid, industry, or contact"_s, u"kesuSearchCount"_s, false, searchPanel);
  search = line.field;
  searchCount = line.count;
  pv->addLayout(line.row);
  // The query is kept trimmed and in lower case, as filtered() expects it. Dropping the selected
  // id lets the first match become the shown business, so the detail follows what is typed.
  connect(search, &QLineEdit::textChanged, this, [this](const QString &t) {
    query = t.trimmed().toLower();
    selectedId.clear();
    renderContent();
  });
  industryBox = new QComboBox(searchPanel);
  industryBox->setObjectName(u"kesuIndustry"_s);
  // activated fires only when the user picks an entry. renderContent() clears and refills this
  // box, and a signal that also fires on changes made by code would call back into this handler in
  // the middle of that.
  connect(industryBox, &QComboBox::activated, this, [this](int i) {
    const QString v = industryBox->itemData(i).toString();
    industry = v.isEmpty() ? u"all"_s : v;
    selectedId.clear();
    renderContent();
  });
  pv->addWidget(industryBox);
  column->addWidget(searchPanel);

  layoutArea = new AdminBusinessSplit(u"kesuList"_s, {},
                                      {kit::ThemedIcon(u"search_off"_s, &kit::ColorScheme::primary), u"No matching businesses"_s,
                                       u"Try a business name, owner uid, industry, or contact."_s},
                                      {}, content);
  list = layoutArea->list();
  // The row carries its workspace id under IdRole, so the click does not depend on the row's
  // position in the filtered list.
  connect(list, &QListView::clicked, this, [this](const QModelIndex &i) { select(i.data(admin_groups::IdRole).toString()); });
  column->addWidget(layoutArea);

  sub = admin_business_browse::follow(this, AdminService::watchKesuBusinesses(), businesses, failure, [this] { render(); });
  render();
}

// Needs the complete AdminService for the unique_ptr, as the detail panel's destructor does.
AdminKesuBusinessesScreen::~AdminKesuBusinessesScreen() = default;

// Nothing is drawn until arrived() reports that there are workspaces to show; it also gets the
// failure and the text for it.
void AdminKesuBusinessesScreen::render() {
  if (!admin_business_browse::arrived(states(), businesses, failure, u"Could not load Kesu business workspaces"_s)) return;
  states()->showContent();
  renderContent();
}

// Both conditions must hold: the text occurs in the searchable text, and the industry is either
// "all" or the one chosen. An empty query matches everything. contains() is case-sensitive and the
// query is in lower case, so searchableText() has to be in lower case too.
QList<AdminKesuBusinessProfile> AdminKesuBusinessesScreen::filtered() const {
  QList<AdminKesuBusinessProfile> out;
  if (businesses)
    for (const AdminKesuBusinessProfile &b : *businesses)
      if ((query.isEmpty() || b.searchableText().contains(query)) && (industry == u"all"_s || industry == b.industry.toLower())) out << b;
  return out;
}

// A chosen id is looked up among all workspaces, so it stays selected when newer data moves it out
// of the filter. With no id, or one that is no longer in the data, the first match is used; with
// no match there is no selection.
std::optional<AdminKesuBusinessProfile> AdminKesuBusinessesScreen::selected() const {
  if (!businesses) return std::nullopt;
  if (!selectedId.isEmpty())
    for (const AdminKesuBusinessProfile &b : *businesses)
      if (b.id == selectedId) return b;
  const QList<AdminKesuBusinessProfile> shown = filtered();
  if (shown.isEmpty()) return std::nullopt;
  return shown.first();
}

void AdminKesuBusinessesScreen::select(const QString &id) {
  selectedId = id;
  renderContent();
}

// Brings everything below the queue in line with the data, the filter and the selection. It is
// called for new data as well as for each typed letter, industry choice and row click.
void AdminKesuBusinessesScreen::renderContent() {
  if (!businesses) return;
  const bool none = businesses->isEmpty();
  emptyPage->setVisible(none);
  searchPanel->setVisible(!none);
  layoutArea->setVisible(!none);
  if (none) return;
  QStringList industries;
  for (const AdminKesuBusinessProfile &b : *businesses)
    if (const QString i = b.industry.trimmed(); !i.isEmpty() && !industries.contains(i)) industries << i;
  std::sort(industries.begin(), industries.end());
  // The industries come from the data, so the box is rebuilt each time. Each entry shows the name
  // as written and carries it in lower case for the comparison, with "all" for the first one.
  industryBox->clear();
  industryBox->addItem(u"All industries"_s, u"all"_s);
  for (const QString &i : industries) industryBox->addItem(i, i.toLower());
  industryBox->setCurrentIndex(std::max(0, industryBox->findData(industry)));
  // With no industry in any workspace the box would offer nothing but "All industries", so it is
  // hidden.
  industryBox->setVisible(!industries.isEmpty());

  const QList<AdminKesuBusinessProfile> shown = filtered();
  // Matches out of all workspaces, for example "3 / 12".
  searchCount->setText(u"%1 / %2"_s.arg(shown.size()).arg(businesses->size()));
  const std::optional<AdminKesuBusinessProfile> chosen = selected();
  QStandardItemModel *rows = list->rows();
  rows->clear();
  for (const AdminKesuBusinessProfile &b : shown) {
    auto *item = new QStandardItem;
    item->setData(b.businessName, admin_groups::TitleRole);
    item->setData(b.industry.trimmed().isEmpty() ? b.id : b.industry, admin_groups::SubtitleRole);
    item->setData(u"store"_s, admin_groups::IconRole);
    item->setData(b.logoUrl.trimmed(), admin_groups::PhotoRole);
    item->setData(true, admin_groups::ChevronRole);
    // Marks the row whose details are shown, including when it was picked as the first match and
    // not by a click.
    item->setData(chosen && chosen->id == b.id, admin_groups::HighlightRole);
    item->setData(b.id, admin_groups::IdRole);
    rows->appendRow(item);
  }
  // Called once the rows are all in, as it works on the filled list.
  list->fitRows();
  const bool any = !shown.isEmpty();
  layoutArea->showMatches(any);
  // The detail is keyed by the workspace: another one gets a new panel (and a new activity read), the
  // same one's newer details are shown in its panel, and no workspace leaves no panel behind.
  if (!any || !chosen) {
    // The pointer is a QPointer and becomes null by itself, so the next call sees that there is no
    // panel. A read still running in the deleted panel ends at its own alive check.
    delete detailPane;
  } else if (!detailPane || detailPane->businessId() != chosen->id) {
    delete detailPane;
    detailPane = new KesuBusinessDetail(*chosen, layoutArea);
    layoutArea->detailHolder()->addWidget(detailPane);
  } else if (detailPane->shown().searchableText() != chosen->searchableText() || detailPane->shown().updatedAt != chosen->updatedAt ||
             detailPane->shown().description != chosen->description || detailPane->shown().logoUrl != chosen->logoUrl ||
             detailPane->shown().paymentInstructions != chosen->paymentInstructions) {
    // Reached only when a compared field has changed, so an unrelated update does not rebuild the
    // rows. A new field in the details must either be part of searchableText() or be added to the
    // comparison, or its changes will not show up here.
    detailPane->showBusiness(*chosen);
  }
  layoutArea->applyWidth();
}
