/*
 * Shows the user lookup page: a live list of accounts, a search over the service and, in a wide
 * window, a detail card beside the list. Typing, replies, the live feed, resizes and wide-window
 * choices change a few state members and then call render(), which works out the whole page from
 * them. While the query has two or more characters the rows come from `results`, otherwise from
 * `live`. A failure of the live feed replaces the page, whereas a failed search shows only in the
 * state slot. In a narrow window a tapped account opens as its own page instead.
 */
#include "app/admin/people/admin_users_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QImage>
#include <QHash>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_round_picture.h"
#include "app/admin/admin_service.h"
#include "app/admin/people/admin_user_detail.h"
#include "app/admin/people/admin_user_views.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both the delegate's sizeHint() and the list height set in render() use this, so that the list is
// tall enough for its rows.
constexpr int userRowHeight = 64;
// Compared with the width of the content column, not of the window; see wide().
constexpr int usersWideFrom = 780;
constexpr int usersColumnWidth = 980;

// Blank parts are left out so no lone separator shows; with neither e-mail nor phone the uid
// stands in.
QString userSubtitleOf(const AdminUserProfile &p) {
  QStringList parts;
  if (!p.email.trimmed().isEmpty()) parts << p.email.trimmed();
  if (!p.phoneNumber.trimmed().isEmpty()) parts << p.phoneNumber.trimmed();
  return parts.isEmpty() ? p.uid : parts.join(u"  ·  "_s);
}

}  // namespace

// Holds the rows the list shows and the uid to tint. The delegate reads `rows`, `highlight` and
// pictureOf() directly, because data() gives only the name and the uid.
class AdminUserListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list: a valid parent is a row, and rows have no children.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const AdminUserProfile &p = rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return admin_users::displayName(p);
    if (role == Qt::UserRole) return p.uid;
    return {};
  }
  // A full reset drops the view's own selection, so the chosen account is tracked by uid and
  // tinted by the delegate instead.
  void setRows(QList<AdminUserProfile> list, QString highlightUid) {
    beginResetModel();
    rows = std::move(list);
    highlight = std::move(highlightUid);
    endResetModel();
  }
  QList<AdminUserProfile> rows;
  QString highlight;
  // Each account's decoded picture, by uid, with the text it was decoded from.
  mutable QHash<QString, std::pair<QString, QImage>> pictures;
  // Painting calls this for each drawn row, so the decoded picture is kept and reused while its
  // source text is unchanged. A text that fails to decode is stored as a null image too, which
  // saves trying again on every repaint.
  QImage pictureOf(const AdminUserProfile &p) const {
    if (p.photoPreviewBase64.isEmpty()) return {};
    auto it = pictures.find(p.uid);
    if (it != pictures.end() && it->first == p.photoPreviewBase64) return it->second;
    QImage picture;
    const auto decoded = QByteArray::fromBase64Encoding(p.photoPreviewBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) picture.loadFromData(*decoded);
    // Twice the 44-pixel circle. Expanding makes the shorter side 88, so a 200 by 300 picture
    // becomes 88 by 132 and still covers the circle.
    if (!picture.isNull()) picture = picture.scaled(88, 88, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    pictures.insert(p.uid, {p.photoPreviewBase64, picture});
    return picture;
  }
};

