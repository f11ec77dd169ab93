/*
 * Shows a business's product list with search, heading chips and a floating add button, and starts
 * the work done from it: editing, scanning, labels, goods in and stock counts. Products, headings
 * and team switches arrive by live subscription and are kept as members beside the search query
 * and the chosen chip. rebuild() turns that state into one of four stacked pages and, for the list
 * page, into chips and rows, which the delegate paints straight from the model. Clicks start
 * coroutines that check the screen is still there before touching it after a wait. The widgets are
 * built before the subscriptions start, because the handlers write to them.
 */
#include "app/business/products/business_products_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QWidgetAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/counter/counter_printer.h"
#include "app/business/products/goods_in_screen.h"
#include "app/business/products/headings_sheet.h"
#include "app/business/products/product_share_sheet.h"
#include "app/business/products/label_sheet.h"
#include "app/business/products/product_editor.h"
#include "app/business/products/stock_count_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/code_scanner_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// One line of the list. A header row uses `heading` and `count` and leaves `item` at its default;
// a product row carries its heading and its product, with `count` left at 0.
struct ShelfRow {
  bool header = false;
  QString heading;
  int count = 0;
  ProductItem item;
};

// A flat list model with two ways in: data() gives plain text for accessibility and for
// rowTexts(), while the delegate and the click handler take the whole row through at().
class ShelfRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // Swaps all rows in one reset. Model indexes and references got from at() before this call are
  // no longer valid after it.
  void setRows(QList<ShelfRow> next) {
    beginResetModel();
    rows = std::move(next);
    endResetModel();
  }
  // There is no range check here, so `i` has to come from an index of the present rows.
  const ShelfRow &at(int i) const { return rows.at(i); }
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  // A product row gives just its name and a heading gives text such as "# DRINKS (3)". None of
  // this is what gets painted: the delegate draws from the row itself.
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const ShelfRow &r = rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return r.header ? u"# %1 (%2)"_s.arg(r.heading.isEmpty() ? u"NO CATEGORY"_s : r.heading.toUpper()).arg(r.count)
                      : r.item.name;
    return {};
  }

 private:
  QList<ShelfRow> rows;
};

