/*
 * Shows widgets as dialog or sheet routes on a navigator and returns the result of the push as a
 * task. The confirm and alert helpers are layers over showDialog: showConfirm fills in two
 * actions, showAlert supplies a builder for the AlertDialog, and showDialog configures the route
 * and pushes it. A button closes the route around it with its action's value, which showConfirm
 * then reduces to a bool.
 */
#include "kit/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace kit {

namespace {

Navigator *navigatorFor(QWidget *context, bool rootNavigator) {
  // Falls back to the root navigator when the lookup from context finds none. The result can still
  // be null, so callers check it before pushing.
  Navigator *n = Navigator::of(context, rootNavigator);
  return n ? n : Navigator::root();
}

// A widget handed over directly: owned by the route once shown, deleted by the caller's code never.
std::function<QWidget *()> holding(QWidget *content) {
  // The guard turns null if the widget is destroyed before the builder runs; the show functions
  // then put an empty widget in its place.
  QPointer<QWidget> guard(content);
  return [guard]() -> QWidget * { return guard.data(); };
}

}  // namespace

DialogSurface::DialogSurface(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("kitDialogSurface"));
  setAttribute(Qt::WA_StyledBackground);
}

Task<Value> showDialog(QWidget *context, std::function<QWidget *()> builder, DialogOptions options) {
  Navigator *nav = navigatorFor(context, options.useRootNavigator);
  if (!nav) {
    qWarning("showDialog: no navigator");
    // Without a navigator the task finishes with a default Value, not an exception, and the
    // builder is never called.
    co_return Value();
  }
  const bool wrap = options.surface;
  auto route = std::make_unique<DialogRoute>(
      [builder = std::move(builder), wrap]() -> QWidget * {
        // Both an empty builder and one that returns null end in a blank widget, so the route
        // always receives something to show.
        QWidget *content = builder ? builder() : nullptr;
        if (!content) content = new QWidget;
        if (!wrap) return content;
        auto *surface = new DialogSurface;
        auto *layout = new QVBoxLayout(surface);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(content);
        return surface;
      },
      options.name, options.arguments);
  // Configure the route before the push: ownership moves to the navigator there and this pointer
  // becomes null.
  route->setBarrierDismissible(options.barrierDismissible);
  route->setBarrierColor(options.barrierColor);
  route->setMaxWidth(options.maxWidth);
  // Awaited as a named task: g++ 12 mishandles temporaries with destructors inside co_await.
  auto pushed = nav->push(std::move(route));
  co_return co_await std::move(pushed);
}

Task<Value> showDialog(QWidget *context, QWidget *content, DialogOptions options) {
  return showDialog(context, holding(content), std::move(options));
}

// An empty title or content gets no label at all, so it leaves no blank gap in the layout. Buttons
// appear in the order of the actions, pushed to the right by the leading stretch.
AlertDialog::AlertDialog(const QString &title, const QString &content, std::vector<DialogAction> actions,
                         QWidget *parent)
    : DialogSurface(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(16);
  if (!title.isEmpty()) {
    auto *t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("kitDialogTitle"));
    t->setWordWrap(true);
    layout->addWidget(t);
  }
  if (!content.isEmpty()) {
    auto *c = new QLabel(content, this);
    c->setObjectName(QStringLiteral("kitDialogContent"));
    c->setWordWrap(true);
    layout->addWidget(c);
  }
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  for (auto &action : actions) {
    auto *button = new QPushButton(action.label, this);
    switch (action.role) {
      case DialogAction::Role::Normal:
        setButtonVariant(button, ButtonVariant::Text);
        break;
      case DialogAction::Role::Primary:
        setButtonVariant(button, ButtonVariant::Filled);
        break;
      case DialogAction::Role::Destructive:
        setButtonVariant(button, ButtonVariant::Text);
        setThemedColor(button, &ColorScheme::error);
        break;
    }
    // Copied for each button because the actions vector is gone by the time of a click.
    const Value value = action.value;
    connect(button, &QPushButton::clicked, this, [this, value] {
      // The route is looked up at click time, since the dialog is built before it is placed in
      // one. Outside a route the click does nothing.
      if (Route *r = Route::of(this)) r->close(value);
    });
    row->addWidget(button);
    actionButtons << button;
  }
  layout->addLayout(row);
  setMinimumWidth(280);
}

Task<Value> showAlert(QWidget *context, AlertOptions options) {
  DialogOptions d;
  d.barrierDismissible = options.barrierDismissible;
  // AlertDialog is already a DialogSurface with its own margins; leaving this on would nest one
  // surface inside another.
  d.surface = false;
  // Captures the options by value so the builder does not depend on this function's parameter
  // after it returns.
  std::function<QWidget *()> builder = [options]() -> QWidget * {
    return new AlertDialog(options.title, options.content, options.actions);
  };
  return showDialog(context, std::move(builder), std::move(d));
}

// The string references are read before the first co_await. Using them after it would be risky,
// because the coroutine keeps only the references and the caller's strings may be gone by then.
Task<bool> showConfirm(QWidget *context, const QString &title, const QString &content, const QString &confirmLabel,
                       const QString &cancelLabel, bool destructive) {
  AlertOptions o;
  o.title = title;
  o.content = content;
  o.actions = {{cancelLabel, false, DialogAction::Role::Normal},
               {confirmLabel, true, destructive ? DialogAction::Role::Destructive : DialogAction::Role::Primary}};
  auto shown = showAlert(context, std::move(o));
  const Value v = co_await std::move(shown);
  // Only a real boolean true confirms; a result of another type counts as a refusal.
  co_return v.isBool() && v.toBool();
}

// Follows the same steps as showDialog, but passes the content to the route without wrapping it in
// a DialogSurface.
Task<Value> showSheet(QWidget *context, std::function<QWidget *()> builder, SheetOptions options) {
  Navigator *nav = navigatorFor(context, options.useRootNavigator);
  if (!nav) {
    qWarning("showSheet: no navigator");
    co_return Value();
  }
  auto route = std::make_unique<SheetRoute>(
      [builder = std::move(builder)]() -> QWidget * {
        QWidget *content = builder ? builder() : nullptr;
        return content ? content : new QWidget;
      },
      options.name, options.arguments);
  route->setShowDragHandle(options.showDragHandle);
  route->setHeightFraction(options.heightFraction);
  route->setBarrierDismissible(options.barrierDismissible);
  route->setBarrierColor(options.barrierColor);
  route->setMaxWidth(options.maxWidth);
  // Awaited as a named task: g++ 12 mishandles temporaries with destructors inside co_await.
  auto pushed = nav->push(std::move(route));
  co_return co_await std::move(pushed);
}

Task<Value> showSheet(QWidget *context, QWidget *content, SheetOptions options) {
  return showSheet(context, holding(content), std::move(options));
}

}  // namespace kit