namespace {

// Avatar, name with the verified and admin marks, e-mail and phone, and a chevron.
class AdminUserRowDelegate : public QStyledItemDelegate {
 public:
  explicit AdminUserRowDelegate(AdminUserListModel *model, QObject *parent) : QStyledItemDelegate(parent), model(model) {}
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(320, userRowHeight); }
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const AdminUserProfile &user = model->rows[index.row()];
    const kit::ThemeData &t = kit::theme();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!model->highlight.isEmpty() && user.uid == model->highlight) {
      QColor tint = t.colors.primary;
      tint.setAlphaF(0.08);
      p->fillRect(r, tint);
    }
    // The divider is drawn at the top of each row but the first, so none shows above the list.
    if (index.row() > 0) p->fillRect(QRect(r.left(), r.top(), r.width(), 1), t.colors.outlineVariant);
    const QRect circle(r.left() + 16, r.top() + (r.height() - 44) / 2, 44, 44);
    admin_round::faintDisc(*p, circle);
    const QString name = admin_users::displayName(user);
    QFont bold = option.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(t.colors.primary);
    p->drawText(circle, Qt::AlignCenter, name.isEmpty() ? u"?"_s : name.left(1).toUpper());
    // The account's picture, when it has one that decodes, covers the initial.
    if (const QImage picture = model->pictureOf(user); !picture.isNull()) {
      // Cuts the centred square: an 88 by 132 picture gives side 88 from y = 22, so the face of
      // the circle is filled without stretching.
      const int side = std::min(picture.width(), picture.height());
      admin_round::clippedImage(*p, circle, picture, QRect((picture.width() - side) / 2, (picture.height() - side) / 2, side, side));
    }
    const int textLeft = circle.right() + 16;
    // Leaves 40 pixels at the right for the chevron. In a row 360 wide starting at 0 the text
    // begins at 75 and gets 244.
    const int textWidth = r.right() - 40 - textLeft;
    QString marks;
    if (user.userVerified) marks += u" ✓"_s;
    if (user.isAdmin) marks += u" · Admin"_s;
    const QFontMetrics fm(bold);
    // The width of the marks is taken off before the name is cut, so a long name gets the ellipsis
    // and its marks still fit beside it.
    const QString shown = fm.elidedText(name, Qt::ElideRight, textWidth - fm.horizontalAdvance(marks));
    p->setPen(t.colors.onSurface);
    p->drawText(QRect(textLeft, r.top() + 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
    p->setPen(t.colors.primary);
    p->drawText(QRect(textLeft + fm.horizontalAdvance(shown), r.top() + 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, marks);
    p->setFont(option.font);
    p->setPen(t.colors.onSurfaceVariant);
    p->drawText(QRect(textLeft, r.top() + 34, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(option.font).elidedText(userSubtitleOf(user), Qt::ElideRight, textWidth));
    p->drawText(QRect(r.right() - 32, r.top(), 24, r.height()), Qt::AlignCenter, u"›"_s);
    p->restore();
  }

 private:
  // Not owned; the list view is the parent of both the model and this delegate.
  AdminUserListModel *model;
};

// The narrow window's page of one account; it shows the account as it was tapped.
class AdminUserDetailPage : public AdminConsolePage {
 public:
  AdminUserDetailPage(const AdminUserProfile &profile, std::shared_ptr<AdminService> admin)
      : AdminConsolePage(profile.displayName.trimmed().isEmpty() ? u"Talvik user"_s : profile.displayName.trimmed(), std::nullopt) {
    setObjectName(u"AdminUserDetailPage"_s);
    QVBoxLayout *column = states()->useColumn(usersColumnWidth);
    // The profile is handed over once and this page listens to nothing, so later live lists don't
    // reach it.
    column->addWidget(new AdminUserDetail(profile, std::move(admin), states()->column()));
    column->addStretch(1);
    states()->showContent();
  }
};

// Empties the slot and puts in `child`, or leaves it empty for null. The slot's layout must be a
// QVBoxLayout because of the cast.
void replaceStateOf(QWidget *slot, QWidget *child) {
  auto *layout = static_cast<QVBoxLayout *>(slot->layout());
  while (QLayoutItem *item = layout->takeAt(0)) {
    // Deleted later, not at once: "retry" on the error state calls render(), which comes here
    // while that widget's click is still being handled. Taking the item from the layout does not
    // delete the widget.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (child) layout->addWidget(child);
}

}  // namespace

// Builds the widgets first, then connects them, and listens to the live accounts last, since each
// handler ends in render(), which touches nearly all of these members. Without a service passed
// in, the screen makes its own.
AdminUsersScreen::AdminUsersScreen(std::shared_ptr<AdminService> adminIn, QWidget *parent)
    : AdminConsolePage(u"User Lookup"_s, AdminTool::users, parent),
      admin(adminIn ? std::move(adminIn) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminUsersScreen"_s);
  states()->setLoadingText(u"Loading users..."_s);
  QVBoxLayout *column = states()->useColumn(usersColumnWidth, {16, 16, 16, 16}, 0);
  QWidget *body = states()->column();

  auto *panel = new QFrame(body);
  panel->setObjectName(u"searchPanel"_s);
  kit::setThemedStyleSheet(panel, [](const kit::ThemeData &t) {
    return u"#searchPanel{border:1px solid %1;border-radius:12px;}"_s.arg(t.colors.outlineVariant.name());
  });
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(16, 16, 16, 16);
  auto *title = new QLabel(u"Find users"_s, panel);
  title->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  panelColumn->addWidget(title);
  auto *fieldRow = new QHBoxLayout;
  search = new QLineEdit(panel);
  search->setObjectName(u"userSearch"_s);
  search->setPlaceholderText(u"Name, email, phone, or uid"_s);
  search->setAccessibleName(u"Find users"_s);
  fieldRow->addWidget(search, 1);
  clear = new QToolButton(panel);
  clear->setObjectName(u"clearSearch"_s);
  clear->setText(u"✕"_s);
  clear->setToolTip(u"Clear"_s);
  clear->setAccessibleName(u"Clear"_s);
  clear->hide();
  fieldRow->addWidget(clear);
  panelColumn->addLayout(fieldRow);
  captionLabel = new QLabel(panel);
  captionLabel->setObjectName(u"searchCaption"_s);
  kit::setThemedColor(captionLabel, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  panelColumn->addWidget(captionLabel);
  column->addWidget(panel);
  column->addSpacing(16);

  progress = new QProgressBar(body);
  progress->setObjectName(u"searchProgress"_s);
  // An empty range makes the bar run as a busy sign, as a search reports no progress.
  progress->setRange(0, 0);
  progress->setFixedHeight(2);
  progress->setTextVisible(false);
  progress->hide();
  column->addWidget(progress);
  column->addSpacing(12);

  stateSlot = new QWidget(body);
  // replaceStateOf() casts this layout to QVBoxLayout, so the slot has to have one before the
  // first render().
  stateSlot->setLayout(new QVBoxLayout);
  stateSlot->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(stateSlot);

  usersLayout = new QWidget(body);
  auto *row = new QHBoxLayout(usersLayout);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  list = new QListView(usersLayout);
  list->setObjectName(u"userList"_s);
  // render() makes the list as tall as all its rows, so it has nothing of its own to scroll.
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Holds because the delegate gives the same size for every row.
  list->setUniformItemSizes(true);
  model = new AdminUserListModel(list);
  list->setModel(model);
  list->setItemDelegate(new AdminUserRowDelegate(model, list));
  row->addWidget(list, 0, Qt::AlignTop);
  detailSlot = new QWidget(usersLayout);
  detailSlot->setLayout(new QVBoxLayout);
  detailSlot->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(detailSlot, 1, Qt::AlignTop);
  column->addWidget(usersLayout);
  column->addStretch(1);

  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) { onQueryChanged(text); });
  // Clearing the field emits textChanged, so the reset itself happens in onQueryChanged().
  connect(clear, &QToolButton::clicked, this, [this] { search->clear(); });
  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
    if (index.row() < model->rows.size()) select(model->rows[index.row()]);
  });
  connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(runSearch(pendingQuery), "AdminUsersScreen._runSearch"); });

  // A list that arrives clears an earlier error, so the page recovers by itself. An error leaves
  // `live` and `liveArrived` as they were.
  users = AdminService::watchUsers().listen(
      this,
      [this](const QList<AdminUserProfile> &got) {
        liveArrived = true;
        liveError = nullptr;
        live = got;
        render();
      },
      [this](std::exception_ptr e) {
        liveError = e;
        render();
      });
  // Puts up the loading state if neither a list nor an error has come yet.
  render();
}

