/*
 * Draws rows of people and lets the signed-in user follow or unfollow from them. The model holds
 * the rows plus two sets of uids, those followed and those with a write under way, and the
 * delegate asks it for the current state whenever it builds a row. A tap on the follow control
 * runs toggle, which writes through the service but leaves the followed set alone; the label
 * changes when the live watch delivers the new set. Scrolling near the end raises a signal so that
 * the owner can supply more rows.
 */
#include "app/people/people_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/route_actions.h"
#include "app/common/media/app_network_image.h"
#include "kit/completer.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

QColor peopleAccent() { return kit::theme().isDark() ? QColor(0xFF007AAE) : QColor(0xFF006D9C); }

// A person without a name reads as the same fallback the delegate paints, so screen readers and
// the display agree; change both together.
QVariant PeopleListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows.size()) return {};
  const PeopleRow &r = rows[index.row()];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return r.kind == PeopleRow::Kind::person ? (r.name.trimmed().isEmpty() ? u"Talvik user"_s : r.name.trimmed()) : r.name;
  if (role == RowRole) return index.row();
  return {};
}

// Replaces only the rows. The followed and busy sets are kept by uid and outlast the reset, so a
// reloaded list keeps its labels and pending writes.
void PeopleListModel::setRows(QList<PeopleRow> next) {
  beginResetModel();
  rows = std::move(next);
  endResetModel();
}

int PeopleListModel::indexOf(const QString &uid) const {
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].kind == PeopleRow::Kind::person && rows[i].uid == uid) return i;
  return -1;
}

// Goes through every row instead of stopping at the first match like indexOf, so a person listed
// twice is refreshed in both places.
void PeopleListModel::touch(const QString &uid) {
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].uid == uid) emit dataChanged(index(i), index(i));
}

void PeopleListModel::setFollowing(QSet<QString> ids) {
  // Finds the uids in just one of the two sets: going from {a, b} to {b, c} gives {a, c}, and b is
  // not repainted. It must be worked out before followed is replaced, and the signals must come
  // after, since painting reads follows().
  const QSet<QString> changed = (ids - followed) + (followed - ids);
  followed = std::move(ids);
  for (const QString &uid : changed) touch(uid);
}

void PeopleListModel::setBusy(const QString &uid, bool busy) {
  if (busy) busyIds.insert(uid);
  else busyIds.remove(uid);
  touch(uid);
}

namespace {

class PeopleRowDelegate : public kit::ui::RowDelegate {
 public:
  PeopleRowDelegate(PeopleListModel *model, QWidget *view) : kit::ui::RowDelegate(view), model(model), view(view) {
    leadingSize = 44;
  }

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    const PeopleRow &r = model->at(index.row());
    kit::ui::RowContent c;
    switch (r.kind) {
      case PeopleRow::Kind::person:
        c.title = r.name.trimmed().isEmpty() ? u"Talvik user"_s : r.name.trimmed();
        c.subtitle = r.subtitle;
        // The user's own row, and all rows when nobody is signed in, get no follow control.
        // actionText repeats this rule and has to match it.
        if (r.uid != model->ownUid() && !model->ownUid().isEmpty())
          c.action = model->follows(r.uid) ? u"Following"_s : u"Follow"_s;
        break;
      case PeopleRow::Kind::heading:
        c.title = r.name;
        c.subtitle = r.subtitle;
        break;
      case PeopleRow::Kind::footer:
        c.title = r.name;
        c.action = r.action;
        c.busy = r.busy;
        break;
    }
    return c;
  }

  void paintLeading(QPainter &p, const QRect &box, const QStyleOptionViewItem &, const QModelIndex &index) const override {
    const PeopleRow &r = model->at(index.row());
    if (r.kind != PeopleRow::Kind::person) return;
    p.save();
    QPainterPath circle;
    circle.addEllipse(QRectF(box));
    p.setClipPath(circle);
    // The photo may arrive after the list is gone; the QPointer is then null and the cast fails
    // harmlessly. Otherwise the viewport is repainted, which brings the painter back here to ask
    // for the photo again.
    QPointer<QWidget> target(view);
    const auto photo = AppNetworkImage::cachedOrFetch(r.photoURL.trimmed(), box.width(), view, [target] {
      if (auto *list = qobject_cast<QListView *>(target.data())) list->viewport()->update();
    });
    if (photo) {
      QSizeF drawn = photo->size();
      // Scales the photo to cover the box and centres it: 200x100 in a 44x44 box becomes 88x44,
      // drawn 22 px to the left, and the circular clip cuts off the sides.
      drawn.scale(box.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(box.x() + (box.width() - drawn.width()) / 2, box.y() + (box.height() - drawn.height()) / 2,
                         drawn.width(), drawn.height()),
                  *photo);
    } else {
      p.fillPath(circle, peopleAccent());
      QFont font = p.font();
      font.setBold(true);
      // Integer arithmetic: a box 44 px high gives a 17 px letter.
      font.setPixelSize(box.height() * 2 / 5);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, initialOf(r.name.trimmed()));
    }
    p.restore();
  }

 private:
  PeopleListModel *model;
  QWidget *view;
};

}  // namespace

