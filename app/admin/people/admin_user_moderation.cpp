/*
 * Shows one account's standing and lets staff suspend, ban, reinstate or delete it, or change its
 * admin rights, with a written reason for each action. load() fetches the overview, and render()
 * rebuilds the panel from that overview, the profile and the busy flag, so a change to this state
 * needs another render() to show. An action button opens ModerationReasonDialog through ask(). A
 * confirmed answer goes to run(), which locks the buttons, awaits the service call, reports the
 * outcome and, on success, loads again. The panel's coroutines test kit::Alive after a wait
 * because the panel can be destroyed meanwhile.
 */
#include "app/admin/people/admin_user_moderation.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/people/admin_group_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_user_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/talvik_time.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using admin_users::DetailItem;

// Builds the form once; the flags only shape it. Without withDays no length field is created, and
// confirm() takes the missing field to mean that no length was asked for. Both error labels start
// hidden and are shown or hidden by confirm().
ModerationReasonDialog::ModerationReasonDialog(const QString &title, const QString &body, const QString &actionLabel,
                                               bool destructive, bool withDays, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"ModerationReasonDialog"_s);
  setFixedWidth(420);
  auto *column = new QVBoxLayout(this);
  column->setSpacing(8);
  auto *heading = new QLabel(title, this);
  heading->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  column->addWidget(heading);
  auto *text = new QLabel(body, this);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(8);
  reason = new admin_moderation::LimitedNoteEdit(u"Reason (goes on the audit record)"_s, QString(), 1, 3, admin_moderation::noteLimit, this);
  reason->editor()->setObjectName(u"moderationReason"_s);
  reason->editor()->setAccessibleName(u"Reason (goes on the audit record)"_s);
  column->addWidget(reason);
  reasonError = new QLabel(this);
  reasonError->setObjectName(u"moderationReasonError"_s);
  kit::setThemedColor(reasonError, &kit::ColorScheme::error);
  reasonError->hide();
  column->addWidget(reasonError);
  if (withDays) {
    column->addWidget(new QLabel(u"For how many days (0 = until reinstated)"_s, this));
    days = new QLineEdit(u"7"_s, this);
    days->setObjectName(u"moderationDays"_s);
    days->setAccessibleName(u"For how many days (0 = until reinstated)"_s);
    // This is only a hint to on-screen keyboards. Other characters can still be typed or pasted,
    // so confirm() checks the text itself.
    days->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(days);
    daysError = new QLabel(this);
    daysError->setObjectName(u"moderationDaysError"_s);
    kit::setThemedColor(daysError, &kit::ColorScheme::error);
    daysError->hide();
    column->addWidget(daysError);
  }
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"moderationCancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  // Closing without a value is what marks a cancel: ask() finds no map in the answer and returns
  // nullopt.
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  actions->addWidget(cancel);
  auto *act = new QPushButton(actionLabel, this);
  act->setObjectName(u"moderationConfirm"_s);
  kit::setButtonVariant(act, kit::ButtonVariant::Filled);
  if (destructive) kit::setThemedBackground(act, &kit::ColorScheme::error, u"color:white;"_s);
  connect(act, &QPushButton::clicked, this, [this] { confirm(); });
  actions->addWidget(act);
  column->addLayout(actions);
  reason->editor()->setFocus();
}

// Checks both fields before returning, so staff see every problem at once, and leaves the dialog
// open until both pass. Each press sets the visibility of the error labels anew, which clears a
// message once its field is corrected.
void ModerationReasonDialog::confirm() {
  // Trimmed first, so spaces don't count towards the three characters: "  ok " is refused as two,
  // while " spam " passes and is sent as "spam".
  const QString why = reason->text().trimmed();
  bool good = true;
  reasonError->setVisible(why.size() < 3);
  if (why.size() < 3) {
    reasonError->setText(u"Say why, in a few words."_s);
    good = false;
  }
  // Stays 0 when the dialog has no days field, so callers that don't ask for a length still get a
  // defined value.
  qint64 count = 0;
  if (days) {
    // The server refuses a negative length, so the dialog does too.
    static const QRegularExpression whole(u"^\\d+$"_s);
    // " 14 " is accepted as 14 and "0" passes as the open-ended choice, while "", "-3" and "2.5"
    // show the error.
    const QString typed = days->text().trimmed();
    const bool number = whole.match(typed).hasMatch();
    daysError->setVisible(!number);
    if (!number) {
      daysError->setText(u"A whole number of days."_s);
      good = false;
    }
    count = typed.toLongLong();
  }
  if (!good) return;
  // The keys "reason" and "days" are read back by name in ask(), so the two places must change
  // together.
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(kit::Map{{"reason", why}, {"days", count}}));
}

