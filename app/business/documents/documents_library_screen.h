#pragma once
// The documents shelf of the workspace and the documents library it opens: the invoice desk with the
// invoices Kesu wrote, the quotations, the way to the business's receipts, and the other documents.
// Picking a past document closes the library with it, for the writer to reopen.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/business/documents/kesu_business_operations_service.h"
#include "kit/stream.h"

class QTabWidget;
class QVBoxLayout;

// The documents shelf: "Documents" and four tiles opening the library at tabs 0 to 3.
class DocumentsShelf : public QWidget {
  Q_OBJECT
 public:
  explicit DocumentsShelf(std::function<void(int)> onTab, QWidget *parent = nullptr);
};

// The documents library: "Invoices" (the invoice desk and the invoices Kesu wrote), "Quotations",
// "Receipts" and "Other". It closes with the picked record's map (id, type, request, result), else null.
class DocumentsLibraryScreen : public QWidget {
  Q_OBJECT
 public:
  DocumentsLibraryScreen(int tab, KesuBusinessInvoiceService invoices, KesuBusinessOperationsService operations, QString businessId,
                         QWidget *parent = nullptr);
  int currentTab() const;
  static int clampedTab(int tab) { return tab < 0 ? 0 : tab > 3 ? 3 : tab; }
  // The history list titles and records shown under each tab.
  QStringList recordTypesShown(int tab) const;

 private:
  QTabWidget *tabs = nullptr;
  QList<KesuBusinessOperation> records;
  QList<QVBoxLayout *> lists;
  kit::Subscription subscription;
  void fill();
  KesuBusinessOperationsService operations;
};