namespace {

// "₦1,500.00 / kg · service · carton of 12 · one line · hidden"
QString shelfSubtitle(const ProductItem &p) {
  QStringList parts;
  // Without a unit the price stands alone, with no trailing slash.
  parts << p.price() + (p.unit.isEmpty() ? QString() : u" / "_s + p.unit);
  if (p.kind == u"service"_s) parts << u"service"_s;
  // A pack size of 0 or 1 adds nothing, so only a real pack such as "carton of 12" is mentioned.
  if (p.packOf > 1) parts << u"%1 of %2"_s.arg(p.packName).arg(p.packOf);
  if (!p.description.isEmpty()) parts << p.description;
  if (!p.available) parts << u"hidden"_s;
  return parts.join(u" · "_s);
}

// Where a product row's "Share" stands, in the row's coordinates.
QRect shelfShareRect(const QRect &row) {
  // Both the painting and the click handler take the rectangle from here, so the word and the area
  // that reacts cannot drift apart. For a row at 0,0 of 360 by 68, the inset right edge is 343 and
  // the centre is at y 33, which gives a 56 by 32 box at 287,17.
  const QRect r = row.adjusted(16, 0, -16, 0);
  return QRect(r.right() - 56, r.center().y() - 16, 56, 32);
}

// Paints rows by hand instead of through the style. The view is its parent and so deletes it; the
// model pointer is only borrowed.
class ShelfRowDelegate : public QStyledItemDelegate {
 public:
  ShelfRowDelegate(ShelfRowsModel *model, QListView *view) : QStyledItemDelegate(view), model(model), view(view) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // A product row of 68 is the 48 pixel picture with 10 above and below it; paint() counts on
    // these heights for its fixed offsets.
    return QSize(option.rect.width(), model->at(index.row()).header ? 36 : 68);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ColorScheme &c = kit::theme().colors;
    const ShelfRow &row = model->at(index.row());
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont f = option.font;
    if (row.header) {
      f.setPixelSize(12);
      f.setBold(true);
      p->setFont(f);
      p->setPen(c.onSurfaceVariant);
      const QString name = row.heading.isEmpty() ? u"NO CATEGORY"_s : row.heading.toUpper();
      p->drawText(r.adjusted(0, 10, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
      p->drawText(r.adjusted(0, 10, 0, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(row.count));
      p->restore();
      return;
    }
    const ProductItem &item = row.item;
    const QRect pic(r.left(), r.top() + 10, 48, 48);
    QPainterPath clip;
    clip.addRoundedRect(pic, 10, 10);
    // Stays empty when there is no picture address or no image to hand yet, and the placeholder is
    // then drawn. The callback may run after the list is gone, hence the QPointer; it repaints the
    // viewport so that paint() asks for the image again.
    std::optional<QImage> image;
    if (!item.imageUrl.isEmpty())
      image = AppNetworkImage::cachedOrFetchCover(item.imageUrl, QSizeF(48, 48), view->devicePixelRatioF(), view,
                                                  [v = QPointer<QListView>(view)] { if (v) v->viewport()->update(); });
    if (image) {
      p->setClipPath(clip);
      p->drawImage(pic, *image);
      // Clipping has to end here, or the name, badge and "Share" would be cut to the picture's
      // rounded square.
      p->setClipping(false);
    } else {
      p->fillPath(clip, c.surfaceVariant);
      p->drawPixmap(pic.adjusted(12, 12, -12, -12), kit::Icons::pixmap(u"image"_s, c.onSurfaceVariant, 24, view->devicePixelRatioF()));
    }
    // "Share" at the row's end; a hidden product cannot be shared.
    const QRect share = shelfShareRect(option.rect);
    QFont shf = f;
    shf.setPixelSize(13);
    shf.setWeight(QFont::DemiBold);
    p->setFont(shf);
    p->setPen(item.available ? c.primary : c.outline);
    p->drawText(share, Qt::AlignCenter, u"Share"_s);
    // The row is laid out from its right end inwards, and `right` is the edge still free. With
    // "Share" starting at 287 it is 279; a badge 60 wide then starts at 219 and moves it to 211.
    // The text begins at 75, after the picture, and gets the 136 pixels that remain, or 204 when
    // there is no badge.
    int right = share.left() - 8;
    const QString badge = item.stockLabel();
    if (!badge.isEmpty()) {
      QFont bf = f;
      bf.setPixelSize(12);
      bf.setWeight(QFont::DemiBold);
      const int w = QFontMetrics(bf).horizontalAdvance(badge) + 16;
      const QRect pill(right - w, r.center().y() - 11, w, 22);
      // Out of stock is tested before low, so a product that counts as both takes the error
      // colours. The text colour below must follow the same order to stay readable on its
      // background.
      const QColor back = item.isOut() ? c.error : item.isLow() ? c.tertiaryContainer : c.secondaryContainer;
      const QColor fore = item.isOut() ? c.onError : item.isLow() ? c.onTertiaryContainer : c.onSecondaryContainer;
      p->setPen(Qt::NoPen);
      p->setBrush(back);
      p->drawRoundedRect(pill, 11, 11);
      p->setFont(bf);
      p->setPen(fore);
      p->drawText(pill, Qt::AlignCenter, badge);
      right = pill.left() - 8;
    }
    // The box is 44 high and is shared by two lines of 22: the name is drawn with the bottom 22
    // taken off, the subtitle with the top 22 taken off. Both are elided to the same width.
    const QRect text(pic.right() + 12, r.top() + 12, right - pic.right() - 12, 44);
    QFont tf = f;
    tf.setPixelSize(15);
    tf.setWeight(QFont::DemiBold);
    // A hidden product stays in the owner's list, struck through and in a muted colour.
    tf.setStrikeOut(!item.available);
    p->setFont(tf);
    p->setPen(item.available ? c.onSurface : c.onSurfaceVariant);
    p->drawText(text.adjusted(0, 0, 0, -22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(tf).elidedText(item.name, Qt::ElideRight, text.width()));
    QFont sf = f;
    sf.setPixelSize(13);
    p->setFont(sf);
    p->setPen(c.onSurfaceVariant);
    p->drawText(text.adjusted(0, 22, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(sf).elidedText(shelfSubtitle(item), Qt::ElideRight, text.width()));
    p->restore();
  }

 private:
  ShelfRowsModel *model;
  QListView *view;
};

// Makes a centred, wrapping label. The format is fixed to plain text because one of these labels
// repeats what was typed in the search field, and markup typed there must appear as typed.
QLabel *shelfText(const QString &text, int px, bool bold, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

// A "More" entry of two lines, chosen as any item of the menu is: by a click, or by Enter or Space once
// the arrow keys or Tab have brought the menu to it (the menu then gives it the focus). It is marked as
// the menu marks its current item while it is the menu's current one, has the focus or the pointer.
class ShelfMenuEntry : public QWidget {
 public:
  ShelfMenuEntry(QMenu *menu, QWidgetAction *action) : QWidget(menu), menu(menu), action(action) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Hover events are delivered only with this attribute; event() repaints on them.
    setAttribute(Qt::WA_Hover);
    // The menu's current item can change by arrow key without any pointer or focus event reaching
    // this widget, so the menu's own signal also causes a repaint.
    connect(menu, &QMenu::hovered, this, [this] { update(); });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // The release has to fall inside the entry, so pressing and then dragging away cancels the
    // choice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) choose();
  }
  void keyPressEvent(QKeyEvent *event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        choose();
        return;
      default:
        QWidget::keyPressEvent(event);  // the menu moves on
    }
  }
  void focusInEvent(QFocusEvent *event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QWidget::focusOutEvent(event);
    update();
  }
  bool event(QEvent *event) override {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent *) override {
    // Draws only the highlight. The two labels are child widgets and are painted over it
    // afterwards.
    if (!hasFocus() && !underMouse() && menu->activeAction() != action) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().colors.secondaryContainer);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }

 private:
  void choose() {
    // The menu says which entry was chosen; it closes first, as it does for its own items.
    QPointer<QWidgetAction> chosen(action);
    // openMoreMenu() sets the menu to delete itself on closing and the action is its child, so the
    // pointer is checked again before use. The trigger then comes out as QMenu::triggered, the
    // same signal that plain items give.
    menu->close();
    if (chosen) chosen->trigger();
  }
  QMenu *menu;
  QWidgetAction *action;
};

}  // namespace

BusinessProductsScreen::BusinessProductsScreen(PayableBusiness business, QWidget *parent)
    : QWidget(parent), business(std::move(business)) {
  // The constructor's parameter has the same name as the member and has been moved from by now, so
  // the body must write this->business to reach the real value.
  setObjectName(u"businessProductsScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header = new PageHeader(u"Shelf"_s, this);
  moreButton = new QToolButton(header);
  moreButton->setObjectName(u"shelfMore"_s);
  moreButton->setToolTip(u"More"_s);
  moreButton->setAccessibleName(u"More"_s);
  moreButton->setIcon(kit::Icons::icon(u"more_vert"_s, palette().color(QPalette::WindowText), 22));
  header->addAction(moreButton);
  connect(moreButton, &QToolButton::clicked, this, [this] { openMoreMenu(); });
  column->addWidget(header);

  // rebuild() selects these pages by index and state() names them by index, so the order of the
  // addWidget() calls below has to stay as it is.
  body = new QStackedWidget(this);
  body->addWidget(new QWidget(body));  // 0: error, filled when it happens
  body->addWidget(new AppLoadingState(u"Loading your list..."_s, body));  // 1

  auto *empty = new QWidget(body);  // 2
  auto *emptyCol = new QVBoxLayout(empty);
  emptyCol->setContentsMargins(32, 32, 32, 32);
  emptyCol->addStretch(1);
  auto *tag = new QLabel(empty);
  kit::Icons::showThemed(tag, u"sell"_s, &kit::ColorScheme::primary, 56);
  tag->setAlignment(Qt::AlignCenter);
  emptyCol->addWidget(tag);
  emptyCol->addWidget(shelfText(u"Nothing on the shelf yet"_s, 18, true, empty));
  emptyCol->addWidget(shelfText(u"Add what you sell, with its price. Just a name and a price is enough to start; the rest "
                                u"can come later."_s, 14, false, empty));
  auto *first = addFirst = new QPushButton(u"Add your first product"_s, empty);
  first->setObjectName(u"addFirstProduct"_s);
  first->setProperty("filled", true);
  emptyCol->addWidget(first);
  headingsFirst = new QPushButton(u"Set up your headings first"_s, empty);
  headingsFirst->setFlat(true);
  emptyCol->addWidget(headingsFirst);
  emptyCol->addStretch(2);
  body->addWidget(empty);
  connect(first, &QPushButton::clicked, this, [this] { kit::detach(edit(std::nullopt), "BusinessProductsScreen.add"); });
  connect(headingsFirst, &QPushButton::clicked, this, [this] { kit::detach(openHeadings(), "BusinessProductsScreen.headings"); });

  auto *content = new QWidget(body);  // 3
  auto *contentCol = new QVBoxLayout(content);
  contentCol->setContentsMargins(0, 8, 0, 0);
  contentCol->setSpacing(6);
  auto *searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(16, 0, 16, 0);
  search = new QLineEdit(content);
  search->setObjectName(u"shelfSearch"_s);
  search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
  searchRow->addWidget(search, 1);
  clear = new QToolButton(content);
  clear->setToolTip(u"Clear"_s);
  clear->setAccessibleName(u"Clear"_s);
  clear->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 18));
  searchRow->addWidget(clear);
  auto *scan = new QToolButton(content);
  scan->setObjectName(u"shelfScan"_s);
  scan->setToolTip(u"Scan a code"_s);
  scan->setAccessibleName(u"Scan a code"_s);
  scan->setIcon(kit::Icons::icon(u"qr_code_scanner"_s, palette().color(QPalette::WindowText), 20));
  searchRow->addWidget(scan);
  auto *labels = new QToolButton(content);
  labels->setObjectName(u"shelfLabels"_s);
  labels->setToolTip(u"Print labels"_s);
  labels->setAccessibleName(u"Print labels"_s);
  labels->setIcon(kit::Icons::icon(u"print"_s, palette().color(QPalette::WindowText), 20));
  searchRow->addWidget(labels);
  contentCol->addLayout(searchRow);
  connect(labels, &QToolButton::clicked, this, [this] { kit::detach(printLabels(), "BusinessProductsScreen.printLabels"); });
  // Clearing the field sends textChanged, so the list is rebuilt by the handler below and needs no
  // call here.
  connect(clear, &QToolButton::clicked, search, &QLineEdit::clear);
  connect(scan, &QToolButton::clicked, this, [this] { kit::detach(scanToFind(), "BusinessProductsScreen.scan"); });
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    // The query is kept trimmed and in lower case: " Rice " becomes "rice". Typing a space after a
    // word leaves it unchanged, and the rebuild is then skipped.
    const QString next = text.trimmed().toLower();
    clear->setVisible(!next.isEmpty());
    if (next == query) return;
    query = next;
    rebuild();
  });
  auto *chipScroll = new QScrollArea(content);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFixedHeight(58);
  // Has no parent at first, since setWidget() hands it to the scroll area. Its layout is set
  // before that call, because a widget given to a scroll area before it has a layout may not show.
  chipsHolder = new QWidget;
  chipsRow = new QHBoxLayout(chipsHolder);
  chipsRow->setContentsMargins(16, 4, 16, 4);
  chipsRow->setSpacing(8);
  chipScroll->setWidget(chipsHolder);
  contentCol->addWidget(chipScroll);
  // Room at the end so that the floating button never covers the last row.
  struct ShelfListView : QListView {
    // setViewportMargins() is protected in Qt, which is why a small subclass is needed. The button
    // takes at least 48 plus a 16 margin, 64 in all, and fits within the 72 kept free.
    explicit ShelfListView(QWidget *parent) : QListView(parent) { setViewportMargins(0, 0, 0, 72); }
  };
  list = new ShelfListView(content);
  list->setObjectName(u"shelfList"_s);
  list->setFrameShape(QFrame::NoFrame);
  // Headings and products differ in height, so the view may not assume one size for all rows.
  list->setUniformItemSizes(false);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  model = new ShelfRowsModel(list);
  list->setModel(model);
  list->setItemDelegate(new ShelfRowDelegate(model, list));
  // Mouse events of a list view go to its viewport, not to the view itself. The filter notes where
  // the press was, because the clicked signal carries just an index.
  list->viewport()->installEventFilter(this);
  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
    const ShelfRow &row = model->at(index.row());
    if (row.header) return;
    // The visual rectangle and `lastPress` are both in viewport coordinates, so they can be
    // compared directly. A press on "Share" ends here even for a hidden product; it does not fall
    // through to the editor.
    if (shelfShareRect(list->visualRect(index)).contains(lastPress)) {
      if (row.item.available)
        kit::detach(ProductShareSheet::show(this, this->business.id, this->business.businessName, row.item), "BusinessProductsScreen.share");
      return;
    }
    kit::detach(edit(row.item), "BusinessProductsScreen.edit");
  });
  contentCol->addWidget(list, 1);
  nothing = shelfText({}, 15, false, content);
  nothing->setObjectName(u"shelfNothing"_s);
  kit::setThemedColor(nothing, &kit::ColorScheme::onSurfaceVariant);
  contentCol->addWidget(nothing, 1);
  body->addWidget(content);
  column->addWidget(body, 1);

  // Kept out of the column layout: resizeEvent() places it over the lower right corner of the
  // pages.
  add = new QPushButton(u"Add product"_s, this);
  add->setObjectName(u"addProduct"_s);
  add->setProperty("filled", true);
  add->setIcon(kit::Icons::icon(u"add"_s, palette().color(QPalette::ButtonText), 20));
  add->raise();
  connect(add, &QPushButton::clicked, this, [this] { kit::detach(edit(std::nullopt), "BusinessProductsScreen.add"); });

  // Asked once so that a list kept before headings existed gets them; the shown headings are the live
  // ones. The answer also says whether the server lets this member change the list.
  kit::detach(askRights(), "BusinessProductsScreen.ensureCategories");
  // A watch may fail at once by throwing as well as later through its error handler. Both ways end
  // in `itemsError`, which the rebuild() after this block shows as the error page.
  try {
    liveItems = service.watchAll(this->business.id).listen(this, [this](const QList<ProductItem> &next) {
      items = next;
      // A list that arrives after a failure clears the error, so the screen recovers by itself.
      itemsError = nullptr;
      rebuild();
    }, [this](std::exception_ptr e) {
      itemsError = e;
      rebuild();
    });
    liveHeadings = service.watchCategories(this->business.id).listen(this, [this](const QList<ProductCategory> &next) {
      headings = next;
      rebuild();
    }, [this](std::exception_ptr) {
      // Losing the headings is not treated as an error of the screen. headingOf() then falls back
      // on the category name stored in each product.
      headings.clear();
      rebuild();
    });
    liveSwitches = service.watchTeamSwitches(this->business.id).listen(this, [this](const TeamSwitches &next) {
      switches = next;
      switchesKnown = true;
    }, [this](std::exception_ptr) { switchesKnown = false; });
  } catch (...) {
    itemsError = std::current_exception();
  }
  // Shows the first page: loading, unless a list or an error is already here.
  rebuild();
  showRights();
}

