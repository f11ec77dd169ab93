/*
 * Reads the signed-in user's wallet entries page by page and shows them as a searchable,
 * filterable list. loadMore() appends a page to `loaded`. render() then works out the visible rows
 * from `loaded`, the filter and the query, hands them to the model and chooses the error, spinner,
 * empty or list page. The delegate paints tiles that the model builds from the raw records.
 * Scrolling leads back to loadMore() through onScroll(), with `loading`, `more` and `cursor`
 * deciding whether and from where the next page is read.
 */
#include "app/wallet/wallet_history_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/open_wallet_entry.h"
#include "app/wallet/wallet_text.h"
#include "app/common/page_header.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor historyIn(0xFF1F9D55);
const QColor historyOut(0xFFDC2626);
const QColor historyAmber(0xFFF59E0B);

// `absent` stands in for a null value and not for an empty string, so callers that care about
// blank text test for it themselves.
QString historyText(const kit::Map &data, const char *key, const QString &absent = {}) {
  const kit::Value v = data.value(QString::fromLatin1(key));
  return v.isNull() ? absent : v.asString();
}

// Paints one ledger row: a direction badge, the title and subtitle, and the signed amount with its
// status under it; the last row of a list with more to come is a spinner.
class WalletHistoryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The text width repeats the numbers of paint(): margin 16, badge 40, gap 12, amount column 140,
  // margin 16. A row 400 wide leaves 176 for the subtitle. Change both methods together, or the
  // measured height will no longer fit the wrapped text.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The spinner row has no tile behind it, so it must be answered before the tile is read.
    if (index.data(Qt::UserRole + 1).toBool()) return {option.rect.width(), 48};
    const auto tile = index.data(Qt::UserRole).value<WalletHistoryTile>();
    const QFontMetrics fm(option.font);
    const int textWidth = std::max(80, option.rect.width() - 16 - 40 - 12 - 140 - 16);
    // Counts wrapped lines as height over line spacing: 48 over 16 gives 3. That stands when the
    // subtitle has a " · " separator (up to 4) and is cut to 2 when it has none. The lower bound
    // of 1 covers a division that rounds down to 0.
    const int lines = std::clamp(fm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, tile.subtitle).height() /
                                     std::max(1, fm.lineSpacing()),
                                 1, tile.subtitle.contains(u" · "_s) && !tile.subtitle.isEmpty() ? 4 : 2);
    return {option.rect.width(), std::max(64, 24 + fm.lineSpacing() * (1 + lines))};
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The view lends the same painter to one row after another, so both ways out of this method
    // restore it. Otherwise the font, pen and brush set here would carry over.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QPalette &pal = option.palette;
    if (index.data(Qt::UserRole + 1).toBool()) {
      p->setPen(QPen(pal.color(QPalette::Highlight), 2));
      // Qt counts arc angles in sixteenths of a degree, so 270 * 16 draws three quarters of a
      // circle.
      p->drawArc(QRect(r.center().x() - 9, r.center().y() - 9, 18, 18), 0, 270 * 16);
      p->restore();
      return;
    }
    const auto tile = index.data(Qt::UserRole).value<WalletHistoryTile>();
    const QColor tint = tile.debit ? historyOut : historyIn;
    QColor wash = tint;
    wash.setAlpha(36);
    const QRect badge(r.left() + 16, r.top() + (r.height() - 40) / 2, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(wash);
    p->drawEllipse(badge);
    // Taking 9 off each side of the 40 pixel badge leaves 22, the size the icon is asked for, so
    // it is drawn without scaling.
    p->drawPixmap(badge.adjusted(9, 9, -9, -9),
                  kit::Icons::pixmap(tile.debit ? u"north_east"_s : u"south_west"_s, tint, 22));
    QFont bold = option.font;
    bold.setBold(true);
    const int trailingWidth = 140;
    const QRect text(badge.right() + 12, r.top() + 10, r.width() - badge.width() - 16 - 12 - trailingWidth - 16, r.height() - 20);
    p->setFont(bold);
    p->setPen(pal.color(QPalette::Text));
    const QFontMetrics bfm(bold);
    p->drawText(QRect(text.left(), text.top(), text.width(), bfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                bfm.elidedText(tile.title, Qt::ElideRight, text.width()));
    p->setFont(option.font);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(QRect(text.left(), text.top() + bfm.height() + 2, text.width(), text.height() - bfm.height() - 2),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, tile.subtitle);
    // A failed or reversed entry keeps its amount in view but struck through and grey, since the
    // green or red would read as money that moved.
    QFont amountFont = bold;
    amountFont.setStrikeOut(tile.failedLike);
    p->setFont(amountFont);
    p->setPen(tile.failedLike ? pal.color(QPalette::PlaceholderText) : tint);
    const QRect trailing(r.right() - 16 - trailingWidth, r.top() + 10, trailingWidth, bfm.height());
    p->drawText(trailing, Qt::AlignRight | Qt::AlignVCenter, tile.amount);
    if (!tile.statusLabel.isEmpty()) {
      QFont small = bold;
      small = scaledFont(small, 0.85);
      p->setFont(small);
      p->setPen(tile.pendingLike ? historyAmber : pal.color(QPalette::PlaceholderText));
      // Shifted by the title's height plus 2, the same step the subtitle takes, so the status
      // lines up with the subtitle's first line.
      p->drawText(trailing.translated(0, bfm.height() + 2), Qt::AlignRight | Qt::AlignVCenter, tile.statusLabel);
    }
    p->setPen(pal.color(QPalette::Mid));
    p->drawLine(r.left() + 16, r.bottom(), r.right() - 16, r.bottom());
    p->restore();
  }
};

}  // namespace

