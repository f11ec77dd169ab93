/*
 * Shows the directory as a list rebuilt whole from three inputs: the loaded businesses, the
 * followed ids and the search text. A change to any of them ends in showResults(), which picks a
 * state widget or the list page and hands the model new rows; the delegate then paints from those
 * same rows. The businesses are read once per screen by a coroutine that may outlive the widget,
 * while the followed ids arrive as a stream, before or after them.
 */
#include "app/business/business_directory_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/business_directory_service.h"
#include "app/business/business_follow_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/common/talvik_verified_badge.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// A non-empty label is the one mark of a section row; its business is then default-made and must
// be neither drawn nor opened.
struct DirectoryRow {
  QString label;  // a section label; empty for a business
  PayableBusiness business;
  bool followed = false;
};

// Besides the usual item roles, at() gives the delegate and the screen the whole row.
class DirectoryRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // This is a full reset, so indexes taken before it are no longer valid.
  void setRows(QList<DirectoryRow> next) {
    beginResetModel();
    rows = std::move(next);
    endResetModel();
  }
  // Does no range check of its own: openRow() tests the row first, and the delegate gets its index
  // from the view.
  const DirectoryRow &at(int i) const { return rows.at(i); }
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const DirectoryRow &r = rows.at(index.row());
    // The delegate does not paint this text; it serves assistive tools and rowTexts().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      if (!r.label.isEmpty()) return u"# "_s + r.label.toUpper();
      return r.business.businessName + (r.followed ? u" · Following"_s : QString());
    }
    return {};
  }

 private:
  QList<DirectoryRow> rows;
};