BusinessProductsScreen::~BusinessProductsScreen() = default;

// Asks the server whether this user may change the list. If the call fails, the question still
// counts as answered but `serverLetsEdit` keeps its value, so rights then rest on the other two
// tests in mayEdit().
kit::Task<void> BusinessProductsScreen::askRights() {
  QPointer<BusinessProductsScreen> alive(this);
  try {
    auto ensuring = service.ensureCategories(business.id);
    const ProductHeadings answer = co_await ensuring;
    if (!alive) co_return;
    serverLetsEdit = answer.canEdit;
    rightsAnswered = true;
    showRights();
  } catch (...) {
    if (alive) rightsAnswered = true;
  }
}

bool BusinessProductsScreen::mayEdit() const {
  const QString uid = AppCloud::currentUid();
  // Any one of three facts is enough: the server's answer, being signed in as the business itself,
  // or being named owner by the team switches. The empty test keeps a signed-out user from
  // matching a business with an empty id. When the switches watch fails, `switchesKnown` goes
  // false and the last values stop counting.
  return serverLetsEdit || (!uid.isEmpty() && uid == business.id) || (switchesKnown && switches.isOwner);
}

bool BusinessProductsScreen::mayReceiveGoods() const { return mayEdit() || (switchesKnown && switches.staffCanReceiveGoods); }