PeopleList::PeopleList(FailureWords words, QWidget *parent) : QListView(parent), model(new PeopleListModel(this)), words(words) {
  setObjectName(u"peopleList"_s);
  setModel(model);
  setUniformItemSizes(false);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  model->setOwnUid(AppCloud::currentUid());
  auto *delegate = new PeopleRowDelegate(model, this);
  setItemDelegate(delegate);
  connect(delegate, &kit::ui::RowDelegate::actionClicked, this, [this](const QModelIndex &index) {
    const PeopleRow &r = model->at(index.row());
    if (r.kind == PeopleRow::Kind::footer) emit footerActivated();
    else if (r.kind == PeopleRow::Kind::person) toggleFollow(r.uid);
  });
  connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
    const PeopleRow &r = model->at(index.row());
    if (r.kind == PeopleRow::Kind::person) kit::detach(openUserProfile(this, r.uid), u"PeopleList.openUserProfile"_s);
  });
  // Errors of the watch are ignored, so the labels keep the last set received.
  followingIds = follows.watchFollowingIds().listen(
      this, [this](const QSet<QString> &ids) { model->setFollowing(ids); }, [](std::exception_ptr) {});
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
  // New rows or a resize can bring the end within reach without any scrolling, which valueChanged
  // alone would miss.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { refit(); });
}

QString PeopleList::actionText(int row) const {
  const PeopleRow &r = model->at(row);
  if (r.kind == PeopleRow::Kind::footer) return r.action;
  if (r.kind != PeopleRow::Kind::person || r.uid == model->ownUid() || model->ownUid().isEmpty()) return {};
  return model->follows(r.uid) ? u"Following"_s : u"Follow"_s;
}

void PeopleList::toggleFollow(const QString &uid) {
  // Ignores taps while a write for this person is running; a second one would choose its direction
  // from a followed set that may not be up to date yet.
  if (model->isBusy(uid) || uid == model->ownUid()) return;
  kit::detach(toggle(uid), u"PeopleList.toggle"_s);
}

// Takes its own copy of uid, because the row it came from can be replaced during the await.
kit::Task<void> PeopleList::toggle(QString uid) {
  kit::Alive alive(this);
  // Read once before the await: the live watch may change the set meanwhile, and the failure
  // message must name the action that was actually tried.
  const bool wasFollowing = model->follows(uid);
  model->setBusy(uid, true);
  try {
    auto setting = follows.setFollowing(uid, !wasFollowing);
    co_await setting;
  } catch (...) {
    if (alive) {
      ShowOptions options;
      if (words == FailureWords::followOrUnfollow) options.message = wasFollowing ? u"Could not unfollow."_s : u"Could not follow."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  // Runs after success and failure alike; otherwise the person's control would stay blocked.
  if (alive) model->setBusy(uid, false);
}

void PeopleList::checkNearEnd() {
  if (fitted) return;
  const QScrollBar *bar = verticalScrollBar();
  // With a maximum of 2000 this emits from value 1680 on, and again at each scroll step beyond it,
  // so listeners need their own guard against repeated loads. A fitted list does not scroll and is
  // left out above.
  if (model->rowCount() > 0 && bar->maximum() - bar->value() <= 320) emit nearEnd();
}

void PeopleList::fitHeightToRows(bool fit) {
  fitted = fit;
  setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  refit();
}

void PeopleList::refit() {
  if (!fitted) return;
  int height = 0;
  for (int i = 0; i < model->rowCount(); ++i) height += sizeHintForRow(i);
  // Setting the height can trigger resizeEvent, which calls refit again; the second pass arrives
  // at the same height, so it ends there.
  setFixedHeight(height + 2 * frameWidth());
}

void PeopleList::resizeEvent(QResizeEvent *event) {
  QListView::resizeEvent(event);
  // A new width can change the row heights, so the total is taken again.
  refit();
}
