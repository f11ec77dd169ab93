#pragma once
// Every business Talvik has verified, with a search over names and addresses; the ones the signed-in
// user follows come first under "Following". A tap opens the business's page.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/business/payable_business.h"
#include "kit/stream.h"

class PageHeader;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class QLabel;
class DirectoryRowsModel;

class BusinessDirectoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessDirectoryScreen(QWidget *parent = nullptr);
  ~BusinessDirectoryScreen() override;

  // What the body shows: "error", "loading", "empty", "nomatch" or "list".
  QString state() const;
  QLineEdit *searchField() const { return search; }
  QToolButton *clearButton() const { return clear; }
  QListView *listView() const { return list; }
  // The sentence of the loading, empty, error or no-match state.
  QString stateText() const;
  // The list as shown: a section label as "# FOLLOWING", a business by its name (followed ones end in
  // " · Following").
  QStringList rowTexts() const;
  // Opens the page of the business on row `row` of the list.
  void openRow(int row);

 private:
  void load();
  void showResults();

  QList<PayableBusiness> loaded;
  std::optional<std::exception_ptr> failure;
  bool done = false;
  QSet<QString> followed;
  PageHeader *header;
  QStackedWidget *body;
  QWidget *stateHolder;
  QWidget *listPage;
  QLineEdit *search;
  QToolButton *clear;
  QListView *list;
  QLabel *noMatch;
  DirectoryRowsModel *model;
  QWidget *stateWidget = nullptr;
  kit::Subscription following;
};