// Turns the dialog's untyped answer into a ModerationInput, or nullopt when staff back out. The
// texts are taken by value because this coroutine suspends while the dialog is open, and
// references to a caller's temporaries could dangle by then.
kit::Task<std::optional<ModerationInput>> ModerationReasonDialog::ask(QWidget *context, QString title, QString body,
                                                                     QString actionLabel, bool destructive, bool withDays) {
  auto showing = kit::showDialog(context, [=] { return new ModerationReasonDialog(title, body, actionLabel, destructive, withDays); });
  const kit::Value answer = co_await showing;
  if (!answer.isMap()) co_return std::nullopt;
  co_return ModerationInput{answer[u"reason"_s].asString(), answer[u"days"_s].asInt()};
}

// The column must exist before render(), which adds the content to it. With no overview yet, this
// first render() draws the loading state, and the detached load() replaces it when the answer
// comes.
AdminUserModerationPanel::AdminUserModerationPanel(AdminUserProfile profileIn, std::shared_ptr<AdminService> adminIn,
                                                   QWidget *parent)
    : QWidget(parent), profile(std::move(profileIn)), admin(std::move(adminIn)) {
  setObjectName(u"AdminUserModerationPanel"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  render();
  kit::detach(load(), "AdminUserModerationPanel._reload");
}

AdminUserModerationPanel::~AdminUserModerationPanel() = default;

// The admin flag is the one profile field render() reads, for the label of the rights button, so a
// change in any other field needs no redraw. The standing itself comes from the overview, which
// this method leaves as it is.
void AdminUserModerationPanel::setProfile(const AdminUserProfile &p) {
  const bool adminChanged = p.isAdmin != profile.isAdmin;
  profile = p;
  if (adminChanged) render();
}

// Fetches the overview and redraws. It runs from the constructor, from the retry button and after
// a successful action, so two loads can overlap.
kit::Task<void> AdminUserModerationPanel::load() {
  kit::Alive alive(this);
  // Numbers this load so that the latest one wins. If load 1 is still waiting when load 2 starts,
  // loads becomes 2, and load 1 later finds its own 1 out of date and drops its result, error
  // included.
  const int mine = ++loads;
  // A local copy of the pointer keeps the service in existence for the whole request, even if the
  // panel that started it is destroyed.
  const std::shared_ptr<AdminService> service = admin;
  std::optional<AdminUserOverview> got;
  std::exception_ptr error;
  try {
    auto loading = service->loadUserOverview(profile.uid);
    got = co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  // The alive test must come first: loads is a member and can't be read once the panel is gone.
  if (!alive || mine != loads) co_return;
  if (got) {
    overview = std::move(got);
    failure = nullptr;
  } else {
    // The previous overview is kept on failure. render() shows the error only when there is no
    // overview, so a failed refresh leaves the last known standing on screen.
    failure = error;
  }
  render();
}

// Joins the signup flags and adds how far the phone's clock was off. The sign of the skew picks
// the word and its size the number: 172800000 ms gives "2 day(s) ahead", and -90000000 ms, about
// 1.04 days, gives "1 day(s) behind".
QString AdminUserModerationPanel::signupFlagText(const AdminUserOverview &o) {
  // Rounds to the nearest day, halves upwards, so 36 hours counts as 2 days and anything under 12
  // hours as 0.
  const qint64 dayCount = qint64(std::llround(std::abs(double(o.clockSkewMs)) / 86400000.0));
  QString text = o.signupFlags.join(u", "_s) + u" - phone clock "_s + QString::number(dayCount) + u" day(s) "_s +
                 (o.clockSkewMs > 0 ? u"ahead"_s : u"behind"_s);
  // The first ten characters of an ISO time are its date, so "2026-03-05T14:07:00Z" is shown as
  // "2026-03-05".
  if (!o.createdAtClient.isEmpty()) text += u" (phone said "_s + o.createdAtClient.left(10) + u')';
  return text;
}

// Amounts are stored in kobo, a hundredth of a naira, and shown with two decimals: 150050 becomes
// "₦1500.50". The description is added only when there is one, so no separator is left hanging.
QString AdminUserModerationPanel::transactionText(const kit::Map &row) {
  const QString type = admin_users::titleCase(row.value(u"type"_s).asString());
  const qint64 kobo = row.value(u"amountKobo"_s).asInt();
  QString text = type + u" ₦"_s + QString::number(double(kobo) / 100.0, 'f', 2);
  const QString description = row.value(u"description"_s).asString();
  if (!description.isEmpty()) text += u" · "_s + description;
  return text;
}

namespace {

// A stored time as staff read it ("5 Mar 2026, 14:07", local); the text itself when it is no time.
QString storedWhen(const kit::Value &stored) {
  // A null becomes an empty string. Trimming is only for the parse, so text that is no time comes
  // back exactly as stored.
  const QString text = stored.isNull() ? QString() : stored.asString();
  if (const std::optional<QDateTime> at = kit::parseIso(text.trimmed())) return talvikFullTime(at->toLocalTime());
  return text;
}

// Builds one entry of the activity and report lists, with the main text above a smaller, dimmer
// line. The parent owns it, so it goes away with the rest of the content at the next redraw.
QWidget *standingLine(const QString &text, const QString &second, QWidget *parent) {
  auto *line = new QWidget(parent);
  line->setObjectName(u"activityLine"_s);
  auto *col = new QVBoxLayout(line);
  col->setContentsMargins(24, 0, 0, 6);
  col->setSpacing(0);
  auto *first = new QLabel(text, line);
  first->setWordWrap(true);
  first->setObjectName(u"activityText"_s);
  col->addWidget(first);
  auto *under = new QLabel(second, line);
  kit::setThemedColor(under, &kit::ColorScheme::onSurfaceVariant, u"font-size:11px;"_s);
  col->addWidget(under);
  return line;
}

QLabel *standingHeading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setStyleSheet(u"font-size:14px;font-weight:700;"_s);
  return label;
}

}  // namespace

// Rebuilds everything below the column from the current state and ends in one of three views: an
// error with retry, a loading notice, or the standing. Widgets made here last only until the next
// call, so state that must survive a redraw belongs in members.
void AdminUserModerationPanel::render() {
  // Deletion waits for the event loop, so a control inside the old content can finish its own
  // signal handler before it is destroyed.
  if (content) content->deleteLater();
  content = new QWidget(this);
  column->addWidget(content);
  auto *box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  if (!overview && failure) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load standing"_s;
    options.onRetry = [this] { kit::detach(load(), "AdminUserModerationPanel._reload"); };
    box->addWidget(AppErrorState::fromError(failure, options, content));
    return;
  }
  if (!overview) {
    box->addWidget(new AppLoadingState(u"Loading standing..."_s, content));
    return;
  }
  const AdminUserOverview &o = *overview;
  // Decides both the red framing of the box and whether Reinstate is offered.
  const bool restricted = o.accountStatus == u"suspended"_s || o.accountStatus == u"banned"_s;
  auto *frame = new QWidget(content);
  frame->setObjectName(u"standingBox"_s);
  frame->setAttribute(Qt::WA_StyledBackground);
  // Captures the flag by value because the overview reference is local to render() and must not be
  // relied on by a style callback that may outlive it.
  kit::setThemedStyleSheet(frame, [restricted](const kit::ThemeData &t) {
    QColor fill = restricted ? t.colors.error : t.colors.surface;
    if (restricted) fill.setAlphaF(0.06);
    const QColor line = restricted ? t.colors.error : t.colors.outlineVariant;
    // The fill needs HexArgb because the default colour name leaves out alpha, and the 6% tint
    // would turn into solid error red.
    return u"#standingBox{background:%1;border:1px solid %2;border-radius:12px;}"_s.arg(fill.name(QColor::HexArgb), line.name());
  });
  box->addWidget(frame);
  auto *inner = new QVBoxLayout(frame);
  inner->setContentsMargins(16, 16, 16, 16);
  inner->setSpacing(0);
  inner->addWidget(standingHeading(u"Standing"_s, frame));
  inner->addSpacing(12);

  // Rows such as Reason, Until and Set by are left out when empty, while the others stay in the
  // grid whatever their value.
  QList<DetailItem> items{{u"Account"_s, admin_users::titleCase(o.accountStatus)}};
  if (!o.accountStatusReason.isEmpty()) items << DetailItem{u"Reason"_s, o.accountStatusReason};
  if (!o.accountStatusUntil.isEmpty()) items << DetailItem{u"Until"_s, o.accountStatusUntil};
  if (!o.accountStatusBy.isEmpty()) items << DetailItem{u"Set by"_s, o.accountStatusBy};
  items << DetailItem{u"Warnings"_s, QString::number(o.moderationWarnings)};
  // The flag is optional: no value reads "Unknown", so a missing answer isn't mistaken for an
  // enabled sign-in.
  items << DetailItem{u"Sign-in"_s, !o.signInDisabled ? u"Unknown"_s : *o.signInDisabled ? u"Disabled"_s : u"Enabled"_s};
  items << DetailItem{u"Last sign-in"_s, o.lastSignInAt};
  items << DetailItem{u"Sign-in methods"_s, o.providers.join(u", "_s)};
  if (!o.signupFlags.isEmpty()) items << DetailItem{u"Signup flag"_s, signupFlagText(o)};
  if (!o.authCreatedAt.isEmpty()) items << DetailItem{u"Created (Auth)"_s, o.authCreatedAt};
  items << DetailItem{u"Reports about them"_s, QString::number(o.reportsAgainst.size())};
  items << DetailItem{u"Reports they filed"_s, QString::number(o.reportsBy.size())};
  if (o.business)
    items << DetailItem{u"Business"_s, o.business->value(u"businessName"_s).asString() + u" ("_s +
                                           o.business->value(u"status"_s).asString() + u')'};
  auto *grid = new admin_users::DetailGrid(items, frame);
  grid->setObjectName(u"standingGrid"_s);
  inner->addWidget(grid);
  inner->addSpacing(16);

  auto *actionRow = new QWidget(frame);
  auto *actions = new admin_groups::WrapLayout(actionRow, 12);
  // The busy flag is read once, when the button is made, which is why run() must call render()
  // after each change to it. While an action runs, every button in this row is disabled.
  auto button = [&](const QString &name, const QString &label, bool danger, std::function<void()> onClick) {
    auto *b = new QPushButton(label, frame);
    b->setObjectName(name);
    kit::setButtonVariant(b, kit::ButtonVariant::Outlined);
    if (danger) kit::setThemedColor(b, &kit::ColorScheme::error);
    b->setEnabled(!busy);
    connect(b, &QPushButton::clicked, this, std::move(onClick));
    actions->addWidget(b);
  };
  // Offers only the changes that make sense: a suspended account gets Reinstate and Ban, a banned
  // one Reinstate and Suspend, and an unrestricted one Suspend and Ban. Deleting and admin rights
  // are offered in every state.
  if (restricted)
    button(u"reinstate"_s, u"Reinstate"_s, false, [this] { kit::detach(changeStatus(u"active"_s), "AdminUserModerationPanel._changeStatus"); });
  if (o.accountStatus != u"suspended"_s)
    button(u"suspend"_s, u"Suspend"_s, false, [this] { kit::detach(changeStatus(u"suspended"_s), "AdminUserModerationPanel._changeStatus"); });
  if (o.accountStatus != u"banned"_s)
    button(u"ban"_s, u"Ban"_s, true, [this] { kit::detach(changeStatus(u"banned"_s), "AdminUserModerationPanel._changeStatus"); });
  button(u"deleteAccount"_s, u"Delete account"_s, true, [this] { kit::detach(remove(), "AdminUserModerationPanel._delete"); });
  // The label is fixed at render time but the new value is worked out on the click. They agree
  // because setProfile() redraws whenever the admin flag changes.
  button(u"adminRights"_s, profile.isAdmin ? u"Remove admin"_s : u"Make admin"_s, false,
         [this] { kit::detach(setAdmin(!profile.isAdmin), "AdminUserModerationPanel._setAdmin"); });
  inner->addWidget(actionRow);

  if (!o.posts.isEmpty() || !o.videos.isEmpty() || !o.transactions.isEmpty()) {
    inner->addSpacing(16);
    inner->addWidget(standingHeading(u"Recent activity"_s, frame));
    inner->addSpacing(8);
    // mid() stops at the end of a shorter list, so these caps need no size check.
    for (const kit::Map &post : o.posts.mid(0, 5)) {
      // Falls back from the post's own text to "A video post" when it has a video id, and
      // otherwise to "A picture post".
      const QString text = !post.value(u"text"_s).asString().isEmpty() ? post.value(u"text"_s).asString()
                           : !post.value(u"videoId"_s).asString().isEmpty() ? u"A video post"_s
                                                                            : u"A picture post"_s;
      // Only an explicit false counts as removed; a post without a value for "active" gets no such
      // mark.
      const bool removed = post.value(u"active"_s).optBool() == std::optional<bool>(false);
      inner->addWidget(standingLine(text, storedWhen(post.value(u"createdAt"_s)) + (removed ? u" · removed"_s : QString()), frame));
    }
    for (const kit::Map &video : o.videos.mid(0, 5)) {
      const QString caption = video.value(u"caption"_s).asString();
      const bool down = video.value(u"active"_s).optBool() == std::optional<bool>(false);
      inner->addWidget(standingLine(caption.isEmpty() ? u"A Flow video"_s : caption,
                                    storedWhen(video.value(u"createdAt"_s)) + (down ? u" · taken down"_s : QString()), frame));
    }
    for (const kit::Map &row : o.transactions.mid(0, 8))
      inner->addWidget(standingLine(transactionText(row), storedWhen(row.value(u"createdAt"_s)), frame));
  }
  if (!o.reportsAgainst.isEmpty()) {
    inner->addSpacing(16);
    inner->addWidget(standingHeading(u"Reports about them"_s, frame));
    inner->addSpacing(8);
    // Shows six at most, while the count in the grid above covers the whole list.
    for (const kit::Map &report : o.reportsAgainst.mid(0, 6)) {
      QString text = admin_users::titleCase(report.value(u"type"_s).asString()) + u" · "_s +
                     admin_users::titleCase(report.value(u"reason"_s).asString());
      if (!report.value(u"details"_s).asString().isEmpty()) text += u" · "_s + report.value(u"details"_s).asString();
      inner->addWidget(standingLine(text, storedWhen(report.value(u"createdAt"_s)) + u" · "_s + admin_users::titleCase(report.value(u"status"_s).asString()), frame));
    }
  }
}

