/*
 * Builds a sheet of headings from a live stream and sends each edit to the product service. show
 * rebuilds the rows from every list delivered and keeps that list in current, so a row number is
 * also an index into current. Adding, renaming, removing and reordering all go through run, which
 * lets one action through at a time and reports its failure. None of them writes its own result
 * into the rows; a change appears when the stream delivers the new list. A dialog or server call
 * can outlast the sheet, so code that touches members afterwards first tests a QPointer.
 */
#include "app/business/products/headings_sheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The list of headings: a drag starts from a row's handle only; a drop reports where the row went and
// leaves the rows as they were, so that they follow the server's order.
class HeadingRows : public QListWidget {
 public:
  // Receives the row before the move and the row after it. It is not called when the item lands
  // where it started, and it may be left unset.
  std::function<void(int from, int to)> dropped;
  static bool isHandle(const QWidget *w) { return w && w->objectName() == u"headingHandle"_s; }

 protected:
  // Decides at each press whether a drag may follow. The handle is a label, which lets the press
  // through to the list, so the child under the pointer shows whether it was hit.
  void mousePressEvent(QMouseEvent *event) override {
    setDragEnabled(isHandle(viewport()->childAt(event->position().toPoint())));
    QListWidget::mousePressEvent(event);
  }
  void dropEvent(QDropEvent *event) override {
    // The base class moves the item, so the starting row must be read before that call and the
    // final row after it.
    const int from = currentRow();
    QListWidget::dropEvent(event);
    const int to = currentRow();
    // After a drag that ends as a move, the view removes the selected row itself. The item has
    // already been moved here, so the action is set to ignore.
    event->setDropAction(Qt::IgnoreAction);
    if (dropped && from >= 0 && to >= 0 && from != to) dropped(from, to);
  }
};

}  // namespace

HeadingsSheet::HeadingsSheet(QString businessId, const ProductService &service, kit::Stream<QList<ProductCategory>> headings,
                             QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), service(service) {
  setObjectName(u"headingsSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(10);
  column->addWidget(businessText(u"Headings"_s, 20, true, this));
  QLabel *note = businessText(
      u"Your list and your page are grouped under these, in this order. Drag to reorder, tap a name to change it."_s, 13,
      false, this);
  kit::setThemedColor(note, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(note);
  empty = businessText(u"No headings yet. Add the first below."_s, 14, false, this);
  empty->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(empty, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(empty);
  auto *rows = new HeadingRows;
  rows->setParent(this);
  rows->setObjectName(u"headingRows"_s);
  rows->setDragDropMode(QAbstractItemView::InternalMove);
  rows->setSelectionMode(QAbstractItemView::SingleSelection);
  rows->setMinimumHeight(160);
  rows->dropped = [this](int from, int to) { kit::detach(reorder(from, to), "HeadingsSheet.reorder"); };
  list = rows;
  column->addWidget(list, 1);
  auto *addRow = new QHBoxLayout;
  field = new QLineEdit(this);
  field->setObjectName(u"newHeading"_s);
  // The rename dialog has the same limit of 40 characters; change both together.
  field->setMaxLength(40);
  field->setPlaceholderText(u"New heading"_s);
  field->setAccessibleName(u"New heading"_s);
  addRow->addWidget(field, 1);
  add = new QPushButton(u"Add"_s, this);
  add->setObjectName(u"addHeading"_s);
  add->setProperty("filled", true);
  addRow->addWidget(add);
  column->addLayout(addRow);
  connect(add, &QPushButton::clicked, this, [this] { kit::detach(addHeading(), "HeadingsSheet.add"); });
  connect(field, &QLineEdit::returnPressed, this, [this] { kit::detach(addHeading(), "HeadingsSheet.add"); });
  live = headings.listen(this, [this](const QList<ProductCategory> &h) { show(h); });
  show({});
}

// Throws away all rows and builds new ones, so no pointer to a row's widget may be kept across a
// call. An empty list swaps the rows for the hint line.
void HeadingsSheet::show(const QList<ProductCategory> &headings) {
  current = headings;
  list->clear();
  for (const ProductCategory &h : headings) {
    auto *item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, h.id);
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    auto *handle = new QLabel(row);
    handle->setObjectName(u"headingHandle"_s);
    handle->setCursor(Qt::OpenHandCursor);
    kit::Icons::showThemed(handle, u"drag_indicator"_s, &kit::ColorScheme::onSurfaceVariant, 20);
    line->addWidget(handle);
    auto *name = new QPushButton(h.name, row);
    name->setObjectName(u"headingName"_s);
    name->setFlat(true);
    name->setStyleSheet(u"text-align: left;"_s);
    line->addWidget(name, 1);
    auto *close = new QToolButton(row);
    close->setObjectName(u"removeHeading"_s);
    close->setToolTip(u"Remove"_s);
    close->setAccessibleName(u"Remove"_s);
    close->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 18));
    line->addWidget(close);
    // Both lambdas copy the heading, so a rename or removal keeps its id and name even if the rows
    // are rebuilt while its dialog is open.
    connect(name, &QPushButton::clicked, this, [this, h] { kit::detach(rename(h), "HeadingsSheet.rename"); });
    connect(close, &QToolButton::clicked, this, [this, h] { kit::detach(removeHeading(h), "HeadingsSheet.remove"); });
    // An item does not take its size from the widget set on it, so without this hint the row could
    // be too low for its buttons.
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
  }
  empty->setVisible(headings.isEmpty());
  list->setVisible(!headings.isEmpty());
  refreshControls();
}

