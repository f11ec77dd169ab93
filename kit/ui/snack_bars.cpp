/*
 * Shows queued messages one at a time at the bottom of a navigator's overlay. show() queues a
 * message and showNext() builds its widget, puts it on the overlay and starts its timer; the
 * action, the close button, the timeout and hideCurrent() meet in close(), which takes the bar
 * down, reports why and calls showNext() again. shownId names the bar on screen and is 0 after a
 * close; a bar's callbacks compare their own id with it, so late ones from an earlier bar do
 * nothing.
 */
#include "kit/ui/snack_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/clock.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace kit {

namespace {

// The one place the snack bar reads time from.
std::unique_ptr<QObject> startSnackTimer(std::chrono::milliseconds duration, std::function<void()> onTimeout) {
  auto t = std::make_unique<Timer>();
  QObject::connect(t.get(), &Timer::timeout, t.get(), std::move(onTimeout));
  t->start(duration, false);
  return t;
}

QString colorCss(const QColor &c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

class SnackBarWidget : public QFrame {
 public:
  SnackBarWidget(const SnackBarData &d, std::function<void()> onAction, std::function<void()> onClose) {
    setObjectName(QStringLiteral("kitSnackBar"));
    // The bar's own colours win; the theme's fill in the rest and follow a switch.
    const auto foreground = [fg = d.foreground](const ThemeData &t) { return fg.isValid() ? fg : t.snackBarText; };
    const int radius = d.floating ? 12 : 0;
    // The object name in the selector keeps the background and border off the labels, since a
    // QLabel is a QFrame too.
    setThemedStyleSheet(this, [bg = d.background, border = d.border, radius, foreground](const ThemeData &t) {
      return QStringLiteral("QFrame#kitSnackBar { background: %1; border-radius: %2px; %3 }"
                            " QFrame#kitSnackBar QLabel { color: %4; background: transparent; }")
          .arg(colorCss(bg.isValid() ? bg : t.snackBarBackground))
          .arg(radius)
          .arg(border.isValid() ? QStringLiteral("border: 1px solid %1;").arg(colorCss(border)) : QStringLiteral("border: none;"))
          .arg(colorCss(foreground(t)));
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    if (!d.icon.isNull()) {
      auto *icon = new QLabel(this);
      icon->setPixmap(d.icon.pixmap(22, 22));
      row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!d.title.isEmpty()) {
      auto *title = new QLabel(d.title, this);
      title->setObjectName(QStringLiteral("kitSnackBarTitle"));
      QFont f = title->font();
      f.setBold(true);
      title->setFont(f);
      title->setWordWrap(true);
      texts->addWidget(title);
    }
    auto *text = new QLabel(d.text, this);
    text->setObjectName(QStringLiteral("kitSnackBarText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    // A label without a handler, or a handler without a label, gives no button.
    if (!d.actionLabel.isEmpty() && d.onAction) {
      auto *button = new QPushButton(d.actionLabel, this);
      button->setObjectName(QStringLiteral("kitSnackBarAction"));
      setThemedStyleSheet(button, [action = d.actionColor](const ThemeData &t) {
        return QStringLiteral("QPushButton { background: transparent; color: %1; padding: 8px 12px;"
                              " min-width: 0; font-weight: 600; border: none; }")
            .arg(colorCss(action.isValid() ? action : t.snackBarAction));
      });
      connect(button, &QPushButton::clicked, this, std::move(onAction));
      row->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (d.showCloseIcon) {
      auto *close = new QToolButton(this);
      close->setObjectName(QStringLiteral("kitSnackBarClose"));
      setThemedStyleSheet(close, [close, foreground](const ThemeData &t) {
        // The sheet's colour doesn't reach the icon's pixels, so the icon is made here in the same
        // text colour.
        close->setIcon(Icons::icon(QStringLiteral("close"), foreground(t), 18));
        return QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }").arg(colorCss(foreground(t)));
      });
      connect(close, &QToolButton::clicked, this, std::move(onClose));
      row->addWidget(close, 0, Qt::AlignVCenter);
    }
    setAttribute(Qt::WA_StyledBackground);
  }
};

}  // namespace

SnackBars::SnackBars(Navigator *navigator) : QObject(navigator), nav(navigator) {}

SnackBars::~SnackBars() {
  timer.reset();
  if (shown) delete shown.data();
}

// Gives null when there is no navigator at all, so callers have to check.
SnackBars *SnackBars::of(QWidget *widget) {
  Navigator *n = Navigator::of(widget, true);
  if (!n) n = Navigator::root();
  return n ? n->snackBars() : nullptr;
}

quint64 SnackBars::show(SnackBarData data) {
  const quint64 id = nextId++;
  queue.push_back({id, std::move(data)});
  // With nothing on screen the bar goes up within this call, so shownChanged(id) is emitted before
  // the caller has the id.
  if (!shown) showNext();
  return id;
}

void SnackBars::hideCurrent() { close(SnackBarClosedReason::Hide); }

void SnackBars::removeAll() {
  // Emptied first, or close() would bring up the next bar. The waiting messages get no closed
  // signal.
  queue.clear();
  close(SnackBarClosedReason::Remove);
}

void SnackBars::showNext() {
  if (shown || queue.empty()) return;
  Pending next = std::move(queue.front());
  queue.pop_front();
  const quint64 id = next.id;
  std::function<void()> action = next.data.onAction;
  auto onAction = [this, id, action] {
    if (shownId != id) return;
    // Closing comes first, so a waiting bar is already up when the action runs, and a message the
    // action shows queues behind it.
    close(SnackBarClosedReason::Action);
    if (action) action();
  };
  auto onClose = [this, id] {
    if (shownId == id) close(SnackBarClosedReason::Dismiss);
  };
  auto *w = new SnackBarWidget(next.data, onAction, onClose);
  shown = w;
  shownId = id;
  OverlayPosition pos;
  pos.alignment = Qt::AlignBottom | Qt::AlignHCenter;
  if (next.data.floating) {
    // A navigator 500 wide gives a bar of 500 - 32 = 468; from 672 on the bar stays at 640.
    pos.margins = QMargins(16, 0, 16, 16);
    w->setMaximumWidth(640);
    pos.fillWidth = true;
  } else {
    pos.fillWidth = true;
  }
  nav->overlay()->insert(w, pos);
  // A duration of zero or less sets no timer, and the bar stays until it is closed some other way.
  if (next.data.duration.count() > 0) {
    timer = startSnackTimer(next.data.duration, [this, id] {
      if (shownId == id) close(SnackBarClosedReason::Timeout);
    });
  }
  emit shownChanged(id);
}

void SnackBars::close(SnackBarClosedReason reason) {
  if (!shown) return;
  const quint64 id = shownId;
  timer.reset();
  QWidget *w = shown;
  // Cleared before the signal below, so a slot on closed that calls hideCurrent() does nothing
  // more, and one that calls show() gets the next bar up at once.
  shown = nullptr;
  shownId = 0;
  nav->overlay()->remove(w);
  w->deleteLater();  // may be the sender of the click that closes it
  emit closed(id, reason);
  showNext();
  // With bar 2 waiting behind bar 1 the order is closed(1), shownChanged(2); the 0 is sent when no
  // bar follows.
  if (!shown) emit shownChanged(0);
}

}  // namespace kit
