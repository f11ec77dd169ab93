/*
 * Shows a business's past documents in four tabs and hands the picked one back to whatever opened
 * the screen. The stream from watchRecords replaces one shared record list, and fill rebuilds the
 * history layouts from it by matching record types. Tab position ties the parts together: the
 * shelf tiles, the tab names, the entries of libraryLists and the layouts in lists must keep the
 * same order.
 */
#include "app/business/documents/documents_library_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/business/documents/invoice_desk.h"
#include "app/common/business_card.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

struct LibraryList {
  QString title;
  QStringList types;  // lower-cased record types
};

// The history list of each tab; the receipts tab has none.
const QList<std::optional<LibraryList>> &libraryLists() {
  // The position here is the tab index, so the empty entry at 2 must stay to keep the last tab in
  // step. Records are compared after toLower, so a type written here with a capital would never
  // match.
  static const QList<std::optional<LibraryList>> lists{LibraryList{u"Invoices Kesu wrote"_s, {u"invoice"_s}},
                                                       LibraryList{u"Quotations"_s, {u"quotation"_s}}, std::nullopt,
                                                       LibraryList{u"Proposals, letters and memos"_s,
                                                                   {u"proposal"_s, u"formal letter"_s, u"memo"_s}}};
  return lists;
}

QWidget *libraryRecordTile(const KesuBusinessOperation &op, QWidget *screen) {
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(businessText(op.type, 14, true, content, u"recordType"_s));
  auto *asked = businessText(op.request.isEmpty() ? u"No request"_s : op.request, 12, false, content, u"recordRequest"_s);
  asked->setMaximumHeight(asked->fontMetrics().lineSpacing() * 2 + 2);
  column->addWidget(asked);
  column->addWidget(businessText(QLocale(QLocale::English).toString(op.createdAt, u"d MMM yyyy, h:mm AP"_s), 11, false, content));
  // The map is copied into the tap handler, so the tile does not depend on records, which the next
  // stream event replaces.
  const kit::Map picked{{"id", op.id}, {"type", op.type}, {"request", op.request}, {"result", op.result}};
  auto *tile = new BusinessTile(content, [screen, picked] {
    if (kit::Navigator *nav = kit::Navigator::of(screen)) nav->pop(kit::Value(picked));
  });
  // As wide as the column.
  tile->setMinimumWidth(0);
  tile->setMaximumWidth(QWIDGETSIZE_MAX);
  tile->setObjectName(u"recordTile"_s);
  tile->setProperty("recordId", op.id);
  return tile;
}

QWidget *libraryShelfTile(const QString &icon, const QString &label, std::function<void()> tap) {
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto *mark = new QLabel(content);
  kit::Icons::showThemed(mark, icon, &kit::ColorScheme::primary, 26);
  column->addWidget(mark, 0, Qt::AlignHCenter);
  auto *text = businessText(label, 12, true, content);
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(text);
  auto *tile = new BusinessTile(content, std::move(tap), 120, 10);
  tile->setObjectName(u"shelf_"_s + label);
  // Four tiles share the row equally, so they narrow with the window instead of holding it wide.
  tile->setMinimumWidth(0);
  tile->setMaximumWidth(QWIDGETSIZE_MAX);
  // Ignored drops the label's width hint, so a longer word such as Quotations cannot claim more
  // than its share of the row.
  tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return tile;
}

}  // namespace