// With 39 headings another can be typed; at 40 both controls are disabled, and a disabled field
// emits no returnPressed, so Enter is blocked too. While busy only the button is disabled, and
// typing can go on.
void HeadingsSheet::refreshControls() {
  const bool full = current.size() >= maxHeadings;
  field->setEnabled(!full);
  // The 40 in this text is written out and has to follow maxHeadings.
  field->setPlaceholderText(full ? u"Up to 40 headings"_s : u"New heading"_s);
  field->setAccessibleName(field->placeholderText());
  add->setEnabled(!full && !busy);
}

// Runs one action under the busy flag and returns at once, without a message, if another is
// running. Exceptions end here as a shown error, so a caller's co_await returns normally after a
// failure too.
kit::Task<void> HeadingsSheet::run(std::function<kit::Task<void>()> action, QString fallback) {
  if (busy) co_return;
  busy = true;
  refreshControls();
  QPointer<HeadingsSheet> alive(this);
  try {
    // The action is a lambda coroutine whose captures live in the function object. Taking it by
    // value keeps that object in this coroutine's frame until the awaited task has finished.
    auto running = action();
    co_await running;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = fallback});
  }
  // If the sheet was destroyed during the wait, busy and the controls are gone with it.
  if (!alive) co_return;
  busy = false;
  refreshControls();
}

kit::Task<void> HeadingsSheet::addHeading() {
  const QString name = field->text().trimmed();
  if (name.isEmpty() || busy) co_return;
  QPointer<HeadingsSheet> alive(this);
  auto running = run(
      [this, name, alive]() -> kit::Task<void> {
        auto adding = service.upsertCategory(businessId, name);
        co_await adding;
        // Reached only when the call succeeded, so after a failure the typed name stays in the
        // field for another try.
        if (alive) field->clear();
      },
      u"Could not add the heading."_s);
  co_await running;
}

// Asks for a new name, then calls the same upsertCategory as addHeading, but with the heading's
// id. Busy is tested before the dialog opens and again in run, as another action may have started
// meanwhile.
kit::Task<void> HeadingsSheet::rename(ProductCategory heading) {
  if (busy) co_return;
  QPointer<HeadingsSheet> alive(this);
  auto asking = kit::showDialog(this, [heading]() -> QWidget * {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 12);
    column->addWidget(businessText(u"Rename heading"_s, 18, true, box));
    auto *edit = new QLineEdit(heading.name, box);
    edit->setObjectName(u"renameField"_s);
    edit->setMaxLength(40);
    column->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setFlat(true);
    auto *save = new QPushButton(u"Save"_s, box);
    save->setProperty("filled", true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    const auto close = [box](const kit::Value &v) {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(v);
    };
    QObject::connect(cancel, &QPushButton::clicked, box, [close] { close({}); });
    QObject::connect(save, &QPushButton::clicked, box, [close, edit] { close(edit->text()); });
    QObject::connect(edit, &QLineEdit::returnPressed, box, [close, edit] { close(edit->text()); });
    edit->setFocus();
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!alive) co_return;
  // Cancel pops an empty value, which is not a string and so becomes an empty name. Typing "
  // Drinks " for "Drinks" trims to the same name, and no call is made.
  const QString name = answer.isString() ? answer.asString().trimmed() : QString();
  if (name.isEmpty() || name == heading.name) co_return;
  auto running = run(
      [this, name, heading]() -> kit::Task<void> {
        auto renaming = service.upsertCategory(businessId, name, heading.id);
        co_await renaming;
      },
      u"Could not rename it."_s);
  co_await running;
}

kit::Task<void> HeadingsSheet::removeHeading(ProductCategory heading) {
  if (busy) co_return;
  QPointer<HeadingsSheet> alive(this);
  auto asking = kit::showConfirm(this, u"Remove \"%1\"?"_s.arg(heading.name),
                                 u"Its items stay on your list, under no heading. You can give them another heading any time."_s,
                                 u"Remove"_s, u"Keep"_s, true);
  const bool yes = co_await asking;
  // The sheet may have gone while the question was open, so a yes alone is not enough to go on.
  if (!yes || !alive) co_return;
  auto running = run(
      [this, heading]() -> kit::Task<void> {
        auto removing = service.removeCategory(businessId, heading.id);
        co_await removing;
      },
      u"Could not remove it."_s);
  co_await running;
}

kit::Task<void> HeadingsSheet::reorder(int from, int to) {
  QList<ProductCategory> order = current;
  // Until the server has the new order, the rows show the one it has.
  show(current);
  // The stream may have delivered a shorter list during the drag, so the row is checked against
  // the current one.
  if (busy || from < 0 || from >= order.size()) co_return;
  const ProductCategory moved = order.takeAt(from);
  // The target row counts positions with the item already taken out. Moving row 0 to 2 in A, B, C,
  // D leaves B, C, D and then gives B, C, A, D. The clamp allows the size itself, which appends.
  order.insert(std::clamp<int>(to, 0, int(order.size())), moved);
  QStringList ids;
  for (const ProductCategory &h : order) ids << h.id;
  auto running = run(
      [this, ids]() -> kit::Task<void> {
        auto reordering = service.reorderCategories(businessId, ids);
        co_await reordering;
      },
      u"Could not move it."_s);
  co_await running;
}
