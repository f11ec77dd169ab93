// Sending and editing text, the actions on messages and on the chat, and the screenshot guard.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/common/text/scaled_font.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/common/text/text_select_sheet.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {
// Sends composer text and carries out what the message and chat menus ask for: react, recall,
// report, block, leave, pin and the screenshot guard. An action starts in callbacksFor() or a
// screen method, asks in a dialog where it needs an answer, then awaits a call on the chat or auth
// service. Since the screen may be destroyed during such a wait, coroutines that use it afterwards
// hold a kit::Alive and test it first. Failures of the menu actions end in ErrorHandler with a
// message of their own, while sendText() lets them pass to its caller.
const QString recalledMessageText = u"This message was deleted"_s;

// `value` is what goes out with the report, `label` is what the combo box shows, so a label can be
// reworded without changing what is submitted.
struct ChatReportReason {
  QString value;
  QString label;
};
// The order here is the order in the combo box. The first entry is preselected, so a report
// submitted without touching the box carries "spam" and the reason is never empty.
const std::array<ChatReportReason, 5> chatReportReasons{{{u"spam"_s, u"Spam"_s},
                                                 {u"harassment"_s, u"Harassment"_s},
                                                 {u"scam_or_fraud"_s, u"Scam or fraud"_s},
                                                 {u"inappropriate_content"_s, u"Inappropriate content"_s},
                                                 {u"other"_s, u"Other"_s}}};

// The report dialog's content: a reason and optional details; closes its route with both.
class ReportDialogContent : public kit::DialogSurface {
 public:
  // Both buttons end the dialog through its route: Cancel closes it without a value, Submit with a
  // map of "reason" and "details". showReportDialog() reads those same two keys, so they must
  // change together.
  explicit ReportDialogContent(const QString &title, QWidget *parent = nullptr) : kit::DialogSurface(parent) {
    // The surface keeps its own object name: the theme draws the card by it.
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold = scaledFont(bold, 1.2);
    heading->setFont(bold);
    column->addWidget(heading);
    auto *form = new QFormLayout;
    auto *reason = new QComboBox(this);
    reason->setObjectName(u"reportReason"_s);
    // The value travels as item data, which is why Submit reads currentData() and not the visible
    // text.
    for (const auto &r : chatReportReasons) reason->addItem(r.label, r.value);
    form->addRow(u"Reason"_s, reason);
    auto *details = new QPlainTextEdit(this);
    details->setObjectName(u"reportDetails"_s);
    details->setPlaceholderText(u"Optional context for review"_s);
    // Room for four lines plus 16 pixels: with a line spacing of 18 that is 18 * 4 + 16 = 88.
    details->setFixedHeight(details->fontMetrics().lineSpacing() * 4 + 16);
    auto *counter = new QLabel(u"0/500"_s, this);
    counter->setAlignment(Qt::AlignRight);
    // Keeps the details at 500 UTF-16 units. Pasting 620 leaves the first 500; setPlainText() then
    // fires textChanged again, but that inner run finds exactly 500 and does not cut, so the
    // recursion stops after one step. The cursor is moved because setPlainText() puts it back at
    // the start, and typing would go on there.
    connect(details, &QPlainTextEdit::textChanged, this, [details, counter] {
      QString text = details->toPlainText();
      if (text.size() > 500) {
        text.truncate(500);
        details->setPlainText(text);
        details->moveCursor(QTextCursor::End);
      }
      counter->setText(QString::number(text.size()) + u"/500"_s);
    });
    form->addRow(u"Details"_s, details);
    column->addLayout(form);
    column->addWidget(counter);
    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    auto *submit = buttons->addButton(u"Submit report"_s, QDialogButtonBox::AcceptRole);
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto *route = kit::Route::of(this)) route->close();
    });
    connect(submit, &QPushButton::clicked, this, [this, reason, details] {
      if (auto *route = kit::Route::of(this))
        route->close(kit::Map{{u"reason"_s, reason->currentData().toString()}, {u"details"_s, details->toPlainText()}});
    });
    column->addWidget(buttons);
  }
};
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Sending and editing