// Staff are offered only what the server lets them do: looking at the list, sharing, labels and, when
// the owner allows it, goods in.
void BusinessProductsScreen::showRights() {
  const bool edits = mayEdit();
  for (QWidget *w : std::initializer_list<QWidget *>{add, addFirst, headingsFirst}) w->setVisible(edits);
  // The "Edit headings" button among the chips also depends on the rights, and it is made anew
  // only by a rebuild.
  if (items) rebuild();
}

// Keeps the floating button 16 pixels from the right and bottom edges, at no less than 150 by 48,
// and above the pages it overlaps.
void BusinessProductsScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const QSize s = add->sizeHint().expandedTo(QSize(150, 48));
  add->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
  add->raise();
}

QString BusinessProductsScreen::state() const {
  // The names follow the page order set in the constructor; an index outside it gives an empty
  // string.
  return QStringList{u"error"_s, u"loading"_s, u"empty"_s, u"list"_s}.value(body->currentIndex());
}

// The live heading found by id wins over the name stored in the product, so a renamed heading
// shows at once. A product without an id, or with one that is not in the list, keeps its stored
// name, which may be empty.
QString BusinessProductsScreen::headingOf(const ProductItem &p) const {
  for (const ProductCategory &h : headings)
    if (h.id == p.categoryId) return h.name;
  return p.category;
}