AdminUsersScreen::~AdminUsersScreen() = default;

// The whole-page states come first; the inline name counts only while the list is hidden. During a
// first search it is "(searching)", a name that is not shown on screen.
QString AdminUsersScreen::stateTitle() const {
  const QString whole = shownState();
  if (whole == "loading"_L1) return u"Loading users..."_s;
  if (whole == "error"_L1) return u"Could not load users"_s;
  return usersLayout->isHidden() ? inlineState : QString();
}
QString AdminUsersScreen::caption() const { return captionLabel->text(); }

// isHidden() asks whether the list was hidden on purpose, so the answer also holds before the
// window itself is on screen.
QStringList AdminUsersScreen::listedUids() const {
  QStringList out;
  if (usersLayout->isHidden()) return out;
  for (const AdminUserProfile &p : model->rows) out << p.uid;
  return out;
}

// The card outlives a switch to the narrow layout or to an empty state, so its existence alone
// does not mean it is showing.
AdminUserDetail *AdminUsersScreen::detail() const {
  return usersLayout->isHidden() || detailSlot->isHidden() ? nullptr : detailCard;
}

// Measures the parent because the list's own row may be hidden and then keeps an outdated width.
bool AdminUsersScreen::wide() const { return usersLayout->parentWidget()->width() >= usersWideFrom; }

