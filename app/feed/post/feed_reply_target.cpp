#include "app/feed/post/feed_reply_target.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/feed/feed_layout.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

FeedReplyTarget::FeedReplyTarget(QWidget *parent) : QWidget(parent) {
  setObjectName(u"replyTarget"_s);
  const FeedTones tones = FeedTones::current();
  auto *line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  auto *icon = new QLabel(this);
  kit::Icons::show(icon, u"reply"_s, tones.muted, 16);
  label = new QLabel(this);
  label->setObjectName(u"replyTargetText"_s);
  label->setTextFormat(Qt::PlainText);
  // The label takes what room is left and cuts the name short, so a long name never widens the bar.
  label->setMinimumWidth(1);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->installEventFilter(this);
  cancel = new QToolButton(this);
  cancel->setObjectName(u"replyTargetCancel"_s);
  cancel->setToolTip(u"Cancel reply"_s);
  cancel->setAccessibleName(u"Cancel reply"_s);
  cancel->setAutoRaise(true);
  cancel->setIcon(kit::Icons::icon(u"close"_s, tones.muted, 16));
  line->addWidget(icon);
  line->addWidget(label, 1);
  line->addWidget(cancel);
  connect(cancel, &QToolButton::clicked, this, &FeedReplyTarget::cancelled);
  hide();
}

void FeedReplyTarget::setTarget(const std::optional<FeedComment> &target) {
  full = target ? u"Replying to "_s + target->authorName : QString();
  label->setToolTip(full);
  elide();
  setVisible(bool(target));
}

bool FeedReplyTarget::eventFilter(QObject *watched, QEvent *event) {
  if (watched == label && event->type() == QEvent::Resize) elide();
  return QWidget::eventFilter(watched, event);
}

void FeedReplyTarget::elide() {
  // Until it is laid out the label has no width of its own to cut to.
  const int room = label->testAttribute(Qt::WA_Resized) || label->isVisible() ? label->width() : 0;
  label->setText(room > 1 ? label->fontMetrics().elidedText(full, Qt::ElideRight, room) : full);
}