// Recomputes all that is shown from the kept state and may be called at any time after
// construction. The checks run in order: an error hides even a list that had loaded, then comes no
// list yet, then an empty list, and only after these are chips and rows built.
void BusinessProductsScreen::rebuild() {
  if (itemsError) {
    QWidget *old = body->widget(0);
    errorPage = AppErrorState::fromError(itemsError, {.title = u"Could not load the list"_s}, body);
    // The new error page goes in at 0 before the old one is taken out, so the other pages end up
    // at their former indexes 1 to 3.
    body->insertWidget(0, errorPage);
    body->removeWidget(old);
    old->deleteLater();
    body->setCurrentIndex(0);
    return;
  }
  if (!items) return body->setCurrentIndex(1);
  if (items->isEmpty()) return body->setCurrentIndex(2);
  body->setCurrentIndex(3);
  search->setPlaceholderText(u"Search %1 items"_s.arg(items->size()));
  clear->setVisible(!query.isEmpty());
  rebuildChips();

  // The heading a product is counted under by the chips: its own id, else the first heading of its name.
  const auto headingNamed = [this](const QString &id) {
    for (const ProductCategory &h : headings)
      if (h.id == id) return h.name;
    return QString();
  };
  // `visible` holds the products in the order shown, without headings. printLabels() reads it too,
  // so search and chips also decide what is printed.
  visible.clear();
  for (const ProductItem &p : ProductService::grouped(*items, headings)) {
    if (!query.isEmpty() && !p.name.toLower().contains(query) && !p.description.toLower().contains(query) &&
        !p.category.toLower().contains(query))
      continue;
    // `filter` has four meanings: no value is "All", an empty string is "No category", `lowFilter`
    // is "Low stock", and anything else is a heading's id. The values are set by the chips in
    // rebuildChips().
    if (filter) {
      if (*filter == lowFilter && !p.isLow()) continue;
      if (filter->isEmpty() && !headingOf(p).isEmpty()) continue;
      // For heading "h1" named "Drinks", a product with id "h1" stays, and so does one without an
      // id whose category reads "drinks"; one with id "h2" goes whatever its category says. The
      // last test stops a filter whose heading has gone, and so has no name, from matching
      // products with an empty category.
      if (!filter->isEmpty() && *filter != lowFilter && p.categoryId != *filter &&
          !(p.categoryId.isEmpty() && p.category.compare(headingNamed(*filter), Qt::CaseInsensitive) == 0 &&
            !headingNamed(*filter).isEmpty()))
        continue;
    }
    visible << p;
  }
  QSet<QString> distinct;
  // Counts are taken after search and filter, so a heading shows how many rows stand under it now,
  // not how many products it has in all.
  QHash<QString, int> perHeading;
  for (const ProductItem &p : visible) {
    distinct.insert(headingOf(p));
    perHeading[headingOf(p)]++;
  }
  // Under a single chosen heading the chip already says where the user is, so the header row is
  // left out unless the products carry more than one heading name.
  const bool headers = distinct.size() > 1 || !filter || *filter == lowFilter;
  QList<ShelfRow> rows;
  // Starts without a value, not as an empty string, so that products with no heading still get
  // their "NO CATEGORY" header when they come first. A header is added where the name changes,
  // which relies on products of one heading standing together.
  std::optional<QString> previous;
  for (const ProductItem &p : visible) {
    const QString h = headingOf(p);
    if (headers && (!previous || *previous != h)) rows.append(ShelfRow{true, h, perHeading.value(h), {}});
    previous = h;
    rows.append(ShelfRow{false, h, 0, p});
  }
  model->setRows(rows);
  // The list and the message take the same place, and exactly one of them is shown. A search
  // decides the wording of the message even when a chip is chosen as well.
  list->setVisible(!visible.isEmpty());
  nothing->setVisible(visible.isEmpty());
  nothing->setText(query.isEmpty() ? u"Nothing under this heading yet."_s
                                   : u"Nothing matches \"%1\"."_s.arg(search->text().trimmed()));
}

