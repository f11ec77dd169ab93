/*
 * Shows what a business sold over the last 1, 7 or 30 days, worked out from its stored daily
 * closes. Each snapshot is parsed into `closes`, and rebuild() sums them through
 * ShelfReportSummary::of() and redraws the rows. Changing the window only sums the closes already
 * held again, with no new query. Sales figures cover the window, but the stock and customer book
 * figures come from the newest close alone, so `closes` has to be ordered newest first.
 */
#include "app/business/counter/shelf_report_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/business/counter/counter_service.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Any stored number, truncated; anything else 0.
qint64 closeNumber(const kit::Value &v) {
  if (v.isInt()) return v.asInt();
  if (v.isDouble()) return qint64(std::trunc(v.asDouble()));
  return 0;
}

QLabel *reportLabel(const QString &text, int px, bool bold, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  // Item names come from stored data; plain text shows any markup in them literally, where QLabel
  // would otherwise guess at rich text.
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

}  // namespace

ClosedDay ClosedDay::fromMap(const QString &documentId, const kit::Map &data) {
  ClosedDay d;
  const kit::Value date = data.value(u"date"_s);
  // A close without its own date takes the document id, which then has to be in yyyy-MM-dd form
  // too, because of() compares dates as text.
  d.date = date.isNull() ? documentId : date.asString();
  d.totalKobo = closeNumber(data.value(u"totalKobo"_s));
  d.paidCount = closeNumber(data.value(u"paidCount"_s));
  const kit::Map channels = data.value(u"byChannel"_s).asMap();
  for (const kit::Map::Entry &e : channels) d.byChannel << std::pair{e.key, closeNumber(e.value)};
  d.bookedKobo = closeNumber(data.value(u"bookedKobo"_s));
  d.bookedCount = closeNumber(data.value(u"bookedCount"_s));
  for (const kit::Value &entry : data.value(u"topItems"_s).asList()) {
    // An entry that is not a map is skipped, so one odd entry does not cost the rest of the list.
    if (!entry.isMap()) continue;
    const kit::Map m = entry.asMap();
    d.topItems << TopItem{closeNumber(m.value(u"kobo"_s)), m.value(u"name"_s).asString(), closeNumber(m.value(u"qty"_s))};
  }
  d.lowStockCount = closeNumber(data.value(u"lowStockCount"_s));
  d.outOfStockCount = closeNumber(data.value(u"outOfStockCount"_s));
  return d;
}

QString ShelfReportSummary::channelLabel(const QString &key) {
  static const QHash<QString, QString> labels{{u"cash"_s, u"Cash"_s},          {u"counter_transfer"_s, u"Transfer"_s},
                                              {u"counter_card"_s, u"Card"_s},  {u"credit"_s, u"Booked, settled"_s},
                                              {u"app"_s, u"In the app"_s},     {u"feed"_s, u"Feed"_s},
                                              {u"flow"_s, u"Flow"_s},          {u"chat"_s, u"Chat"_s}};
  // An unlisted key is shown as it is, so a new channel still gets its row.
  return labels.value(key, key);
}

QString ShelfReportSummary::wholeNaira(qint64 kobo) {
  // Rounds to the nearest naira, halves away from zero: 149 kobo gives 1, 150 gives 2 and -150
  // gives -2. Negative amounts are negated first because integer division cuts toward zero, so
  // (-150 + 50) / 100 would give -1. -49 becomes 0 and is shown without a minus sign.
  const qint64 naira = kobo >= 0 ? (kobo + 50) / 100 : -((-kobo + 50) / 100);
  return (naira < 0 ? u"-₦"_s : u"₦"_s) + QLocale(QLocale::English, QLocale::UnitedStates).toString(qAbs(naira));
}