// Asks for a reason and then sends the new status. The texts fall through to the reinstate wording
// for anything but "suspended" or "banned". Only a suspension asks for a length, so a ban or a
// reinstatement goes out with 0 days.
kit::Task<void> AdminUserModerationPanel::changeStatus(QString status) {
  struct Texts {
    QString title, body, action, success;
    bool destructive, withDays;
  };
  const Texts t = status == u"suspended"_s
                      ? Texts{u"Suspend this account"_s,
                              u"They cannot sign in, post, message or call until it ends. Money in the wallet stays theirs."_s,
                              u"Suspend"_s, u"Account suspended."_s, true, true}
                  : status == u"banned"_s
                      ? Texts{u"Close this account for good"_s,
                              u"They cannot sign in again. Money in the wallet stays theirs until support pays it out."_s, u"Ban"_s,
                              u"Account banned."_s, true, false}
                      : Texts{u"Reinstate this account"_s, u"They can sign in and use Talvik again."_s, u"Reinstate"_s,
                              u"Account reinstated."_s, false, false};
  kit::Alive alive(this);
  auto asking = ModerationReasonDialog::ask(this, t.title, t.body, t.action, t.destructive, t.withDays);
  const std::optional<ModerationInput> input = co_await asking;
  // Backing out of the dialog ends here, before anything has been sent or the panel marked busy.
  if (!alive || !input) co_return;
  const std::shared_ptr<AdminService> service = admin;
  const QString uid = profile.uid;
  const ModerationInput given = *input;
  // The lambda owns copies of all it needs and doesn't capture the panel, so the request doesn't
  // depend on the panel's lifetime.
  auto running = run(u"change the status"_s, [service, uid, status, given] {
    return service->setUserAccountStatus(uid, status, given.reason, given.days);
  }, t.success);
  co_await running;
}