kit::Task<void> ChatScreen::sendText(QString text, std::optional<MessageModel> replyTo) {
  // Builds the options from the screen's current state at the moment of sending. Nothing is caught
  // here, so a failed send reaches whoever awaits this task, and neither the text nor the composer
  // is checked or cleared.
  SendMessageOptions options;
  options.replyTo = std::move(replyTo);
  options.sendAsBusiness = sendAsBusiness;
  // With no timer chosen the option stays unset. Otherwise the seconds are widened to milliseconds
  // without loss: one hour, 3600 s, becomes 3,600,000 ms.
  if (disappear) options.disappearAfter = std::chrono::duration_cast<std::chrono::milliseconds>(*disappear);
  auto send = chatService.sendMessage(chat, text, options);
  co_await send;
}

// ---------------------------------------------------------------------------------------------------
// Message actions

namespace {
// The sheet's writes run after it has closed; they need nothing of the screen.
kit::Task<void> writeMessageReaction(QString chatId, QString messageId, std::optional<QString> emoji) {
  // The service is a local and the ids are taken by value, so all of them live in the coroutine's
  // own frame until the write ends, whatever happens to the sheet or the screen.
  const ChatService service;
  auto write = service.setReaction(chatId, messageId, emoji);
  co_await write;
}
kit::Task<void> writeMessageStar(QString chatId, QString messageId, bool starred) {
  const ChatService service;
  auto write = service.setStarred(chatId, messageId, starred);
  co_await write;
}
}  // namespace

// Two kinds of callback are built. Reacting and starring capture only the ids of this message and
// return a task the sheet can follow; the others go through a QPointer, act on the message handed
// to them, and do nothing once the screen is gone.
MessageActionCallbacks ChatScreen::callbacksFor(const MessageModel &message) {
  QPointer<ChatScreen> guard(this);
  const QString chatId = chat;
  const QString messageId = message.id;
  MessageActionCallbacks c;
  // A plain lambda that calls a free coroutine, not a coroutine itself: its captures are copied
  // into the arguments, so destroying the callback while the write runs does no harm.
  c.onReact = [chatId, messageId](const std::optional<QString> &emoji) {
    return writeMessageReaction(chatId, messageId, emoji);
  };
  c.onStar = [chatId, messageId](bool starred) { return writeMessageStar(chatId, messageId, starred); };
  c.onReply = [guard](const MessageModel &m) {
    if (guard) guard->startReply(m);
  };
  c.onEdit = [guard](const MessageModel &m) {
    if (guard) guard->startEdit(m);
  };
  c.onRecall = [guard](const MessageModel &m) {
    if (guard) kit::detach(guard->confirmDelete(m), "ChatScreen._confirmDelete");
  };
  // Outside a group this callback stays unset, as an announcement belongs to a group.
  if (group)
    c.onPin = [guard](const MessageModel &m) {
      if (guard) kit::detach(guard->pinAnnouncement(m), "ChatScreen._pinAnnouncement");
    };
  c.onReport = [guard](const MessageModel &m) {
    if (guard) kit::detach(guard->showReportMessageDialog(m), "ChatScreen._showReportMessageDialog");
  };
  c.onForward = [guard](const MessageModel &m) {
    if (guard) guard->startForward(m);
  };
  c.onToggleSelect = [guard](const MessageModel &m) {
    if (guard) guard->toggleSelect(m);
  };
  c.onSelectText = [guard](const MessageModel &m) {
    if (guard) kit::detach(TextSelectSheet::show(guard, m.text), "TextSelectSheet.show");
  };
  return c;
}

void ChatScreen::openActions(const MessageModel &message) {
  // This test comes before the selection branch, so a message that opens no actions cannot be
  // added to a selection from here either.
  if (!MessageBubble::opensActions(message)) return;
  // While a selection exists, the same gesture adds or removes the message and no sheet opens.
  if (selecting()) {
    toggleSelect(message);
    return;
  }
  kit::detach(MessageActionSheet::open(this, message, message.senderId == viewerUid, viewerUid,
                                       viewerIsGroupAdmin().value(), callbacksFor(message)),
              "ChatScreen.openActions");
}

void ChatScreen::copyMessage(const MessageModel &message) {
  if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(message.text);
  ErrorHandler::success(this, u"Copied to clipboard"_s);
}