ShelfReportSummary ShelfReportSummary::of(const QList<ClosedDay> &closes, int windowDays, const QDate &today) {
  ShelfReportSummary s;
  // Taken before the window is applied, so the newest close may be older than the window;
  // countLine() then shows its date.
  if (!closes.isEmpty()) s.newest = closes.first();
  // The window includes today: with 7 days and today the 10th, the first day is the 4th; with 1
  // day it is today itself.
  const QString first = today.addDays(-(windowDays - 1)).toString(u"yyyy-MM-dd"_s);
  QList<std::pair<QString, qint64>> channels;
  QList<std::pair<QString, qint64>> items;
  // Adds to an existing entry or appends a new one. A list rather than a hash keeps the order of
  // first appearance, which decides ties in the stable sorts below.
  auto addTo = [](QList<std::pair<QString, qint64>> &list, const QString &key, qint64 amount) {
    for (auto &entry : list)
      if (entry.first == key) {
        entry.second += amount;
        return;
      }
    list << std::pair{key, amount};
  };
  for (const ClosedDay &d : closes) {
    // Comparing text works because yyyy-MM-dd is zero-padded and runs from year to day.
    if (d.date < first) continue;
    s.totalKobo += d.totalKobo;
    s.count += d.paidCount;
    for (const auto &[key, kobo] : d.byChannel)
      if (key != u"cash_out"_s) addTo(channels, key, kobo);
    // Items are merged by name and ranked by quantity, not by money. Only what each close lists in
    // its topItems is counted.
    for (const ClosedDay::TopItem &item : d.topItems) addTo(items, item.name, item.qty);
  }
  const auto larger = [](const auto &a, const auto &b) { return a.second > b.second; };
  std::stable_sort(channels.begin(), channels.end(), larger);
  std::stable_sort(items.begin(), items.end(), larger);
  // Labels replace keys only after summing, so amounts are merged by stored key.
  for (const auto &[key, kobo] : channels) s.channels << std::pair{channelLabel(key), kobo};
  s.items = items;
  return s;
}

QString ShelfReportSummary::countLine(const QDate &today) const {
  QString line = count == 1 ? u"1 sale"_s : u"%1 sales"_s.arg(count);
  // The date appears only when the newest close is not today's, to show that the figures stop
  // earlier.
  if (newest && newest->date != today.toString(u"yyyy-MM-dd"_s)) line += u" · last close "_s + newest->date;
  return line;
}

// Zero counts are left out. With no close, or with all three counts at zero, the result is empty
// and rebuild() adds no line.
QString ShelfReportSummary::stateLine() const {
  if (!newest) return {};
  QStringList parts;
  if (newest->outOfStockCount > 0) parts << u"%1 out of stock"_s.arg(newest->outOfStockCount);
  if (newest->lowStockCount > 0) parts << u"%1 running low"_s.arg(newest->lowStockCount);
  if (newest->bookedCount > 0)
    parts << u"%1 in the customer book (%2)"_s.arg(newest->bookedCount).arg(wholeNaira(newest->bookedKobo));
  return parts.join(u" · "_s);
}

