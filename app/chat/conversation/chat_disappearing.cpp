/*
 * Builds the sheet that picks how long sent messages last: a heading, an explanation and one flat
 * button per entry of disappearChoices. A click closes the enclosing route with the chosen seconds
 * as its result, so the sheet stores nothing and starts no timer itself.
 */
#include "app/chat/conversation/chat_disappearing.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/chat/conversation/chat_banners.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

QString DisappearingSheet::label(std::chrono::seconds duration) { return disappearLabel(duration); }

DisappearingSheet::DisappearingSheet(std::optional<std::chrono::seconds> current, bool privateChat, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"disappearingSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  auto *heading = new QLabel(u"⏱  Disappearing messages"_s, this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  auto *under = new QLabel(u"Messages you send next vanish for everyone after this long."_s, this);
  under->setWordWrap(true);
  column->addWidget(under);
  for (const auto &choice : disappearChoices) {
    const QString label = choice ? DisappearingSheet::label(*choice) : u"Off"_s;
    // Both sides are optionals, so an empty `current` equals the empty choice and ticks Off. A
    // duration outside the list ticks no row.
    auto *row = new QPushButton(choice == current ? label + u"  ✓"_s : label, this);
    row->setObjectName(u"choice:"_s + label);
    row->setFlat(true);
    row->setStyleSheet(u"text-align: left; padding: 10px;"_s);
    // The route's result is a plain number, so the empty choice has to become one: 1 hour travels
    // as 3600, Off as 0.
    const qint64 seconds = choice ? choice->count() : 0;
    connect(row, &QPushButton::clicked, this, [this, seconds] {
      if (auto *route = kit::Route::of(this)) route->close(kit::Value(seconds));
    });
    column->addWidget(row);
  }
  if (privateChat) {
    auto *note = new QLabel(u"In a private chat, screenshots are blocked while a disappearing message is on screen."_s, this);
    note->setWordWrap(true);
    column->addWidget(note);
  }
}
