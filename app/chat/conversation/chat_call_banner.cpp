/*
 * Shows a strip with a "Join" button while the given stream reports a group call. Each stream
 * value goes through show(), which keeps the call and fills in the text and icon. Visibility needs
 * both a current call and the `offered` flag, and either may change first.
 */
#include "app/chat/conversation/chat_call_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

ActiveGroupCallBanner::ActiveGroupCallBanner(kit::Stream<std::optional<CallSession>> calls,
                                             std::function<void(const CallSession &)> onJoin, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"activeGroupCallBanner"_s);
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#activeGroupCallBanner { background: %1; } #activeGroupCallBanner QLabel { color: %2; }"_s.arg(
        t.colors.primaryContainer.name(), t.colors.onPrimaryContainer.name());
  });
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  icon = new QLabel(this);
  row->addWidget(icon);
  label = new QLabel(this);
  label->setObjectName(u"groupCallText"_s);
  row->addWidget(label, 1);
  join = new QPushButton(u"Join"_s, this);
  join->setObjectName(u"joinGroupCall"_s);
  kit::Icons::showThemed(join, {u"login"_s, &kit::ColorScheme::onPrimary, 18});
  row->addWidget(join);
  connect(join, &QPushButton::clicked, this, [this, onJoin = std::move(onJoin)] {
    // Joins the call current at the moment of the click, not the one that first raised the banner.
    if (shown && onJoin) onJoin(*shown);
  });
  setVisible(false);
  // Subscribed last, since show() writes to the label and icon. A stream error is ignored and
  // leaves the last call shown.
  watch = calls.listen(this, [this](const std::optional<CallSession> &c) { show(c); }, [](std::exception_ptr) {});
}

// The label keeps its old wording after a call ends, so `shown` decides whether there is a text.
QString ActiveGroupCallBanner::text() const { return shown ? label->text() : QString(); }

void ActiveGroupCallBanner::show(const std::optional<CallSession> &call) {
  shown = call;
  setVisible(call.has_value() && offered);
  // The text is filled in even while the banner is not offered, so setOffered(true) can reveal it
  // ready.
  if (!call) return;
  label->setText(call->isVideo ? u"Group video call is ongoing"_s : u"Group voice call is ongoing"_s);
  kit::Icons::showThemed(icon, call->isVideo ? u"videocam"_s : u"call"_s, &kit::ColorScheme::onPrimaryContainer, 20);
}

void ActiveGroupCallBanner::setOffered(bool value) {
  offered = value;
  setVisible(shown.has_value() && offered);
}