// Crossing the width limit changes the list width, the tint and the detail card, all of which
// render() sets.
void AdminUsersScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  render();
}

// Each edit drops the choice and any search error, then restarts the wait, so a quick "ad", "ada"
// asks the service once, for "ada". Earlier results stay in place until the new ones arrive.
void AdminUsersScreen::onQueryChanged(const QString &text) {
  debounce.stop();
  clear->setVisible(!text.isEmpty());
  query = text.trimmed();
  selectedUid.clear();
  searchError = nullptr;
  // The length is that of the trimmed text, so "a " is still one character and shows the live
  // list. render() uses the same limit, and the two must agree.
  if (query.size() >= 2) {
    searching = true;
    pendingQuery = query;
    debounce.start(140ms);
  } else {
    // Forgets the old matches, so the next search starts empty instead of showing hits for another
    // word.
    results.reset();
    searching = false;
  }
  render();
}

// `asked` is taken by value because it must outlast the wait for the reply. The result goes into
// the members and is shown by render().
kit::Task<void> AdminUsersScreen::runSearch(QString asked) {
  kit::Alive alive(this);
  // This copy keeps the service alive for the call even if the screen is destroyed meanwhile.
  const std::shared_ptr<AdminService> service = admin;
  std::optional<QList<AdminUserProfile>> found;
  std::exception_ptr error;
  try {
    auto searching = service->searchUsers(asked);
    found = co_await searching;
  } catch (...) {
    error = std::current_exception();
  }
  // The screen must be checked before `query` is read. A reply for "ad" that comes after the field
  // says "ada" is dropped, and `searching` stays set for the newer run.
  if (!alive || asked != query) co_return;
  searching = false;
  if (found) results = std::move(found);
  else {
    // An empty list replaces the old matches, so hits from an earlier search don't stand under a
    // failed one.
    results = QList<AdminUserProfile>{};
    searchError = error;
  }
  render();
}

// Looks for the chosen uid among the shown rows, then in the live list, and otherwise takes the
// first shown row. So with nothing chosen a wide window opens on the first account, and with no
// rows there may be no account at all.
std::optional<AdminUserProfile> AdminUsersScreen::selectedUser(const QList<AdminUserProfile> &visible) const {
  if (!selectedUid.isEmpty()) {
    for (const AdminUserProfile &p : visible)
      if (p.uid == selectedUid) return p;
    for (const AdminUserProfile &p : live)
      if (p.uid == selectedUid) return p;
  }
  if (visible.isEmpty()) return std::nullopt;
  return visible.first();
}

// The uid is remembered in the narrow layout too, so widening the window later shows the same
// account in the card.
void AdminUsersScreen::select(const AdminUserProfile &profile) {
  selectedUid = profile.uid;
  if (!wide()) {
    if (kit::Navigator *nav = kit::Navigator::of(this)) {
      const std::shared_ptr<AdminService> service = admin;
      // The route's builder holds its own copies of the profile and the service, so it depends
      // neither on the rows, which may be reset, nor on this screen.
      kit::detach(nav->push(std::make_unique<kit::PageRoute>([profile, service] { return new AdminUserDetailPage(profile, service); },
                                                             u"adminUserDetail"_s)),
                  "AdminUsersScreen._openUser");
    }
    return;
  }
  render();
}