DocumentsShelf::DocumentsShelf(std::function<void(int)> onTab, QWidget *parent) : QWidget(parent) {
  setObjectName(u"documentsShelf"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(businessText(u"Documents"_s, 16, true, this, u"shelfTitle"_s));
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  const QList<std::pair<QString, QString>> tiles{
      {u"receipt_long"_s, u"Invoices"_s}, {u"request_quote"_s, u"Quotations"_s}, {u"receipt"_s, u"Receipts"_s}, {u"folder"_s, u"Other"_s}};
  // Capturing i by value lets each tile report its own position, which is the library tab to open:
  // Quotations calls onTab with 1.
  for (int i = 0; i < tiles.size(); ++i) row->addWidget(libraryShelfTile(tiles[i].first, tiles[i].second, [onTab, i] { onTab(i); }), 1);
  column->addLayout(row);
}

DocumentsLibraryScreen::DocumentsLibraryScreen(int tab, KesuBusinessInvoiceService invoices, KesuBusinessOperationsService operations,
                                               QString businessId, QWidget *parent)
    : QWidget(parent), operations(std::move(operations)) {
  setObjectName(u"DocumentsLibraryScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Documents"_s, this));
  tabs = new QTabWidget(this);
  tabs->setObjectName(u"libraryTabs"_s);
  tabs->tabBar()->setUsesScrollButtons(true);
  layout->addWidget(tabs, 1);
  const QStringList names{u"Invoices"_s, u"Quotations"_s, u"Receipts"_s, u"Other"_s};
  for (int i = 0; i < names.size(); ++i) {
    BusinessColumn page = businessScrollColumn(nullptr, 14);
    if (i == 0) page.column->addWidget(new InvoiceDesk(invoices, page.holder));
    if (i == 2) {
      page.column->addWidget(businessText(u"Receipts"_s, 16, true, page.holder));
      page.column->addWidget(businessText(u"Every payment in and out has its receipt in the transaction history, ready to print or "
                                          "send to a Talvik chat."_s,
                                          13, false, page.holder));
      auto *open = new QPushButton(u"Open receipts"_s, page.holder);
      open->setObjectName(u"openReceipts"_s);
      kit::setButtonVariant(open, kit::ButtonVariant::Filled);
      connect(open, &QPushButton::clicked, this, [this, businessId] {
        Destinations::open(this, u"DocumentsLibraryScreen.openReceipts"_s, destination::businessHistory,
                           destination::BusinessHistoryPage{businessId});
      });
      page.column->addWidget(open, 0, Qt::AlignLeft);
    }
    // Every tab gets a history layout, the receipts tab included, so that lists[i] and
    // libraryLists()[i] mean the same tab. It is kept apart from the fixed widgets above it
    // because fill empties this layout completely.
    auto *list = new QVBoxLayout;
    list->setSpacing(10);
    page.column->addLayout(list);
    page.column->addStretch(1);
    lists << list;
    tabs->addTab(page.scroll, names[i]);
  }
  // A tab number out of range still opens the library: 7 becomes 3 and -2 becomes 0.
  tabs->setCurrentIndex(clampedTab(tab));
  try {
    // The constructor parameter of the same name has been moved from, so the member must be
    // reached through this.
    subscription = this->operations.watchRecords().listen(
        this,
        [this](const QList<KesuBusinessOperation> &list) {
          records = list;
          fill();
        },
        [this](const std::exception_ptr &) {
          records.clear();
          // fill empties the layouts, so the problem text has to be added after it. Clearing the
          // records first keeps outdated documents from standing beside the message.
          fill();
          for (int i = 0; i < lists.size(); ++i)
            if (libraryLists()[i]) lists[i]->addWidget(businessText(u"Could not load your documents."_s, 13, false, nullptr, u"recordsProblem"_s));
        });
  } catch (...) {
  }
  fill();
}

int DocumentsLibraryScreen::currentTab() const { return tabs->currentIndex(); }

void DocumentsLibraryScreen::fill() {
  for (int i = 0; i < lists.size(); ++i) {
    QVBoxLayout *list = lists[i];
    // takeAt gives up the layout item but does not delete its widget, so both need disposal.
    // Hiding works at once while deleteLater waits for the event loop; old tiles therefore don't
    // show beside the new ones, and a tile can finish an event it is still handling.
    while (QLayoutItem *item = list->takeAt(0)) {
      if (QWidget *w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    const std::optional<LibraryList> &kind = libraryLists()[i];
    if (!kind) continue;
    list->addWidget(businessText(kind->title, 16, true, nullptr, u"historyTitle"_s));
    int shown = 0;
    // Matching ignores case: a record typed Formal Letter becomes formal letter and lands in the
    // last tab. A type that no list names appears under no tab, and tiles keep the order of
    // records.
    for (const KesuBusinessOperation &op : records)
      if (kind->types.contains(op.type.toLower())) {
        list->addWidget(libraryRecordTile(op, this));
        ++shown;
      }
    if (shown == 0) list->addWidget(businessText(u"Nothing here yet. Documents Kesu writes for you appear here."_s, 13, false, nullptr, u"historyEmpty"_s));
  }
}

QStringList DocumentsLibraryScreen::recordTypesShown(int tab) const {
  QStringList out;
  if (tab < 0 || tab >= lists.size()) return out;
  // Headings and the empty note share this layout, so tiles are told apart by object name. The
  // text comes from the recordType label that libraryRecordTile makes, so both object names must
  // stay the same in the two places.
  for (int i = 0; i < lists[tab]->count(); ++i)
    if (QWidget *w = lists[tab]->itemAt(i)->widget(); w && w->objectName() == u"recordTile"_s)
      out << w->findChild<QLabel *>(u"recordType"_s)->text();
  return out;
}

// The library on a page of its own, for the workspace and whatever else opens it.
[[maybe_unused]] const bool documentsLibraryDestination = Destinations::add<destination::DocumentsLibraryPage>(
    destination::documentsLibrary, [](const destination::DocumentsLibraryPage &a) -> QWidget * {
      // With an absent or empty id, the screen takes the one the operations service reports. The
      // screen itself uses it only for the receipts button.
      const QString id = a.businessId && !a.businessId->isEmpty() ? *a.businessId : QString();
      return new DocumentsLibraryScreen(a.tab, KesuBusinessInvoiceService(a.businessId), KesuBusinessOperationsService(a.businessId),
                                        id.isEmpty() ? KesuBusinessOperationsService(a.businessId).businessId() : id);
    });