// Throws away the chips and makes them again with fresh counts. It often runs inside the click of
// one of those chips, by way of rebuild(), so the old widgets may only be deleted later.
void BusinessProductsScreen::rebuildChips() {
  while (QLayoutItem *item = chipsRow->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // Taking the old chip out of the holder at once matters, because selectedChip() and
      // chooseChip() search the holder's children and would otherwise still find it before its
      // deletion.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() gives up the layout item, which must be deleted here. The closing stretch is such
    // an item too and has no widget.
    delete item;
  }
  chips.clear();
  // A count of 0 is left out: "Drinks · 3", but plain "Drinks" when nothing is under it.
  const auto label = [](const QString &name, int count) { return count > 0 ? u"%1 · %2"_s.arg(name).arg(count) : name; };
  const auto addChip = [&](const QString &text, std::optional<QString> value) {
    auto *chip = new kit::Chip(text, chipsHolder);
    chip->setObjectName(u"shelfChip"_s);
    chip->setCheckable(true);
    // With no filter set, "All" is the chip whose value is equal, since two empty optionals
    // compare as equal.
    chip->setChecked(value == filter);
    chipsRow->addWidget(chip);
    chips << text;
    connect(chip, &QAbstractButton::clicked, this, [this, value] {
      filter = value;
      rebuild();
    });
  };
  int low = 0, unfiled = 0;
  // Runs parallel to `headings`: position i counts the products of heading i.
  QList<int> perHeading(headings.size(), 0);
  for (const ProductItem &p : *items) {
    if (p.isLow()) ++low;
    // Finds the first heading with the product's id. Only a product without an id is then matched
    // by name, ignoring case, so category "drinks" counts under "Drinks". If neither gives a
    // match, it is unfiled when it has no id.
    int at = -1;
    for (int i = 0; i < headings.size() && at < 0; ++i)
      if (!p.categoryId.isEmpty() && headings.at(i).id == p.categoryId) at = i;
    if (at < 0 && p.categoryId.isEmpty())
      for (int i = 0; i < headings.size() && at < 0; ++i)
        if (headings.at(i).name.compare(p.category, Qt::CaseInsensitive) == 0) at = i;
    if (at >= 0) perHeading[at]++;
    else if (p.categoryId.isEmpty()) ++unfiled;
  }
  addChip(label(u"All"_s, int(items->size())), std::nullopt);
  if (low > 0) addChip(label(u"Low stock"_s, low), lowFilter);
  for (int i = 0; i < headings.size(); ++i) addChip(label(headings.at(i).name, perHeading.at(i)), headings.at(i).id);
  if (unfiled > 0) addChip(label(u"No category"_s, unfiled), QString());
  auto *editHeadings = new QPushButton(u"Edit headings"_s, chipsHolder);
  editHeadings->setObjectName(u"editHeadings"_s);
  editHeadings->setFlat(true);
  editHeadings->setIcon(kit::Icons::icon(u"settings"_s, palette().color(QPalette::WindowText), 16));
  chipsRow->addWidget(editHeadings);
  editHeadings->setVisible(mayEdit());
  // The button is created either way but is listed in `chips` only when it can be seen, so
  // chipLabels() agrees with the screen.
  if (mayEdit()) chips << u"Edit headings"_s;
  chipsRow->addStretch(1);
  connect(editHeadings, &QPushButton::clicked, this, [this] { kit::detach(openHeadings(), "BusinessProductsScreen.headings"); });
}

QStringList BusinessProductsScreen::chipLabels() const { return chips; }

QString BusinessProductsScreen::selectedChip() const {
  for (auto *chip : chipsHolder->findChildren<kit::Chip *>())
    if (chip->isChecked()) return chip->text();
  return {};
}

// The label must be the chip's full text, count included, such as "Drinks · 3". The loop stops at
// the click, because the click replaces all the chips it is walking through.
void BusinessProductsScreen::chooseChip(const QString &label) {
  if (label == u"Edit headings"_s) {
    kit::detach(openHeadings(), "BusinessProductsScreen.headings");
    return;
  }
  for (auto *chip : chipsHolder->findChildren<kit::Chip *>())
    if (chip->text() == label) return chip->click();
}

QStringList BusinessProductsScreen::rowTexts() const {
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) out << model->data(model->index(i), Qt::DisplayRole).toString();
  return out;
}

QList<ProductItem> BusinessProductsScreen::visibleProducts() const { return visible; }

// An empty answer means a one-line entry; openMoreMenu() picks the kind of item by it.
QString BusinessProductsScreen::moreSubtitle(const QString &entry) {
  if (entry == u"Goods in"_s) return u"What arrived at the shop"_s;
  if (entry == u"Stock count"_s) return u"What is on the shelf now"_s;
  return {};
}