namespace {

// Uses index.row() directly as a row of its model, so a sorting or filtering proxy between view
// and model would make it draw the wrong rows.
class DirectoryRowDelegate : public QStyledItemDelegate {
 public:
  DirectoryRowDelegate(DirectoryRowsModel *model, QObject *parent) : QStyledItemDelegate(parent), model(model) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const DirectoryRow &row = model->at(index.row());
    if (!row.label.isEmpty()) return QSize(option.rect.width(), 36);
    // 60 pixels hold the 40-pixel avatar with about 10 above and below; an address line needs 68.
    // paint() chooses two lines by the same test, so change both together.
    return QSize(option.rect.width(), row.business.address.isEmpty() ? 60 : 68);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ColorScheme &c = kit::theme().colors;
    const DirectoryRow &row = model->at(index.row());
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont f = option.font;
    if (!row.label.isEmpty()) {
      f.setPixelSize(12);
      f.setBold(true);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
      p->setFont(f);
      p->setPen(c.onSurfaceVariant);
      p->drawText(r.adjusted(0, 10, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.label.toUpper());
      p->restore();
      return;
    }
    if (option.state & QStyle::State_MouseOver) {
      QColor hover = c.onSurface;
      hover.setAlphaF(0.05);
      p->fillRect(option.rect, hover);
    }
    const PayableBusiness &b = row.business;
    const QRect avatar(r.left(), r.center().y() - 20, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(c.primaryContainer);
    p->drawEllipse(avatar);
    QFont af = f;
    af.setPixelSize(17);
    af.setBold(true);
    p->setFont(af);
    p->setPen(c.onPrimaryContainer);
    p->drawText(avatar, Qt::AlignCenter, initialOf(b.businessName));

    // The right edge still free for text. The word or the chevron takes its own width plus a
    // 12-pixel gap, and name and address are elided to what remains.
    int right = r.right();
    if (row.followed) {
      QFont ff = f;
      ff.setPixelSize(13);
      ff.setWeight(QFont::DemiBold);
      p->setFont(ff);
      p->setPen(c.primary);
      const QString word = u"Following"_s;
      const int w = QFontMetrics(ff).horizontalAdvance(word);
      p->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, word);
      right -= w + 12;
    } else {
      const QRect chevron(right - 20, r.center().y() - 10, 20, 20);
      p->drawPixmap(chevron, kit::Icons::pixmap(u"chevron_right"_s, c.onSurfaceVariant, 20, p->device()->devicePixelRatioF()));
      right = chevron.left() - 12;
    }
    const int left = avatar.right() + 14;
    const bool twoLines = !b.address.isEmpty();
    QFont nf = f;
    nf.setPixelSize(15);
    nf.setWeight(QFont::DemiBold);
    const QFontMetrics nm(nf);
    const int seal = 16;
    // Leaves room for the seal and its 6-pixel gap: with 200 pixels between left and right, the
    // name gets at most 200 - 16 - 6 = 178. The lower bound of 0 covers a very narrow window.
    const QString name = nm.elidedText(b.businessName, Qt::ElideRight, std::max(0, right - left - seal - 6));
    const int nameTop = twoLines ? r.center().y() - nm.height() - 1 : r.center().y() - nm.height() / 2;
    p->setFont(nf);
    p->setPen(c.onSurface);
    p->drawText(QRect(left, nameTop, right - left, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Placed after the elided name's real width, so it follows short names closely. No check is
    // needed here, because the service returns verified profiles only.
    TalvikVerifiedSeal::paint(*p, QRectF(left + nm.horizontalAdvance(name) + 6, nameTop + (nm.height() - seal) / 2.0, seal, seal));
    if (twoLines) {
      QFont sf = f;
      sf.setPixelSize(13);
      p->setFont(sf);
      p->setPen(c.onSurfaceVariant);
      const QFontMetrics sm(sf);
      p->drawText(QRect(left, r.center().y() + 2, right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  sm.elidedText(b.address, Qt::ElideRight, right - left));
    }
    p->restore();
  }

 private:
  DirectoryRowsModel *model;
};

}  // namespace

BusinessDirectoryScreen::BusinessDirectoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"BusinessDirectoryScreen"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header = new PageHeader(u"Businesses"_s, this);
  outer->addWidget(header);
  body = new QStackedWidget(this);
  outer->addWidget(body, 1);

  // Its layout receives whichever state widget showResults() makes.
  stateHolder = new QWidget(body);
  new QVBoxLayout(stateHolder);
  body->addWidget(stateHolder);

  listPage = new QWidget(body);
  auto *column = new QVBoxLayout(listPage);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);
  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 0, 16, 0);
  search = new QLineEdit(listPage);
  search->setObjectName(u"directorySearch"_s);
  search->setPlaceholderText(u"Search businesses"_s);
  search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
  searchRow->addWidget(search, 1);
  clear = new QToolButton(listPage);
  clear->setObjectName(u"directoryClear"_s);
  clear->setToolTip(u"Clear"_s);
  clear->setAccessibleName(u"Clear"_s);
  clear->setAutoRaise(true);
  clear->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 18));
  clear->hide();
  searchRow->addWidget(clear);
  column->addLayout(searchRow);
  list = new QListView(listPage);
  list->setObjectName(u"directoryList"_s);
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setMouseTracking(true);
  model = new DirectoryRowsModel(list);
  list->setModel(model);
  list->setItemDelegate(new DirectoryRowDelegate(model, list));
  column->addWidget(list, 1);
  // Shares the column with the list at equal stretch; showResults() shows one of the two and hides
  // the other.
  noMatch = new QLabel(listPage);
  noMatch->setObjectName(u"directoryNoMatch"_s);
  // The message repeats what the user typed, so a query that looks like markup must not be
  // rendered as rich text.
  noMatch->setTextFormat(Qt::PlainText);
  noMatch->setAlignment(Qt::AlignCenter);
  noMatch->setWordWrap(true);
  kit::setThemedColor(noMatch, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(noMatch, 1);
  body->addWidget(listPage);

  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
  // Clearing the field emits textChanged, which in turn hides this button and rebuilds the list.
  connect(clear, &QToolButton::clicked, search, &QLineEdit::clear);
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    clear->setVisible(!text.isEmpty());
    showResults();
  });

  // Comes after all the widgets are built, because each value runs showResults(), which touches
  // them.
  following = BusinessFollowService().watchFollowedBusinessIds().listen(
      this,
      [this](const QStringList &ids) {
        followed = QSet<QString>(ids.begin(), ids.end());
        showResults();
      },
      [this](std::exception_ptr) {
        // Losing the follow stream is no failure of the screen: the businesses stay listed, with
        // none marked as followed.
        followed.clear();
        showResults();
      });
  // Puts up the loading state, as done is still false.
  showResults();
  load();
}

BusinessDirectoryScreen::~BusinessDirectoryScreen() = default;

void BusinessDirectoryScreen::load() {
  // The guarded pointer is a parameter, not a capture: parameters are copied into the coroutine's
  // frame, while the lambda itself is gone once this statement ends.
  kit::detach(
      [](QPointer<BusinessDirectoryScreen> self) -> kit::Task<void> {
        std::optional<QList<PayableBusiness>> got;
        std::exception_ptr error;
        try {
          auto loading = BusinessDirectoryService().loadVerifiedBusinesses();
          got = co_await loading;
        } catch (...) {
          // Carried out of the handler so that success and failure both pass the check for a
          // closed screen below.
          error = std::current_exception();
        }
        // The screen may have been destroyed during the wait, so no member may be touched before
        // this test.
        if (!self) co_return;
        // Set after a failure too, so a false value means the read is still running.
        self->done = true;
        if (got) self->loaded = std::move(*got);
        else self->failure = error;
        self->showResults();
      }(this),
      u"BusinessDirectoryScreen.load"_s);
}