// The message is taken by value because the task outlives the caller's reference while the dialog
// waits.
kit::Task<void> ChatScreen::confirmDelete(MessageModel message) {
  kit::Alive alive(this);
  // Chooses the wording only: recalling one's own message names "this chat", recalling someone
  // else's says it is done as a group admin.
  const bool byOther = message.senderId != viewerUid;
  const QString quoted = u"\u201C"_s + recalledMessageText + u"\u201D"_s;
  const QString text = byOther ? u"You are recalling a member's message as a group admin. Everyone in the group will see "_s +
                                     quoted + u"."_s
                               : u"Everyone in this chat will see "_s + quoted + u" in its place."_s;
  auto ask = kit::showConfirm(this, u"Recall this message?"_s, text, u"Recall for everyone"_s, u"Cancel"_s, true);
  const bool confirmed = co_await ask;
  if (!alive || !confirmed) co_return;
  try {
    auto recall = chatService.deleteMessage(chat, message.id);
    co_await recall;
    // Runs only after the recall has succeeded, so a failed one leaves the composer as it was.
    if (alive) entry->forgetMessage(message.id);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not delete message."_s});
  }
}

kit::Task<std::optional<ChatScreen::ReportSubmission>> ChatScreen::showReportDialog(QString title) {
  // The content is itself a DialogSurface, so the dialog is asked not to add one.
  auto shown = kit::showDialog(this, [title] { return new ReportDialogContent(title); }, {.surface = false});
  const kit::Value result = co_await shown;
  // Only Submit yields a map. Cancel closes without a value, which becomes nullopt here, and
  // callers then stop silently.
  if (!result.isMap()) co_return std::nullopt;
  const kit::Map m = result.asMap();
  co_return ReportSubmission{m.value(u"reason"_s).asString(), m.value(u"details"_s).asString()};
}

// Asks whether the message was reported before, then shows the form, submits, and only after a
// successful submit offers to block the sender. Each failure or cancel leaves early, so the
// thank-you text is never shown for a report that did not go through.
kit::Task<void> ChatScreen::showReportMessageDialog(MessageModel message) {
  kit::Alive alive(this);
  // A message reported before is said to be so at once, without a form that would only be refused.
  bool earlier = false;
  try {
    auto asking = chatService.hasReportedMessage(chat, message.id);
    earlier = co_await asking;
  } catch (...) {
    earlier = false;  // the server's own check still stands behind the report
  }
  if (!alive) co_return;
  if (earlier) {
    // Nothing was thrown here; an exception is made up so the notice takes the same path as real
    // errors, with the same text as error and as message.
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(alreadyReportedText)), {.message = alreadyReportedText});
    co_return;
  }
  auto ask = showReportDialog(u"Report message"_s);
  const std::optional<ReportSubmission> report = co_await ask;
  if (!alive || !report) co_return;
  try {
    auto submit = chatService.reportMessage(chat, report->details, message, report->reason);
    co_await submit;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not submit report."_s});
    co_return;
  }
  if (!alive) co_return;
  auto telling = tellReportSent(message.senderId, senderNameOf(message));
  co_await telling;
}

QString ChatScreen::senderNameOf(const MessageModel &message) const {
  // A name of blanks counts as none. Then a private chat falls back to the other person's display
  // name, and a group to the neutral "this person", which must read well inside reportSentText()
  // and "Block ...".
  const QString named = message.senderDisplayName.trimmed();
  if (!named.isEmpty()) return named;
  if (!group) return other.safeDisplayName();
  return u"this person"_s;
}

// The single arg() fills each %1, so the name appears in both places.
QString ChatScreen::reportSentText(const QString &senderName) {
  return u"Thank you. Talvik's team reviews every report and removes messages or restricts accounts that break the "
         "rules. %1 is not told who reported them.\n\nYou can also block %1: they will no longer be able to message or "
         "call you."_s.arg(senderName);
}

const QString ChatScreen::alreadyReportedText = u"You have already reported this message. Talvik's team will review it."_s;

