#pragma once
// Lists and number fields inside a scrolling form take the mouse wheel only once they have the focus
// (a click or Tab): a wheel turned over them while the form scrolls moves the form, never their value.

class QWidget;

namespace WheelGuard {

// Guards every combo box, spin box and slider inside `form`, now and added later. Safe to call twice.
void apply(QWidget *form);

}  // namespace WheelGuard