// Tests the members in the same order as showResults(). After a failed load done is true and
// loaded is empty, so asking about loaded first would report "empty" for an error.
QString BusinessDirectoryScreen::state() const {
  if (failure) return u"error"_s;
  if (!done) return u"loading"_s;
  if (loaded.isEmpty()) return u"empty"_s;
  return model->rowCount() == 0 ? u"nomatch"_s : u"list"_s;
}

// The no-match sentence sits in a label on the list page, not in stateWidget, so it is asked for
// first. While the list shows, stateWidget is null and the result is empty.
QString BusinessDirectoryScreen::stateText() const {
  if (const QString s = state(); s == u"nomatch"_s) return noMatch->text();
  if (auto *loading = qobject_cast<AppLoadingState *>(stateWidget)) return loading->message();
  if (auto *empty = qobject_cast<AppEmptyState *>(stateWidget)) return empty->title() + u'\n' + empty->message();
  if (auto *error = qobject_cast<AppErrorState *>(stateWidget)) return error->title() + u'\n' + error->message();
  return {};
}

// Works out the whole body from the members, so it can run after any change, in any order. The
// casts leave a state widget of the right kind in place, so typing during the load does not
// recreate it.
void BusinessDirectoryScreen::showResults() {
  const auto showState = [this](QWidget *w) {
    // Deferred deletion lets the old widget finish an event it may be handling; the pointer is
    // replaced at once.
    if (stateWidget) stateWidget->deleteLater();
    stateWidget = w;
    stateHolder->layout()->addWidget(w);
    body->setCurrentWidget(stateHolder);
  };
  if (failure) {
    if (!qobject_cast<AppErrorState *>(stateWidget))
      showState(AppErrorState::fromError(*failure, {.title = u"Could not load businesses"_s}, stateHolder));
    return;
  }
  if (!done) {
    if (!qobject_cast<AppLoadingState *>(stateWidget)) showState(new AppLoadingState(u"Loading businesses..."_s, stateHolder));
    return;
  }
  if (loaded.isEmpty()) {
    if (!qobject_cast<AppEmptyState *>(stateWidget))
      showState(new AppEmptyState({.icon = {u"storefront"_s, &kit::ColorScheme::primary, 30},
                                   .title = u"No businesses yet"_s,
                                   .message = u"Businesses Talvik has verified will appear here."_s},
                                  stateHolder));
    return;
  }
  if (stateWidget) {
    stateWidget->deleteLater();
    stateWidget = nullptr;
  }
  body->setCurrentWidget(listPage);
  const QString query = search->text();
  QList<DirectoryRow> mine, others;
  // Both groups keep the name order of loaded, so nothing is sorted again here.
  for (const PayableBusiness &b : loaded) {
    if (!b.matches(query)) continue;
    if (followed.contains(b.id)) mine.push_back({{}, b, true});
    else others.push_back({{}, b, false});
  }
  QList<DirectoryRow> rows;
  // Labels appear only when a followed business matches. Two followed and three other matches give
  // seven rows: label, two, label, three. With no followed match there is no label, and with no
  // others the second label is left out.
  if (!mine.isEmpty()) {
    rows.push_back({u"Following"_s, {}, false});
    rows += mine;
    if (!others.isEmpty()) rows.push_back({u"All businesses"_s, {}, false});
  }
  rows += others;
  model->setRows(std::move(rows));
  // Since loaded is not empty here, zero rows means that the search matched nothing.
  const bool none = model->rowCount() == 0;
  list->setVisible(!none);
  noMatch->setVisible(none);
  noMatch->setText(none ? u"No business matches \"%1\"."_s.arg(query.trimmed()) : QString());
}

QStringList BusinessDirectoryScreen::rowTexts() const {
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) out << model->data(model->index(i), Qt::DisplayRole).toString();
  return out;
}

void BusinessDirectoryScreen::openRow(int row) {
  // Label rows can be clicked like the others, so they are turned away here. The range tests must
  // come first, as at() needs an existing row.
  if (row < 0 || row >= model->rowCount() || !model->at(row).label.isEmpty()) return;
  Destinations::open(this, u"BusinessDirectoryScreen.open"_s, destination::businessPage, model->at(row).business,
                     u"BusinessPageScreen"_s);
}

namespace {
// Exists so that the registration runs during static initialisation. It passes a function, not a
// screen, because no widget may be created before the application object.
[[maybe_unused]] const bool businessDirectoryScreenDestination =
    Destinations::add(destination::businessDirectory, [] { return new BusinessDirectoryScreen; });
}  // namespace