// Lets data() pass a whole tile to the delegate inside a QVariant.
Q_DECLARE_METATYPE(WalletHistoryTile)

WalletHistoryTile WalletHistoryTile::of(const kit::Map &data) {
  // Missing fields fall back to a credit, pending, of type "wallet". Amounts are stored in kobo, a
  // hundredth of a naira, so 150000 becomes 1500.00. The sign comes from the direction and not
  // from the stored number.
  WalletHistoryTile tile;
  tile.debit = historyText(data, "direction", u"credit"_s) == u"debit"_s;
  const double amount = data.value(u"amountKobo"_s).asDouble() / 100.0;
  const QString status = historyText(data, "status", u"pending"_s).toLower();
  QString typeWords = historyText(data, "type", u"wallet"_s);
  typeWords.replace(u'_', u' ');
  const QString description = historyText(data, "description").trimmed();
  const QString narration = historyText(data, "narration").trimmed();
  tile.failedLike = status == u"failed"_s || status == u"reversed"_s;
  tile.pendingLike = status == u"pending"_s || status == u"processing"_s;
  // The type words are the title when there is no description. With one, the description takes the
  // title and the type words move to the subtitle, so they appear once either way.
  tile.title = description.isEmpty() ? wallettext::capitalised(typeWords) : description;
  QStringList parts;
  if (!narration.isEmpty()) parts << narration;
  if (!description.isEmpty()) parts << wallettext::capitalised(typeWords);
  // A date that does not parse is left out of the subtitle, and the row is still shown.
  if (auto when = kit::parseIso(historyText(data, "createdAt")))
    parts << wallettext::format(when->toLocalTime(), u"d MMM yyyy, h:mm AP"_s);
  tile.subtitle = parts.join(u" · "_s);
  tile.amount = (tile.debit ? u"-"_s : u"+"_s) + wallettext::naira(amount);
  if (tile.failedLike || tile.pendingLike) tile.statusLabel = wallettext::capitalised(status);
  return tile;
}

// A full reset, after which the view asks for sizes and data anew. The spinner test reads `rows`,
// because `shown` has been moved from by then. An empty list gets no spinner row, as the screen
// has its own pages for that.
void WalletHistoryModel::setRows(QList<Row> shown, bool more) {
  beginResetModel();
  rows = std::move(shown);
  spinner = more && !rows.isEmpty();
  endResetModel();
}

