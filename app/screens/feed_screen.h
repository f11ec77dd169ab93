#pragma once
// The social feed: the home shell's first page. The shell places its own entries: an action in the top
// bar and a first entry above the posts.

#include <QWidget>

class PageHeader;
class QHBoxLayout;
class QVBoxLayout;

class FeedScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { home, page };
  explicit FeedScreen(Form form = Form::home, QWidget *parent = nullptr);
  Form form() const { return shownAs; }
  // Takes ownership; replaces an earlier one.
  void setTopBarAction(QWidget *action);
  void setLeadingEntry(QWidget *entry);

 private:
  Form shownAs;
  QHBoxLayout *topBar;
  QVBoxLayout *list;
  QWidget *action = nullptr;
  QWidget *leading = nullptr;
};