// Grants or removes the rights, with only the removal styled as destructive. A refusal by the
// service reaches staff through run() as "Could not change admin rights." The button's label
// follows the profile, which setProfile() updates and the reload in run() does not.
kit::Task<void> AdminUserModerationPanel::setAdmin(bool makeAdmin) {
  kit::Alive alive(this);
  auto asking = makeAdmin ? ModerationReasonDialog::ask(this, u"Make this person an admin"_s,
                                                        u"They get every admin tool, including this one. Only a super admin can do this."_s,
                                                        u"Make admin"_s, false)
                          : ModerationReasonDialog::ask(this, u"Remove admin rights"_s,
                                                        u"They lose every admin tool. Only a super admin can do this."_s,
                                                        u"Remove admin"_s, true);
  const std::optional<ModerationInput> input = co_await asking;
  if (!alive || !input) co_return;
  const std::shared_ptr<AdminService> service = admin;
  const QString uid = profile.uid;
  const QString reason = input->reason;
  auto running = run(u"change admin rights"_s, [service, uid, makeAdmin, reason] {
    return service->setUserAdminRights(uid, makeAdmin, reason);
  }, makeAdmin ? u"Admin rights granted."_s : u"Admin rights removed."_s);
  co_await running;
}

// Follows the same path as the other actions: nothing is sent unless the dialog is confirmed with
// a reason, and an error from the service is shown as "Could not delete the account."
kit::Task<void> AdminUserModerationPanel::remove() {
  kit::Alive alive(this);
  auto asking = ModerationReasonDialog::ask(
      this, u"Delete this account"_s,
      u"Everything that is solely theirs is removed and the sign-in is deleted. This cannot be undone. The wallet must be empty first."_s,
      u"Delete account"_s, true);
  const std::optional<ModerationInput> input = co_await asking;
  if (!alive || !input) co_return;
  const std::shared_ptr<AdminService> service = admin;
  const QString uid = profile.uid;
  const QString reason = input->reason;
  auto running = run(u"delete the account"_s, [service, uid, reason] { return service->deleteUserAsAdmin(uid, reason); },
                     u"Account deleted."_s);
  co_await running;
}

// Shared frame for every action that changes the account. The verb must fit after "Could not", as
// "change the status" does. The action is taken by value so that it stays in this coroutine's
// frame while its task is awaited.
kit::Task<void> AdminUserModerationPanel::run(QString verb, std::function<kit::Task<void>()> action, QString success) {
  kit::Alive alive(this);
  busy = true;
  render();
  std::exception_ptr error;
  try {
    auto acting = action();
    co_await acting;
  } catch (...) {
    // Held rather than reported on the spot, because the alive test has to come before the panel
    // is used for showing a message.
    error = std::current_exception();
  }
  if (!alive) co_return;
  // Cleared before either render() below, otherwise the buttons would be rebuilt still disabled.
  busy = false;
  if (!error) {
    ErrorHandler::success(this, success);
    // Brings the buttons back at once with the old overview; load() then redraws with the new
    // standing when it arrives.
    render();
    auto reloading = load();
    co_await reloading;
    co_return;
  }
  ShowOptions options;
  options.message = u"Could not "_s + verb + u'.';
  ErrorHandler::show(this, error, options);
  // After a failure the overview isn't fetched again; this redraw only re-enables the buttons so
  // staff can retry.
  render();
}