int WalletHistoryModel::rowCount(const QModelIndex &parent) const {
  // A flat list must report no children under a valid parent, as Qt's item models expect.
  return parent.isValid() ? 0 : int(rows.size()) + (spinner ? 1 : 0);
}

QVariant WalletHistoryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  // The spinner sits one past the last record: with 25 records it is row 25. It must be ruled out
  // before `rows` is indexed below.
  const bool isSpinner = index.row() >= rows.size();
  if (role == Qt::UserRole + 1) return isSpinner;
  if (isSpinner) return {};
  // The tile is built from the record at every request and not kept, so work added to
  // WalletHistoryTile::of() is paid again on each measure and paint.
  if (role == Qt::UserRole) return QVariant::fromValue(WalletHistoryTile::of(rows[index.row()].data));
  if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
    const WalletHistoryTile tile = WalletHistoryTile::of(rows[index.row()].data);
    return QStringList{tile.title, tile.subtitle, tile.amount, tile.statusLabel}.join(u", "_s);
  }
  return {};
}

WalletHistoryScreen::WalletHistoryScreen(QWidget *parent) : QWidget(parent), ScreenContextAware(this) {
  setObjectName(u"WalletHistoryScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  header = new PageHeader(u"Transaction history"_s, this);
  auto *reload = new QToolButton;
  reload->setObjectName(u"historyRefresh"_s);
  reload->setToolTip(u"Refresh"_s);
  reload->setAccessibleName(u"Refresh"_s);
  kit::Icons::showThemed(reload, {u"refresh"_s, &kit::ColorScheme::onSurface});
  connect(reload, &QToolButton::clicked, this, [this] { kit::detach(refresh(), "WalletHistoryScreen._refresh"); });
  header->addAction(reload);
  auto *f5 = new QShortcut(QKeySequence::Refresh, this);
  connect(f5, &QShortcut::activated, this, [this] { kit::detach(refresh(), "WalletHistoryScreen._refresh"); });
  layout->addWidget(header);

  auto *controls = new QVBoxLayout;
  controls->setContentsMargins(16, 0, 16, 8);
  search = new QLineEdit;
  search->setObjectName(u"historySearch"_s);
  search->setPlaceholderText(u"Search transactions"_s);
  search->setClearButtonEnabled(true);
  kit::Icons::showThemed(search->addAction(QIcon(), QLineEdit::LeadingPosition), {u"search"_s, &kit::ColorScheme::onSurfaceVariant});
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    query = text;
    render();
  });
  controls->addWidget(search);
  auto *chipRow = new QHBoxLayout;
  // The order must follow the Filter enumerators, because render() marks a chip as selected by
  // comparing its position with int(current).
  const std::pair<Filter, QString> filters[] = {
      {Filter::all, u"All"_s}, {Filter::moneyIn, u"Money in"_s}, {Filter::moneyOut, u"Money out"_s}};
  for (const auto &[value, words] : filters) {
    auto *chip = new kit::Chip(words);
    chip->setCheckable(true);
    chip->setObjectName(u"historyChip"_s);
    // A copy for the lambda, since `value` refers into a local array that is gone once the
    // constructor returns.
    const Filter which = value;
    connect(chip, &kit::Chip::clicked, this, [this, which] { setFilter(which); });
    chipRow->addWidget(chip);
    chips << chip;
  }
  chipRow->addStretch(1);
  controls->addLayout(chipRow);
  layout->addLayout(controls);
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);

  // In the screen before its first page: a stack shows its first page at once, which without a
  // parent would be a window of its own.
  body = new QStackedLayout;
  layout->addLayout(body, 1);
  errorPage = new QWidget;
  auto *errorColumn = new QVBoxLayout(errorPage);
  errorColumn->addStretch(1);
  auto *errorIcon = new QLabel;
  kit::Icons::showThemed(errorIcon, u"error_outline"_s, &kit::ColorScheme::error, 40);
  errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
  errorColumn->addWidget(new QLabel(u"Could not load your transactions."_s), 0, Qt::AlignHCenter);
  errorColumn->addWidget(new QLabel(u"Pull down to try again."_s), 0, Qt::AlignHCenter);
  errorColumn->addStretch(1);
  body->addWidget(errorPage);
  spinnerPage = new QWidget;
  auto *spinColumn = new QVBoxLayout(spinnerPage);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(32);
  spinColumn->addWidget(ring, 0, Qt::AlignCenter);
  body->addWidget(spinnerPage);
  emptyPage = new QWidget;
  auto *emptyColumn = new QVBoxLayout(emptyPage);
  emptyLabel = new QLabel;
  emptyLabel->setObjectName(u"historyEmpty"_s);
  emptyColumn->addWidget(emptyLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
  emptyColumn->addStretch(1);
  body->addWidget(emptyPage);
  listView = new QListView;
  listView->setObjectName(u"historyList"_s);
  listView->setFrameShape(QFrame::NoFrame);
  listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  listView->setUniformItemSizes(false);
  model = new WalletHistoryModel(listView);
  listView->setModel(model);
  listView->setItemDelegate(new WalletHistoryDelegate(listView));
  // The range is watched as well as the value: new rows or a resized window can bring the end of
  // the list near without the bar moving.
  connect(listView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  connect(listView->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  connect(listView, &QListView::clicked, this, [this](const QModelIndex &index) {
    // A click on the spinner row has no record behind it, and rowAt() does not check its index.
    if (index.row() >= model->recordCount()) return;
    const auto &row = model->rowAt(index.row());
    kit::detach(openWalletEntry(this, row.id, row.data), "WalletHistoryScreen.openWalletEntry");
  });
  body->addWidget(listView);

  // Needs the widgets above to exist. When loadMore() returns at once, as it does with nobody
  // signed in, this is the render that decides what is seen.
  render();
  kit::detach(loadMore(), "WalletHistoryScreen._loadMore");
}

QString WalletHistoryScreen::title() const { return header->title(); }

void WalletHistoryScreen::setFilter(Filter f) {
  current = f;
  render();
}

// Filters the loaded records without a new read and keeps their order. A record with no direction
// counts as credit, as it does in its tile, so it is found under the sign it is shown with.
QList<WalletHistoryModel::Row> WalletHistoryScreen::visible() const {
  const QString needle = query.trimmed().toLower();
  const QString direction = current == Filter::moneyIn ? u"credit"_s : current == Filter::moneyOut ? u"debit"_s : QString();
  QList<WalletHistoryModel::Row> out;
  for (const auto &row : loaded) {
    if (!direction.isEmpty() && historyText(row.data, "direction", u"credit"_s) != direction) continue;
    if (!needle.isEmpty()) {
      // The fields are joined into one lowercase string, so a search with a space in it can also
      // match across the end of one field and the start of the next.
      const QString haystack = QStringList{historyText(row.data, "type"), historyText(row.data, "description"),
                                           historyText(row.data, "reference"), historyText(row.data, "counterpartyName")}
                                   .join(u' ')
                                   .toLower();
      if (!haystack.contains(needle)) continue;
    }
    out << row;
  }
  return out;
}

QStringList WalletHistoryScreen::shownIds() const {
  QStringList ids;
  for (int i = 0; i < model->recordCount(); ++i) ids << model->rowAt(i).id;
  return ids;
}

// The order of the tests matters. A failure or a running read takes over the page only while
// nothing is loaded, so trouble with a later page leaves the rows already read on screen.
QString WalletHistoryScreen::bodyState() const {
  if (failure && loaded.isEmpty()) return u"error"_s;
  if (loaded.isEmpty() && loading) return u"loading"_s;
  if (model->recordCount() > 0) return u"list"_s;
  return u"empty"_s;
}

QString WalletHistoryScreen::emptyText() const {
  // Tells an empty wallet from a filter or search that hides all the loaded records.
  return loaded.isEmpty() ? u"No transactions yet."_s : u"Nothing matches that filter."_s;
}

void WalletHistoryScreen::render() {
  for (int i = 0; i < chips.size(); ++i) chips[i]->setSelected(int(current) == i);
  // The model reset can send the list back to its top, so the position is saved and put back. If
  // the new list is shorter, the scroll bar limits the value to its range.
  const int top = listView->verticalScrollBar()->value();
  model->setRows(visible(), more);
  listView->verticalScrollBar()->setValue(top);
  const QString state = bodyState();
  emptyLabel->setText(emptyText());
  body->setCurrentWidget(state == u"error"_s     ? errorPage
                         : state == u"loading"_s ? spinnerPage
                         : state == u"list"_s    ? static_cast<QWidget *>(listView)
                                                 : emptyPage);
}

void WalletHistoryScreen::onScroll() {
  if (loading || !more || model->recordCount() == 0) return;
  const QScrollBar *bar = listView->verticalScrollBar();
  // The list scrolls per pixel, so loadAhead is in pixels: with a maximum of 2000 the next page is
  // asked for from 1600 on. A list too short to scroll has a maximum of 0 and passes at once.
  if (bar->value() >= bar->maximum() - loadAhead) kit::detach(loadMore(), "WalletHistoryScreen._loadMore");
}

kit::Task<void> WalletHistoryScreen::loadMore() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // One read at a time: a second one started now would use the same cursor and append the same
  // page twice.
  if (uid.isEmpty() || !db || loading || !more) co_return;
  // The screen can be destroyed while the read is suspended. This pointer lives in the coroutine
  // and turns null then, so it is tested after the wait before any member is touched.
  QPointer<WalletHistoryScreen> self(this);
  loading = true;
  failure = nullptr;
  render();
  try {
    cloud::Query page = db->collection(u"walletTransactions"_s)
                            .whereEqualTo(u"uid"_s, uid)
                            .orderBy(u"createdAt"_s, true)
                            .limit(pageSize);
    if (cursor) page = page.startAfterDocument(*cursor);
    ++reads;
    auto reading = page.get();
    const cloud::QuerySnapshot found = co_await reading;
    if (!self) co_return;
    for (const cloud::DocumentSnapshot &doc : found.docs()) loaded << WalletHistoryModel::Row{doc.id(), doc.data()};
    // An empty page has no last document, so the cursor stays where it was.
    if (!found.empty()) cursor = found.docs().back();
    // A full page is taken to mean more may follow. With 50 entries the second read still returns
    // 25, and a third, empty one ends the paging.
    more = found.size() == pageSize;
    loading = false;
  } catch (...) {
    // Recorded before the test of `self`, since the report needs nothing from the screen and
    // should not be lost when it has closed.
    ErrorHandler::recordError(std::current_exception(), {}, u"WalletHistoryScreen._loadMore"_s);
    if (!self) co_return;
    failure = std::current_exception();
    loading = false;
  }
  render();
  // A first page shorter than the window asks for the next at once, as a scroll to the end would.
  QMetaObject::invokeMethod(this, [this] { onScroll(); }, Qt::QueuedConnection);
}

kit::Task<void> WalletHistoryScreen::refresh() {
  loaded.clear();
  cursor.reset();
  // Must be set again, or loadMore() would return at once after the end of the ledger had been
  // reached.
  more = true;
  render();
  // This local is the task and hides the member flag of the same name.
  auto loading = loadMore();
  co_await loading;
}

namespace {
// Registered while the program's static objects are set up. The constant exists for that side
// effect, and its value is not read.
[[maybe_unused]] const bool walletHistoryScreenDestination = Destinations::add(
    destination::walletHistory, [] { return new WalletHistoryScreen(); });
}  // namespace