ShelfReportCard::ShelfReportCard(QString businessId, QWidget *parent) : QWidget(parent), businessId(std::move(businessId)) {
  setObjectName(u"shelfReportCard"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  auto *head = new QHBoxLayout;
  head->addWidget(reportLabel(u"Counter and shelf"_s, 16, true, this), 1);
  switcher = new kit::SegmentedButton({u"Today"_s, u"7 days"_s, u"30 days"_s}, this);
  switcher->setObjectName(u"shelfReportWindow"_s);
  // Done before the connection below, so this first selection cannot call setWindowDays() while
  // the card is half built.
  switcher->setSelected(1);
  head->addWidget(switcher);
  column->addLayout(head);
  connect(switcher, &kit::SegmentedButton::selectionChanged, this, [this] {
    const int chosen = switcher->selected();
    // Segments 0, 1 and 2 stand for 1, 7 and 30 days, and setWindowDays() maps them back, so the
    // two must change together. A negative index, meaning no selection, is ignored.
    if (chosen >= 0) setWindowDays(chosen == 0 ? 1 : chosen == 1 ? 7 : 30);
  });
  body = new QWidget(this);
  bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(6);
  column->addWidget(body);

  if (cloud::Firestore *db = AppCloud::firestore()) {
    // `this->` is needed: the parameter of the same name hides the member and has already been
    // moved from. The limit of 31 covers the longest window, 30 days, as long as each day has one
    // document.
    sub = db->collection(u"businessProfiles/%1/dailyClose"_s.arg(this->businessId))
              .orderBy(cloud::FieldPath::documentId(), true)
              .limit(31)
              .snapshots()
              .listen(
                  this,
                  [this](const cloud::QuerySnapshot &snap) {
                    QList<ClosedDay> next;
                    for (const cloud::DocumentSnapshot &d : snap.docs()) next << ClosedDay::fromMap(d.id(), d.data());
                    closes = next;
                    rebuild();
                  },
                  [this](std::exception_ptr) {
                    // A close that cannot be read shows as none until a good list arrives.
                    closes.clear();
                    rebuild();
                  });
  }
  // Draws the placeholder at once, before any snapshot arrives; without a database it is what
  // stays.
  rebuild();
}

ShelfReportCard::~ShelfReportCard() = default;

void ShelfReportCard::setWindowDays(int days) {
  // Also ends the round trip in which setSelected() below signals a change and the handler calls
  // back with the same number of days. For that, `window` must be updated before the switcher.
  if (days == window) return;
  window = days;
  switcher->setSelected(days == 1 ? 0 : days == 7 ? 1 : 2);
  rebuild();
}

void ShelfReportCard::rebuild() {
  while (QLayoutItem *item = bodyColumn->takeAt(0)) {
    // Deleted at once rather than later, so shownTexts() cannot find labels from the previous pass
    // among the children of `body`.
    if (QWidget *w = item->widget()) delete w;
    if (QLayout *l = item->layout()) {
      // The labels in a row are children of `body`, not of the row's layout, so deleting the
      // layout alone would leave them on screen. This goes one level deep, which is as far as
      // addRow() nests.
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (QWidget *w = inner->widget()) delete w;
        delete inner;
      }
    }
    delete item;
  }
  if (closes.isEmpty()) {
    auto *empty = reportLabel(u"Each evening the day is closed here: what sold, by which door, and what is low on the "
                              u"shelf. The first close comes after the first day with a sale."_s,
                              13, false, body);
    empty->setWordWrap(true);
    kit::setThemedColor(empty, &kit::ColorScheme::onSurfaceVariant);
    bodyColumn->addWidget(empty);
    return;
  }
  // Worked out afresh on each rebuild and passed to both of() and countLine(), so the window and
  // the "last close" note agree on what today is.
  const QDate today = CounterService::businessDate(kit::Clock::nowUtc());
  const ShelfReportSummary s = ShelfReportSummary::of(closes, window, today);
  auto *total = reportLabel(ShelfReportSummary::wholeNaira(s.totalKobo), 28, true, body);
  bodyColumn->addWidget(total);
  auto *count = reportLabel(s.countLine(today), 13, false, body);
  kit::setThemedColor(count, &kit::ColorScheme::onSurfaceVariant);
  bodyColumn->addWidget(count);
  auto addRow = [this](const QString &left, const QString &right) {
    auto *row = new QHBoxLayout;
    auto *name = reportLabel(left, 14, false, body);
    name->setMinimumWidth(0);
    // With its width ignored, a long name is cut short instead of pushing the amount out or
    // widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(left);
    row->addWidget(name, 1);
    row->addWidget(reportLabel(right, 14, true, body));
    bodyColumn->addLayout(row);
  };
  for (const auto &[label, kobo] : s.channels) addRow(label, ShelfReportSummary::wholeNaira(kobo));
  if (!s.items.isEmpty()) {
    bodyColumn->addWidget(reportLabel(u"Sold most"_s, 14, true, body));
    // At most five items are shown, although the summary holds them all.
    for (int i = 0; i < std::min<qsizetype>(5, s.items.size()); ++i)
      addRow(s.items[i].first, u"x"_s + QString::number(s.items[i].second));
  }
  const QString state = s.stateLine();
  if (!state.isEmpty()) {
    auto *line = reportLabel(state, 13, true, body);
    line->setWordWrap(true);
    kit::setThemedColor(line, &kit::ColorScheme::tertiary);
    bodyColumn->addWidget(line);
  }
}

QStringList ShelfReportCard::shownTexts() const {
  QStringList out;
  for (QLabel *label : body->findChildren<QLabel *>())
    if (!label->text().isEmpty() && label->parent() == body) out << label->text();
  return out;
}
