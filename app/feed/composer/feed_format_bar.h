#pragma once
// The three ways to format a markup field, all ending in the same editing operations: the floating bar
// over a selection (which also carries Copy, Cut and Paste and replaces the field's context menu while
// text is selected), the row of format buttons under a composer, and the link dialog that both open.

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "app/feed/feed_markup.h"
#include "kit/task.h"

class QPlainTextEdit;
class QLineEdit;
class QLabel;
class QAbstractScrollArea;

// Carries out `format` on the field; `link` first asks for the address in the link dialog. False when
// the user cancelled the dialog (the field gets its focus back and `onChanged` is not called).
kit::Task<bool> applyFeedFormat(QWidget *context, QPlainTextEdit *field, FeedFormat format,
                                std::function<void()> onChanged);

// The link dialog's answer: the words to show (empty when not asked or left blank) and the address.
struct FeedLinkAnswer {
  QString label;
  QString url;
};
kit::Task<std::optional<FeedLinkAnswer>> askForFeedLink(QWidget *context, bool askWords);

class FeedLinkDialog : public QWidget {
  Q_OBJECT
 public:
  FeedLinkDialog(bool askWords, QWidget *parent = nullptr);
  // The sentence under the link field for `text`, or empty when it reads as an address.
  static QString problemWith(const QString &text);
  QLineEdit *wordsField() const { return words; }
  QLineEdit *linkField() const { return link; }
  void submit();

 private:
  QLineEdit *words = nullptr;
  QLineEdit *link = nullptr;
  QLabel *problem = nullptr;
};

// One square format button; `active` is shown, never toggled by a click.
class FeedFormatButton : public QToolButton {
  Q_OBJECT
 public:
  FeedFormatButton(const QString &icon, const QString &tooltip, int size, QWidget *parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active; }
  void setTapEnabled(bool enabled);

 protected:
  void nextCheckState() override {}
  void changeEvent(QEvent *event) override;

 private:
  void restyle();
  QString iconName;
  int side;
  bool active = false;
};

// Where the floating bar goes, in the overlay's coordinates; none when no bar is drawn.
struct FeedFormatBarGeometry {
  QPointF first;                 // bottom of the line at the selection's first end
  std::optional<QPointF> last;   // at its last end
  qreal lineHeight = 0;
  qreal fieldTop = 0;
  qreal fieldHeight = 0;
  QSize overlay;
  qreal topInset = 0;
  qreal bottomInset = 0;  // the on-screen keyboard
};
std::optional<QRect> placeFeedFormatBar(const FeedFormatBarGeometry &g);

class FeedFloatingBar;

// Wraps a markup field and shows the floating bar over it while text is selected in it.
class FeedFormatBarScope : public QWidget {
  Q_OBJECT
 public:
  FeedFormatBarScope(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat,
                     std::function<void()> onChanged, QWidget *child, QWidget *parent = nullptr);
  ~FeedFormatBarScope() override;

  QPlainTextEdit *field() const { return edit; }
  bool barShown() const;
  QWidget *bar() const;
  void copySelection(bool cut);
  void paste();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool wanted() const;
  void sync();
  void syncSoon();
  void showContextMenu(const QPoint &at);
  void attachScrollers();

  QPointer<QPlainTextEdit> edit;
  std::function<void(FeedFormat)> onFormat;
  std::function<void()> onChanged;
  QPointer<FeedFloatingBar> floating;
  QList<QPointer<QAbstractScrollArea>> scrollers;
  bool pointerDown = false;
};

// The row of format buttons under a composer; follows the field's selection.
class FeedFormatRow : public QWidget {
  Q_OBJECT
 public:
  FeedFormatRow(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat, bool compact, bool enabled,
                QWidget *parent = nullptr);

  void setField(QPlainTextEdit *field);
  void setCompact(bool compact);
  void setTapsEnabled(bool enabled);
  bool compact() const { return isCompact; }
  QList<FeedFormatButton *> buttons() const { return shown; }
  FeedFormatButton *styleMenuButton() const { return styleMenu; }

 private:
  void rebuild();
  void refresh();

  QPointer<QPlainTextEdit> edit;
  std::function<void(FeedFormat)> onFormat;
  bool isCompact;
  bool enabledTaps;
  QList<FeedFormatButton *> shown;
  QList<FeedFormat> shownFormats;
  FeedFormatButton *styleMenu = nullptr;
  QList<QMetaObject::Connection> links;
};