// Can be called at any time and as often as needed: it reads the state members and brings the
// widgets into line. The order matters, as the whole-page states return before the list and card
// are touched.
void AdminUsersScreen::render() {
  const bool searchingMode = query.size() >= 2;
  const QList<AdminUserProfile> visible = searchingMode ? results.value_or(QList<AdminUserProfile>{}) : live;
  // A search counts what it shows: none until its first results, the last results while the next run.
  if (!searchingMode) {
    captionLabel->setText(u"Showing the %1 newest accounts. Type two letters to search all of them."_s.arg(live.size()));
  } else {
    captionLabel->setText(visible.size() == 1 ? u"1 match, searched across every account"_s
                                              : u"%1 matches, searched across every account"_s.arg(visible.size()));
  }
  progress->setVisible(searching);

  // Until the first list, its loading or its failure stands for the whole page.
  if (!liveArrived && !liveError) {
    states()->showLoading();
    return;
  }
  // A live list that fails, before or after the first list, stands for the page until the next list.
  if (liveError) {
    // An error already on the page is left standing, so repeated calls, such as those from
    // resizes, don't rebuild it.
    if (shownState() != "error"_L1) states()->showError(liveError, u"Could not load users"_s);
    return;
  }
  // Focus moves to the search field only when the page changes to its content. Doing it on every
  // call would pull the cursor away whenever a new live list arrives.
  if (shownState() != "list"_L1) {
    states()->showContent();
    search->setFocus();
  }

  QWidget *state = nullptr;
  QString stateName;
  bool showList = false;
  if (searchingMode && searchError) {
    // A failed search is said to have failed, never shown as an empty result.
    stateName = u"Could not search users"_s;
    // The new state has no parent yet; it goes into the slot or is deleted further down. The retry
    // renders before it searches, so the error gives way to the progress bar at once.
    state = AppErrorState::fromError(searchError, {.title = stateName, .onRetry = [this] {
                                                     searchError = nullptr;
                                                     searching = true;
                                                     render();
                                                     kit::detach(runSearch(query), "AdminUsersScreen._runSearch");
                                                   }});
  } else if (searchingMode && visible.isEmpty() && !searching) {
    stateName = u"No matching users"_s;
    state = new AppEmptyState({.icon = {u"person_search"_s, &kit::ColorScheme::primary, 32}, .title = stateName,
                               .message = u"Searched every account by name, email, phone and uid. Check the spelling, or try fewer characters."_s});
  } else if (searchingMode && visible.isEmpty()) {
    stateName = u"(searching)"_s;  // only the progress bar shows
  } else if (!searchingMode && live.isEmpty()) {
    stateName = u"No users found"_s;
    state = new AppEmptyState({.icon = {u"group"_s, &kit::ColorScheme::primary, 32}, .title = stateName,
                               .message = u"Signed-up users will appear here."_s});
  } else {
    showList = true;
  }
  // The name decides whether the state changed. With the same name the widget on screen stays and
  // the new one is deleted, so resizing doesn't rebuild it. An empty name, used for the list,
  // clears the slot.
  if (inlineState != stateName) {
    replaceStateOf(stateSlot, state);
    inlineState = stateName;
  } else {
    delete state;
  }
  stateSlot->setVisible(!showList);
  usersLayout->setVisible(showList);
  if (!showList) return;

  const bool isWide = wide();
  const std::optional<AdminUserProfile> chosen = selectedUser(visible);
  // The tint marks the account shown in the card, so the narrow layout, which has no card, passes
  // an empty uid.
  model->setRows(visible, isWide && chosen ? chosen->uid : QString());
  // Three rows give 3 * 64 + 2 = 194 pixels.
  list->setFixedHeight(std::max(1, int(visible.size()) * userRowHeight + 2));
  if (isWide) {
    list->setFixedWidth(360);
    list->setMaximumWidth(360);
  } else {
    // setFixedWidth() sets the minimum as well as the maximum, so both have to be undone for the
    // list to fill a narrow window.
    list->setMinimumWidth(0);
    list->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  detailSlot->setVisible(isWide && chosen);
  if (!isWide || !chosen) return;
  // The card is made on first need and then reused; later lists and choices reach it through
  // setProfile().
  if (!detailCard) {
    detailCard = new AdminUserDetail(*chosen, admin, detailSlot);
    detailSlot->layout()->addWidget(detailCard);
  } else {
    detailCard->setProfile(*chosen);
  }
}

namespace {
// The value is never read. It exists so that its initialiser runs at program start and registers
// the screen's factory; each screen made this way creates its own AdminService.
[[maybe_unused]] const bool adminUsersScreenDestination =
    Destinations::add(destination::adminUsers, [] { return new AdminUsersScreen(); });
}  // namespace