// After a report: what happens next, and the block that stops the sender at once.
kit::Task<void> ChatScreen::tellReportSent(QString senderId, QString senderName) {
  // Called once the report is stored; blocking is a separate, optional step, and its failure does
  // not touch the report.
  kit::Alive alive(this);
  kit::AlertOptions told;
  told.title = u"Report sent"_s;
  told.content = reportSentText(senderName);
  told.actions = {{u"Done"_s, false}, {u"Block "_s + senderName, true, kit::DialogAction::Role::Destructive}};
  auto showing = kit::showAlert(this, told);
  const kit::Value answer = co_await showing;
  // Goes on only for an explicit true from the Block button. Done answers false, and an answer
  // that is no bool also ends here.
  if (!alive || !(answer.isBool() && answer.asBool())) co_return;
  try {
    AuthService *auth = AppScope::authService(this);
    // Thrown inside the try so that a missing auth service is shown in the same way as a failed
    // block.
    if (!auth) throw kit::UserError(u"Not signed in"_s);
    auto blocking = auth->blockUser(senderId);
    co_await blocking;
    if (alive) ErrorHandler::success(this, senderName + u" is blocked."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not block user."_s});
  }
}

kit::Task<void> ChatScreen::showReportUserDialog() {
  kit::Alive alive(this);
  auto ask = showReportDialog(u"Report user"_s);
  const std::optional<ReportSubmission> report = co_await ask;
  if (!alive || !report) co_return;
  try {
    // Details come before the reason here, and both are strings, so swapping them would still
    // compile.
    auto submit = chatService.reportUser(chat, report->details, report->reason, other.uid);
    co_await submit;
    if (alive) ErrorHandler::success(this, u"Report submitted."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not submit report."_s});
  }
}

kit::Task<void> ChatScreen::setUserBlocked(bool blocked) {
  kit::Alive alive(this);
  // Looked up before the first wait, while the screen surely exists; the null check sits inside
  // the try so its error is shown like the others.
  AuthService *auth = AppScope::authService(this);
  try {
    if (!auth) throw kit::UserError(u"Not signed in"_s);
    if (blocked) {
      auto block = auth->blockUser(other.uid);
      co_await block;
    } else {
      auto unblock = auth->unblockUser(other.uid);
      co_await unblock;
    }
    if (alive) ErrorHandler::success(this, blocked ? u"User blocked."_s : u"User unblocked."_s);
  } catch (...) {
    if (alive)
      ErrorHandler::show(this, std::current_exception(),
                         {.message = blocked ? u"Could not block user."_s : u"Could not unblock user."_s});
  }
}

kit::Task<void> ChatScreen::confirmLeaveGroup() {
  kit::Alive alive(this);
  auto ask = kit::showConfirm(this, u"Leave this group?"_s,
                              u"You will stop receiving its messages. Someone can add you back later."_s, u"Leave"_s,
                              u"Stay"_s);
  const bool confirmed = co_await ask;
  if (!alive || !confirmed) co_return;
  try {
    auto leave = chatService.leaveGroup(chat);
    co_await leave;
    if (!alive) co_return;
    // The conversation closes only after the server call succeeded; if leaving fails, it stays
    // open with the error.
    if (auto *route = kit::Route::of(this)) route->close();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not leave the group."_s});
  }
}

kit::Task<void> ChatScreen::pinAnnouncement(MessageModel message) {
  kit::Alive alive(this);
  try {
    // Only the write and its outcome are handled here; no field of the screen is changed.
    auto pin = chatService.pinGroupAnnouncement(chat, message);
    co_await pin;
    if (alive) ErrorHandler::success(this, u"Announcement pinned"_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not pin announcement."_s});
  }
}

kit::Task<void> ChatScreen::clearAnnouncement() {
  kit::Alive alive(this);
  try {
    auto clear = chatService.clearGroupAnnouncement(chat);
    co_await clear;
    if (alive) ErrorHandler::success(this, u"Announcement cleared"_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not clear announcement."_s});
  }
}

// ---------------------------------------------------------------------------------------------------
// The screenshot guard

void ChatScreen::syncScreenshotGuard(const QList<MessageModel> &messages) {
  // Groups never switch the guard. In a private chat one message with an expiry still ahead is
  // enough to want it, while messages without an expiry or already expired do not count.
  if (group) return;
  bool want = false;
  for (const MessageModel &m : messages)
    if (m.expiresAt && !m.isExpired()) {
      want = true;
      break;
    }
  // Acts on changes only, so repeated calls with the same outcome neither call the platform again
  // nor restart the timer.
  if (want == guardOn) return;
  guardOn = want;
  setScreenshotsBlocked(want);
  // Stopped on either change and started again only when the guard goes on, so no timer is left
  // running while it is off.
  guardTimer->stop();
  if (want) guardTimer->start(std::chrono::seconds(30), true);
}

void ChatScreen::setScreenshotsBlocked(bool blocked) {
  // A platform without this facility is skipped; guardOn then still records what the messages ask
  // for.
  if (auto facility = AppCloud::platform().screenshotBlocking) facility->setBlocked(blocked);
}
