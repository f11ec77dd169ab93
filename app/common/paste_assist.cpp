/*
 * Offers a paste chip above a text field while the field is focused and empty and the clipboard
 * holds text. The state lies in `hasText`, `dismissed`, the field's focus and the controller's
 * text; chipShown() combines them and refresh() moves the row to the matching height. So whatever
 * changes one of them has to end in refresh(). check() alone reads the clipboard for `hasText`,
 * and pasteFromClipboard() reads it again at the click.
 */
#include "app/common/paste_assist.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/common/text/display_text.h"
#include "app/common/text/text_field_controller.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int pasteChipRowHeight = 36;
}

PasteAssist::PasteAssist(app::TextFieldController *c, QWidget *child, Options o, QWidget *parent)
    : QWidget(parent), options(std::move(o)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  chipRow = new QWidget(this);
  chipRow->setObjectName(u"pasteAssistChips"_s);
  auto *row = new QHBoxLayout(chipRow);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  paste = new QPushButton(u"Paste"_s, chipRow);
  paste->setObjectName(u"pasteAssistChip"_s);
  paste->setFocusPolicy(Qt::NoFocus);  // a click must not take the field's focus away
  paste->setCursor(Qt::PointingHandCursor);
  hide = new QToolButton(chipRow);
  hide->setObjectName(u"pasteAssistHide"_s);
  hide->setToolTip(u"Hide"_s);
  hide->setAccessibleName(u"Hide"_s);
  hide->setFocusPolicy(Qt::NoFocus);
  hide->setAutoRaise(true);
  row->addWidget(paste);
  row->addWidget(hide);
  row->addStretch(1);
  // Collapsed by height instead of hidden, which lets refresh() animate the opening.
  chipRow->setMaximumHeight(0);
  column->addWidget(chipRow);
  if (child) column->addWidget(child);
  // Set up after both buttons exist, because the function uses them. The icons are coloured from
  // the theme, so they are renewed together with the style sheet.
  kit::setThemedStyleSheet(this, [this](const kit::ThemeData &t) {
    paste->setIcon(kit::Icons::icon(u"content_paste"_s, t.colors.primary, 16));
    hide->setIcon(kit::Icons::icon(u"close"_s, t.colors.onSurfaceVariant, 16));
    return u"#pasteAssistChip { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
           " padding: 3px 10px; font-weight: 600; }"_s.arg(t.colors.secondaryContainer.name(),
                                                           t.colors.onSecondaryContainer.name(),
                                                           t.colors.outlineVariant.name());
  });
  connect(paste, &QPushButton::clicked, this, &PasteAssist::pasteFromClipboard);
  connect(hide, &QToolButton::clicked, this, [this] {
    dismissed = true;
    refresh();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    dismissed = false;
    check();
  });
  // Comes last because it ends in refresh(), which needs the finished chip row.
  setController(c);
}

PasteAssist::~PasteAssist() {
  if (field) field->removeEventFilter(this);
}

// Lets go of the old field and controller before taking the new ones; otherwise their events would
// go on driving the chip. On the first call both connections are empty and disconnecting them does
// nothing. A null controller leaves no field, so the chip closes.
void PasteAssist::setController(app::TextFieldController *c) {
  if (field) field->removeEventFilter(this);
  disconnect(changes);
  disconnect(fieldGone);
  controller = c;
  field = c ? c->field() : nullptr;
  if (controller) changes = connect(controller, &app::TextFieldController::valueChanged, this, &PasteAssist::refresh);
  if (field) {
    field->installEventFilter(this);
    // Queued, so that refresh() runs from the event loop once the field's destructor has finished,
    // not in the middle of it.
    fieldGone = connect(field, &QObject::destroyed, this, &PasteAssist::refresh, Qt::QueuedConnection);
  }
  // A field that already has the focus sends no FocusIn, so the clipboard is asked here.
  if (focused()) check();
  refresh();
}

bool PasteAssist::focused() const { return field && field->hasFocus(); }

bool PasteAssist::chipShown() const {
  // Only an empty field gets the offer: the first typed character closes the chip through
  // valueChanged, and deleting it brings the chip back.
  return hasText && !dismissed && focused() && controller && controller->text().isEmpty();
}

bool PasteAssist::eventFilter(QObject *watched, QEvent *event) {
  if (watched == field) {
    if (event->type() == QEvent::FocusIn) {
      dismissed = false;
      check();
      // Not covered by check(), which returns early when `hasText` is unchanged: with text on the
      // clipboard before and now, this call is what opens the chip.
      refresh();
    } else if (event->type() == QEvent::FocusOut) {
      refresh();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PasteAssist::check() {
  const auto &clipboard = AppCloud::platform().clipboard;
  if (!clipboard) return;  // nothing to ask: the chip stays as it was
  // Only whether there is text is remembered, not the text itself.
  const bool now = !clipboard->text().isEmpty();
  if (now == hasText) return;
  hasText = now;
  refresh();
}

void PasteAssist::refresh() {
  const int target = chipShown() ? pasteChipRowHeight : 0;
  if (chipRow->maximumHeight() == target) return;
  // Without motion, or while the widget is not on screen, the row takes its final height at once.
  if (!kit::Motion::enabled() || !isVisible()) {
    chipRow->setMaximumHeight(target);
    return;
  }
  // A child of the row, so a running animation goes away with it; one that finishes deletes
  // itself.
  auto *animation = new QPropertyAnimation(chipRow, "maximumHeight", chipRow);
  animation->setDuration(180);
  animation->setStartValue(chipRow->maximumHeight());
  animation->setEndValue(target);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PasteAssist::pasteFromClipboard() {
  if (!controller) return;
  const auto &clipboard = AppCloud::platform().clipboard;
  const QString pasted = clipboard ? clipboard->text() : QString();
  // The clipboard may have been emptied since the last check. The chip then closes and the field
  // keeps its text.
  if (pasted.isEmpty()) {
    hasText = false;
    refresh();
    return;
  }
  const QString text = controller->text();
  int start = controller->selectionStart();
  int end = controller->selectionEnd();
  // Without a valid selection the text goes to the end. A backward selection is put in order and
  // both ends are kept inside the text: with "abcdef" selected from 4 to 2, pasting "XY" gives
  // "abXYef" and a caret at 4.
  if (start < 0 || end < 0) start = end = int(text.size());
  if (start > end) std::swap(start, end);
  start = std::min(start, int(text.size()));
  end = std::min(end, int(text.size()));
  QString next = text.left(start) + pasted + text.mid(end);
  int caret = start + int(pasted.size());
  // The limit applies to the whole result, counted in UTF-16 units. With a limit of 5, "abcd" plus
  // "XYZ" at the end has 7; if the cut leaves 5, the caret moves from 7 to 5 so that it does not
  // point past the text.
  if (options.maxLength && next.size() > *options.maxLength) {
    next = cutText(next, *options.maxLength);
    caret = std::min(caret, int(next.size()));
  }
  controller->setValue(next, caret);
  // Receives the text after any cut, the same that the controller was given.
  if (options.onChanged) options.onChanged(next);
  // A selection click where the platform has haptics; the desktop has none.
  if (field) field->setFocus(Qt::OtherFocusReason);
}