// These texts are also the keys by which moreSubtitle(), openMoreMenu() and chooseMore() know an
// entry, so a wording has to be changed in all of them together.
QStringList BusinessProductsScreen::moreEntries() const {
  QStringList entries;
  if (mayReceiveGoods()) entries << u"Goods in"_s;
  if (mayEdit()) entries << u"Stock count"_s << u"Headings"_s;
  if (switchesKnown && switches.isOwner) entries << u"Staff may record goods in"_s;
  return entries;
}

QMenu *BusinessProductsScreen::openMoreMenu() {
  auto *menu = new QMenu(this);
  menu->setObjectName(u"shelfMoreMenu"_s);
  // The returned pointer is good only until the menu closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString &entry : moreEntries()) {
    const QString subtitle = moreSubtitle(entry);
    if (subtitle.isEmpty()) {
      QAction *a = menu->addAction(entry);
      if (entry == u"Staff may record goods in"_s) {
        a->setCheckable(true);
        a->setChecked(switches.staffCanReceiveGoods);
      }
      continue;
    }
    // An entry with a second line under its name: a row of two labels that chooses like an item.
    auto *row = new QWidgetAction(menu);
    // The text is not drawn, as the widget set below is shown in its place, but chooseMore() gets
    // it from the chosen action.
    row->setText(entry);
    auto *box = new ShelfMenuEntry(menu, row);
    box->setObjectName(u"shelfMoreEntry"_s);
    box->setAccessibleName(entry);
    box->setAccessibleDescription(subtitle);
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(14, 6, 24, 6);
    lines->setSpacing(0);
    lines->addWidget(shelfText(entry, 14, false, box));
    QLabel *second = shelfText(subtitle, 12, false, box);
    second->setObjectName(u"shelfMoreSubtitle"_s);
    kit::setThemedColor(second, &kit::ColorScheme::onSurfaceVariant);
    lines->addWidget(second);
    // The action takes over ownership of the box.
    row->setDefaultWidget(box);
    menu->addAction(row);
  }
  // The menu's own items and the two-line entries alike end here, once the menu has closed.
  connect(menu, &QMenu::triggered, this, [this](QAction *a) { chooseMore(a->text()); });
  // popup() returns without waiting for a choice, so the result can only come through the signal
  // connected above.
  menu->popup(moreButton->mapToGlobal(QPoint(0, moreButton->height())));
  return menu;
}

void BusinessProductsScreen::chooseMore(const QString &entry) {
  // The entries are worked out again, because rights can change while the menu is open. A choice
  // no longer offered does nothing.
  if (!moreEntries().contains(entry)) return;
  if (entry == u"Goods in"_s) kit::detach(openGoodsIn(), "BusinessProductsScreen.goodsIn");
  if (entry == u"Stock count"_s) kit::detach(openStockCount(), "BusinessProductsScreen.stockCount");
  if (entry == u"Headings"_s) kit::detach(openHeadings(), "BusinessProductsScreen.headings");
  if (entry == u"Staff may record goods in"_s) kit::detach(toggleStaffGoods(), "BusinessProductsScreen.staffGoods");
}

bool BusinessProductsScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list->viewport() && event->type() == QEvent::MouseButtonPress)
    lastPress = static_cast<QMouseEvent *>(event)->position().toPoint();
  // The press is only noted, not consumed, so the list still handles it as usual.
  return QWidget::eventFilter(watched, event);
}

// Opens the editor sheet: with no product for a new one, with a product for that one. Without
// editing rights a new product is refused, but an existing one still opens, with `edits` passed as
// false.
kit::Task<void> BusinessProductsScreen::edit(std::optional<ProductItem> product, QString presetBarcode) {
  const bool edits = mayEdit();
  if (!product && !edits) co_return;
  // The limit is checked only once a list has arrived. The message spells the number out, so it
  // has to be changed together with the constant.
  if (!product && items && items->size() >= ProductService::maxListed) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"limit"_s)),
                       {.message = u"A list holds up to 2000 items. Remove one to add another."_s});
    co_return;
  }
  // The sheet's builder gets copies and does not refer to the screen. The editor is given the
  // headings as they stand at this moment.
  const QString businessId = business.id;
  const ProductService svc = service;
  const QList<ProductCategory> shown = headings;
  const QString start = filter.value_or(QString());
  auto showing = kit::showSheet(this, [=]() -> QWidget * {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(520);
    // Only a new product is given the chosen chip's value to start from; an existing one gets an
    // empty string.
    scroll->setWidget(new ProductEditor(businessId, product, svc, shown, product ? QString() : start, presetBarcode, edits));
    return scroll;
  }, kit::SheetOptions{.heightFraction = 0.9});
  co_await showing;
}

// Scans a code and opens the product that has it, or offers to add one. The screen can close
// during any of the waits, so `alive` is tested after each before members are used again.
kit::Task<void> BusinessProductsScreen::scanToFind() {
  QPointer<BusinessProductsScreen> alive(this);
  auto scanning = CodeScannerScreen::scan(this, u"Find an item"_s);
  const std::optional<QString> code = co_await scanning;
  if (!alive || !code) co_return;
  CodeLookup found;
  try {
    auto looking = service.lookupCode(business.id, *code);
    found = co_await looking;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not look that code up."_s});
    co_return;
  }
  if (!alive) co_return;
  if (found.item) {
    // The live list's copy of the product is preferred to the lookup's answer, so the editor
    // starts from the same data as the row on screen. The answer itself serves when the list does
    // not hold it.
    std::optional<ProductItem> shown = found.item;
    if (items)
      for (const ProductItem &p : *items)
        if (p.itemId == found.item->itemId) shown = p;
    auto editing = edit(shown);
    co_await editing;
    co_return;
  }
  if (!mayEdit()) {
    // Staff cannot add it; they are told, not asked.
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"code"_s)), {.message = *code + u" is not on your list."_s});
    co_return;
  }
  auto asking = kit::showConfirm(this, u"No item has this code yet"_s, *code + u" is not on your list. Add a product with it?"_s,
                                 u"Add product"_s, u"Not now"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return;
  // The scanned code goes along as the preset barcode, so it need not be typed or scanned again.
  auto adding = edit(std::nullopt, *code);
  co_await adding;
}

// The sheet watches the headings on its own. Changes made there reach this screen through its live
// headings, so no result is read, and with no member used after the wait no guard is needed.
kit::Task<void> BusinessProductsScreen::openHeadings() {
  const QString businessId = business.id;
  const ProductService svc = service;
  auto showing = kit::showSheet(this, [businessId, svc]() -> QWidget * {
    return new HeadingsSheet(businessId, svc, svc.watchCategories(businessId));
  }, kit::SheetOptions{});
  co_await showing;
}

kit::Task<void> BusinessProductsScreen::openGoodsIn() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  const QString id = business.id;
  const QString name = business.businessName;
  // The new page gets the products as they are now, or an empty list when none have arrived.
  const QList<ProductItem> all = items.value_or(QList<ProductItem>{});
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([id, name, all] { return new GoodsInScreen(id, name, all); },
                                                           u"goodsIn"_s));
  co_await pushed;
}

kit::Task<void> BusinessProductsScreen::openStockCount() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  const QString id = business.id;
  const QList<ProductItem> all = items.value_or(QList<ProductItem>{});
  const QList<ProductCategory> shown = headings;
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([id, all, shown] { return new StockCountScreen(id, all, shown); },
                                                           u"stockCount"_s));
  co_await pushed;
}

// Prints labels for the products now shown that have an `sku`. They are copied first, so an update
// of the list during the waits does not change what is printed.
kit::Task<void> BusinessProductsScreen::printLabels() {
  QList<ProductItem> labelled;
  for (const ProductItem &p : visible)
    if (!p.sku.isEmpty()) labelled << p;
  if (labelled.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"labels"_s)),
                       {.message = u"Nothing to label yet. Add a product first."_s});
    co_return;
  }
  // A device with a slip printer of its own offers it first; otherwise the sheet goes to the share
  // sheet, which prints, saves or sends it.
  QPointer<BusinessProductsScreen> alive(this);
  auto asking = CounterPrinter::instance().isAvailable();
  const bool printerHere = co_await asking;
  if (!alive) co_return;
  if (printerHere) {
    kit::AlertOptions choice;
    choice.title = u"Print %1 labels"_s.arg(labelled.size());
    choice.content = u"On this device's slip printer, or as a sheet to print, save or send?"_s;
    choice.actions = {{u"Sheet"_s, u"sheet"_s}, {u"Print here"_s, u"here"_s, kit::DialogAction::Role::Primary}};
    auto choosing = kit::showAlert(this, choice);
    const kit::Value chosen = co_await choosing;
    // A dismissed question gives a null value and ends the job; it does not count as choosing the
    // sheet.
    if (!alive || chosen.isNull()) co_return;
    if (chosen.asString() == u"here"_s) {
      try {
        auto printing = CounterPrinter::instance().printLabels(labelled);
        co_await printing;
        if (alive) ErrorHandler::success(alive, u"Labels printed."_s);
      } catch (...) {
        if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"The printer could not print the labels."_s});
      }
      // Ends here after a failed print as well as a good one, so the share sheet does not open
      // unasked.
      co_return;
    }
  }
  const QString name = business.businessName;
  // Holds its own copies, so it can build the pages in whatever format it is called with without
  // needing this screen.
  ReceiptPdfBuilder builder = [labelled, name](ReceiptPageFormat format) { return buildLabelSheetPdf(labelled, format, name); };
  auto sharing = ReceiptShareSheet::show(this, builder, u"labels-%1.pdf"_s.arg(labelled.size()),
                                         u"Labels for %1 items"_s.arg(labelled.size()));
  co_await sharing;
}

// Sends the opposite of the last known setting. `switches` is not changed here; the new value
// comes in through the live switches, so a failed call leaves the menu's tick as it was.
kit::Task<void> BusinessProductsScreen::toggleStaffGoods() {
  QPointer<BusinessProductsScreen> alive(this);
  try {
    auto setting = service.setStaffCanReceiveGoods(business.id, !switches.staffCanReceiveGoods);
    co_await setting;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not change that."_s});
  }
}


namespace {
// The constant exists for its initialiser, which registers the screen for its destination as the
// program starts. The screen is made without a parent, so whoever asks for it has to take
// ownership.
[[maybe_unused]] const bool businessProductsDestination = Destinations::add<PayableBusiness>(
    destination::businessProducts, [](const PayableBusiness &business) { return new BusinessProductsScreen(business); });
}  // namespace
