/*
 * Builds the staff card for one person, with its panels and the dialogs it opens. The card is a
 * column of fixed slots; each render function builds new widgets from the state held in the card
 * and swaps them into a slot, so state must be set before rendering. A profile with another uid
 * restarts the panels, the listener and the loads, while the same uid redraws only what depends on
 * the profile. The three actions ask in a dialog, set a busy flag, await the service, report the
 * result and clear the flag.
 */
#include "app/admin/people/admin_user_detail.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/console/admin_pill_colours.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/accounts/verification/verification_request_service.h"
#include "app/admin/admin_service.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/people/admin_user_moderation.h"
#include "app/admin/people/admin_user_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using admin_users::DetailItem;
using admin_users::StatusChip;

namespace {

// A slot of the card's column whose one child is replaced as a whole.
void fillSlot(QWidget *slot, QWidget *child) {
  // The cast is unchecked and relies on the slot coming from detailSlotIn, which installs a
  // QVBoxLayout.
  auto *layout = static_cast<QVBoxLayout *>(slot->layout());
  while (QLayoutItem *item = layout->takeAt(0)) {
    // Taking an item out of the layout frees neither it nor its widget. The widget goes through
    // deleteLater because the swap can be started by a button inside it, as with the retry action
    // in renderActivity.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  // addWidget reparents the child to the slot, which is why callers can pass widgets made without
  // a parent.
  if (child) layout->addWidget(child);
}

// Slots keep the place in the column where they were first added, so refilling one later does not
// reorder the sections.
QWidget *detailSlotIn(QVBoxLayout *column, QWidget *parent, const QString &name) {
  auto *slot = new QWidget(parent);
  slot->setObjectName(name);
  auto *layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(slot);
  return slot;
}

// A rounded outlined box; `tinted` fills it with the highest surface colour at 34 %.
QFrame *detailBox(const QString &name, bool tinted, QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(name);
  // The object name is the selector, which keeps the border and fill off the child widgets.
  // HexArgb is needed because a plain colour name would drop the alpha: 0.34 comes out as 57 in
  // hex.
  kit::setThemedStyleSheet(frame, [name, tinted](const kit::ThemeData &t) {
    QColor fill = t.colors.surfaceVariant;
    fill.setAlphaF(tinted ? 0.34 : 0.0);
    return u"#%1{background:%2;border:1px solid %3;border-radius:12px;}"_s.arg(name, fill.name(QColor::HexArgb),
                                                                            t.colors.outlineVariant.name());
  });
  // Callers cast frame->layout() back to QVBoxLayout without a check, so this type must stay as it
  // is.
  auto *column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  return frame;
}

// Adopts the widgets it is given, so chips can be collected in a list without a parent first.
QWidget *detailChipRow(const QList<QWidget *> &items, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *layout = new admin_groups::WrapLayout(row, 12);
  for (QWidget *w : items) {
    w->setParent(row);
    layout->addWidget(w);
  }
  return row;
}

// An "Admin note" dialog: required, at most 240 characters.
class AdminNoteDialog : public QWidget {
 public:
  // An empty text leaves out both the paragraph and the gap below it; the verification flow uses
  // this.
  AdminNoteDialog(const QString &title, const QString &text, const QString &hint, const QString &action) {
    setObjectName(u"AdminNoteDialog"_s);
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
    column->addWidget(heading);
    if (!text.isEmpty()) {
      auto *body = new QLabel(text, this);
      body->setWordWrap(true);
      column->addWidget(body);
      column->addSpacing(16);
    }
    note = new admin_moderation::LimitedNoteEdit(u"Admin note"_s, hint, 3, 4, admin_moderation::noteLimit, this);
    note->editor()->setObjectName(u"adminNote"_s);
    note->editor()->setAccessibleName(u"Admin note"_s);
    column->addWidget(note);
    error = new QLabel(this);
    error->setObjectName(u"adminNoteError"_s);
    kit::setThemedColor(error, &kit::ColorScheme::error);
    error->hide();
    column->addWidget(error);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
    connect(cancel, &QPushButton::clicked, this, [this] {
      // Closes without a note; askAdminNote treats an answer that is not a string as a cancel.
      if (kit::Route *route = kit::Route::of(this)) route->close();
    });
    actions->addWidget(cancel);
    auto *confirm = new QPushButton(action, this);
    confirm->setObjectName(u"adminNoteConfirm"_s);
    kit::setButtonVariant(confirm, kit::ButtonVariant::Filled);
    connect(confirm, &QPushButton::clicked, this, [this] {
      const QString typed = note->text().trimmed();
      // Tested after trimming, so a note of spaces keeps the dialog open with the error shown. The
      // service trims and checks the note once more before sending.
      if (typed.isEmpty()) {
        error->setText(u"Admin note is required."_s);
        error->show();
        return;
      }
      if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(typed));
    });
    actions->addWidget(confirm);
    column->addLayout(actions);
    note->editor()->setFocus();
  }

 private:
  admin_moderation::LimitedNoteEdit *note;
  QLabel *error;
};

// The texts are taken by value because the coroutine can be suspended long after the caller's
// temporaries are gone. The builder lambda copies them again for the same reason.
kit::Task<std::optional<QString>> askAdminNote(QWidget *context, QString title, QString text, QString hint, QString action) {
  auto showing = kit::showDialog(context, [=] { return new AdminNoteDialog(title, text, hint, action); });
  const kit::Value answer = co_await showing;
  // No value means the dialog was left without confirming. A string is already trimmed and not
  // empty, because confirm does not close otherwise.
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.toString();
}

// "Correct user details": the fields staff may put right, with an admin note.
class UserCorrectionDialog : public QWidget {
 public:
  // Fills the fields from the profile as it is now and keeps no reference to it afterwards. The
  // result leaves through the map that confirm() passes to the route.
  explicit UserCorrectionDialog(const AdminUserProfile &p) {
    setObjectName(u"UserCorrectionDialog"_s);
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(u"Correct user details"_s, this);
    heading->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
    column->addWidget(heading);
    // A placeholder address is shown as a blank field with its own help text. A blank email is
    // later left out of the request, so saving other fields does not send the placeholder back as
    // a real address.
    const bool placeholder = p.hasPlaceholderEmail();
    // Adds label, edit, optional help and a hidden error label in that order, and returns the edit
    // with its error label. It captures by reference, so it must not outlive the constructor.
    auto field = [&](const QString &name, const QString &label, const QString &value, int max, const QString &help) {
      column->addWidget(new QLabel(label, this));
      auto *edit = new QLineEdit(value, this);
      edit->setObjectName(name);
      edit->setAccessibleName(label);
      edit->setMaxLength(max);
      column->addWidget(edit);
      if (!help.isEmpty()) {
        auto *helper = new QLabel(help, this);
        helper->setWordWrap(true);
        kit::setThemedColor(helper, &kit::ColorScheme::onSurfaceVariant, u"font-size:11px;"_s);
        column->addWidget(helper);
      }
      auto *err = new QLabel(this);
      err->setObjectName(name + u"Error"_s);
      kit::setThemedColor(err, &kit::ColorScheme::error);
      err->hide();
      column->addWidget(err);
      return std::pair{edit, err};
    };
    // std::tie stores both widgets of the pair, since confirm() has to show or hide this error
    // label.
    std::tie(name, nameError) = field(u"correctName"_s, u"Display name"_s, p.displayName, 80, {});
    std::tie(email, emailError) =
        field(u"correctEmail"_s, u"Email"_s, placeholder ? QString() : p.email, 120,
              placeholder ? u"Phone signup with no email yet. A real address here lets them verify by code."_s
                          : u"Changing it clears \"email verified\" until they confirm the new one."_s);
    // Phone and username are not checked in confirm(), so only the edit is kept and their error
    // labels stay hidden.
    phone = field(u"correctPhone"_s, u"Phone number"_s, p.phoneNumber, 40, u"International form, e.g. +2348012345678"_s).first;
    username = field(u"correctUsername"_s, u"Username"_s, p.username, 20, u"Lowercase letters, numbers, underscores"_s).first;
    username->setPlaceholderText(u"@"_s);
    about = new admin_moderation::LimitedNoteEdit(u"About"_s, QString(), 1, 3, 300, this);
    about->setText(p.about);
    about->editor()->setObjectName(u"correctAbout"_s);
    about->editor()->setAccessibleName(u"About"_s);
    column->addWidget(about);
    emailVerified = new QCheckBox(u"Email verified — Only when you have confirmed it yourself."_s, this);
    emailVerified->setObjectName(u"correctEmailVerified"_s);
    // A placeholder address starts unticked whatever the stored flag says, because there is no
    // real address to vouch for.
    emailVerified->setChecked(!placeholder && p.emailVerified);
    column->addWidget(emailVerified);
    phoneVerified = new QCheckBox(u"Phone verified"_s, this);
    phoneVerified->setObjectName(u"correctPhoneVerified"_s);
    phoneVerified->setChecked(p.phoneVerified);
    column->addWidget(phoneVerified);
    note = new admin_moderation::LimitedNoteEdit(u"Admin note"_s, u"Why, in a line. It goes on the audit record."_s, 2, 4,
                                                admin_moderation::noteLimit, this);
    note->editor()->setObjectName(u"correctNote"_s);
    note->editor()->setAccessibleName(u"Admin note"_s);
    column->addWidget(note);
    noteError = new QLabel(this);
    noteError->setObjectName(u"correctNoteError"_s);
    kit::setThemedColor(noteError, &kit::ColorScheme::error);
    noteError->hide();
    column->addWidget(noteError);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (kit::Route *route = kit::Route::of(this)) route->close();
    });
    actions->addWidget(cancel);
    auto *save = new QPushButton(u"Save"_s, this);
    save->setObjectName(u"correctSave"_s);
    kit::setButtonVariant(save, kit::ButtonVariant::Filled);
    connect(save, &QPushButton::clicked, this, [this] { confirm(); });
    actions->addWidget(save);
    column->addLayout(actions);
    name->setFocus();
  }

 private:
  // Runs all the checks before deciding, so every field with a problem shows its error in one go,
  // and a field put right since the last try has its error hidden.
  void confirm() {
    bool good = true;
    auto check = [&](QLabel *error, bool ok, const QString &sentence) {
      error->setVisible(!ok);
      error->setText(sentence);
      // Once false this stays false, so a later check that passes cannot cover up an earlier
      // failure.
      good = good && ok;
    };
    static const QRegularExpression shape(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    const QString mail = email->text().trimmed();
    check(nameError, !name->text().trimmed().isEmpty(), u"Display name is required."_s);
    // A blank address is accepted because it means "leave the email alone": correct() then omits
    // it from the request.
    check(emailError, mail.isEmpty() || shape.match(mail).hasMatch(), u"Enter a real email address."_s);
    // At least three characters after trimming, so "ok" is turned down with the same sentence as
    // an empty note.
    check(noteError, note->text().trimmed().size() >= 3, u"Admin note is required."_s);
    if (!good) return;
    // The keys are read back by name in AdminUserDetail::correct(), so a rename here must be made
    // there too.
    if (kit::Route *route = kit::Route::of(this))
      route->close(kit::Value(kit::Map{{"displayName", name->text().trimmed()},
                                       {"email", mail},
                                       {"phoneNumber", phone->text().trimmed()},
                                       {"username", username->text().trimmed()},
                                       {"about", about->text().trimmed()},
                                       {"emailVerified", emailVerified->isChecked()},
                                       {"phoneVerified", phoneVerified->isChecked()},
                                       {"reason", note->text().trimmed()}}));
  }

  QLineEdit *name, *email, *phone, *username;
  admin_moderation::LimitedNoteEdit *about, *note;
  QLabel *nameError, *emailError, *noteError;
  QCheckBox *emailVerified, *phoneVerified;
};

// Tiles two to a row, (width - 12) / 2 each, from 560 wide; one to a row below that.
class ActivityTileGrid : public QWidget {
 public:
  // Starts with one column and no tiles; place() decides the real column count from the width when
  // tiles are added or the widget is resized.
  explicit ActivityTileGrid(QWidget *parent) : QWidget(parent), grid(new QGridLayout(this)) {
    setObjectName(u"activityTiles"_s);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
  }
  // Forces a new placement, because the set of tiles has changed even when the column count has
  // not.
  void add(QWidget *tile) {
    tiles << tile;
    place(true);
  }
  int columns() const { return cols; }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    // Not forced: the tiles move only when the new width crosses the 560 limit.
    place(false);
  }

 private:
  void place(bool always) {
    // At width 600 there are two columns, so the tile at index 2 goes to row 1, column 0, and nine
    // tiles fill five rows with the last one alone. At 559 each tile has its own row.
    const int want = width() >= 560 ? 2 : 1;
    // Leaving early spares the grid a full rebuild on each step of a window drag.
    if (want == cols && !always) return;
    cols = want;
    setProperty("columns", cols);
    // Removing a widget from the layout neither deletes nor hides it; the tiles stay children of
    // this widget and are added again just below.
    for (QWidget *t : tiles) grid->removeWidget(t);
    for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / cols, i % cols);
    // Both columns are set each time. Going from two columns to one, the second must fall back to
    // 0 or it would go on claiming half the width while empty.
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, c < cols ? 1 : 0);
  }
  QGridLayout *grid;
  QList<QWidget *> tiles;
  int cols = 1;
};

// The count and label are also joined into one accessible name, such as "Calls started: 4",
// because on screen they are two separate labels.
QWidget *userActivityTile(const QString &label, qint64 count, const QColor &color, QWidget *parent) {
  auto *tile = new QFrame(parent);
  tile->setObjectName(u"activityTile"_s);
  QColor border = color;
  // The border uses the tile's own colour at 18 % opacity, so HexArgb is needed below to carry the
  // alpha into the style sheet.
  border.setAlphaF(0.18);
  tile->setStyleSheet(u"#activityTile{border:1px solid %1;border-radius:10px;}"_s.arg(border.name(QColor::HexArgb)));
  tile->setAccessibleName(label + u": "_s + QString::number(count));
  auto *column = new QVBoxLayout(tile);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  auto *number = new QLabel(QString::number(count), tile);
  // The count in its colour, moved as far as reading it on the page needs.
  number->setStyleSheet(u"font-size:20px;font-weight:800;color:%1;"_s.arg(adminReadableInk(color).name()));
  column->addWidget(number);
  auto *name = new QLabel(label, tile);
  kit::setThemedColor(name, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  column->addWidget(name);
  return tile;
}

}  // namespace

// ---- Kesu's picture ----

AdminUserKesuPanel::AdminUserKesuPanel(QString uidIn, std::shared_ptr<AdminService> adminIn, QWidget *parent)
    : QWidget(parent), uid(std::move(uidIn)), admin(std::move(adminIn)) {
  setObjectName(u"AdminUserKesuPanel"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Draws the closed state only. Nothing is fetched until the Show button calls open(), since
  // viewing the picture is recorded.
  render();
}

// Fetches the picture at most once for this panel: the flag is set before the first await and is
// not cleared again, so a second call during or after the load returns at once.
kit::Task<void> AdminUserKesuPanel::open() {
  if (opened) co_return;
  // Created before the await, so that the check after it can tell whether the panel was destroyed
  // meanwhile, for instance because the card moved to another person.
  kit::Alive alive(this);
  opened = true;
  // With the panel opened but neither picture nor failure present, this draws the loading state.
  render();
  // The local copy keeps the service alive through the await even if the panel and its own pointer
  // are gone by then.
  const std::shared_ptr<AdminService> service = admin;
  std::exception_ptr error;
  std::optional<AdminKesuProfile> got;
  try {
    auto loading = service->fetchKesuProfile(uid);
    got = co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  // Must come before any member is touched; the outcome sits in locals until this point for that
  // reason.
  if (!alive) co_return;
  picture = std::move(got);
  failure = error;
  render();
}

// Draws one of four states, tested in this order: not opened, failed, loading, loaded. Each call
// makes a new box and drops the old one.
void AdminUserKesuPanel::render() {
  // Deletion is deferred because the Show button that leads to open() lives in the old box and may
  // still be handling its click.
  if (content) content->deleteLater();
  QFrame *frame = detailBox(u"kesuBox"_s, false, this);
  content = frame;
  column->addWidget(frame);
  auto *layout = static_cast<QVBoxLayout *>(frame->layout());
  auto *top = new QHBoxLayout;
  auto *title = new QLabel(u"Kesu's picture of this person"_s, frame);
  title->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  top->addWidget(title, 1);
  // Once opened the button is not drawn again, so the fetch can't be asked for twice from the
  // screen.
  if (!opened) {
    auto *show = new QPushButton(u"Show"_s, frame);
    show->setObjectName(u"kesuShow"_s);
    kit::setButtonVariant(show, kit::ButtonVariant::Text);
    connect(show, &QPushButton::clicked, this, [this] { kit::detach(open(), "AdminUserKesuPanel.show"); });
    top->addWidget(show);
  }
  layout->addLayout(top);
  auto muted = [&](const QString &text, const QString &name = {}) {
    auto *l = new QLabel(text, frame);
    l->setObjectName(name);
    l->setWordWrap(true);
    kit::setThemedColor(l, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
    layout->addWidget(l);
  };
  if (!opened) {
    muted(u"Memory from their chats with Kesu and interests from their public posts. Opening it is recorded in the audit log."_s);
    return;
  }
  // Tested before the picture, which is also empty after a failure; the other way round, an error
  // would look like endless loading.
  if (failure) {
    auto *error = new QLabel(ErrorHandler::getMessage(failure), frame);
    error->setObjectName(u"kesuError"_s);
    error->setWordWrap(true);
    error->setStyleSheet(u"color:#DC2626;"_s);
    layout->addWidget(error);
    return;
  }
  if (!picture) {
    layout->addWidget(new AppLoadingState(u""_s, frame));
    return;
  }
  auto heading = [&](const QString &text) {
    auto *l = new QLabel(text, frame);
    l->setObjectName(u"kesuHeading"_s);
    l->setStyleSheet(u"font-size:14px;font-weight:700;"_s);
    layout->addWidget(l);
  };
  heading(u"Remembers"_s);
  // Two kinds of emptiness get their own sentence: memory that is not kept at all, and memory that
  // is kept but has no items so far.
  if (!picture->memoryKept)
    muted(u"Kesu keeps no memory of their chats: each answer uses only the conversation it is in."_s, u"kesuNoMemory"_s);
  else if (picture->memoryItems.isEmpty())
    muted(u"Nothing yet."_s, u"kesuNothing"_s);
  for (const QString &item : picture->memoryItems) layout->addWidget(new QLabel(u"• "_s + item, frame));
  // Opting out changes only the heading; a summary or topics present in the reply are still listed
  // below it.
  heading(picture->optOut ? u"Interests (switched off by the person)"_s : u"Interests"_s);
  if (!picture->summary.isEmpty()) {
    auto *summary = new QLabel(picture->summary, frame);
    summary->setObjectName(u"kesuSummary"_s);
    summary->setWordWrap(true);
    layout->addWidget(summary);
  }
  if (!picture->topics.isEmpty()) {
    QList<QWidget *> topicChips;
    // The chips are made without a parent and adopted by detailChipRow.
    for (const QString &topic : picture->topics) topicChips << new StatusChip(topic, admin_users::blue);
    layout->addWidget(detailChipRow(topicChips, frame));
  }
  if (!picture->builtAt.isEmpty()) muted(u"Built "_s + picture->builtAt, u"kesuBuilt"_s);
}

// ---- business profile ----

AdminUserBusinessPanel::AdminUserBusinessPanel(kit::Stream<std::optional<AdminBusinessProfile>> profile, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"AdminUserBusinessPanel"_s);
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Drawn before listening, so the loading state is on screen until the first event comes.
  render();
  subscription = profile.listen(
      this,
      [this](const std::optional<AdminBusinessProfile> &b) {
        // Tells "no event yet" from "an event saying there is no profile"; in both cases business
        // is empty, but one shows loading and the other the empty state.
        arrived = true;
        business = b;
        // A new value ends an earlier error. Without this, render() would go on showing the
        // failure, which it tests first.
        failure = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        failure = e;
        render();
      });
}

// Turns a stored status into a label: "in_review" becomes "In review". The empty case returns
// first because label[0] needs at least one character.
QString AdminUserBusinessPanel::statusLabel(const QString &status) {
  if (status.isEmpty()) return u"Draft"_s;
  QString label = status;
  label[0] = label[0].toUpper();
  return label.replace(u'_', u' ');
}

// Tests failure, then loading, then no profile, and only then reads the profile, so the
// dereference below always has a value.
void AdminUserBusinessPanel::render() {
  if (content) content->deleteLater();
  QFrame *frame = detailBox(u"businessBox"_s, true, this);
  content = frame;
  column->addWidget(frame);
  auto *layout = static_cast<QVBoxLayout *>(frame->layout());
  if (failure) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load business profile"_s;
    layout->addWidget(AppErrorState::fromError(failure, options, frame));
    return;
  }
  if (!arrived) {
    layout->addWidget(new AppLoadingState(u"Loading business profile..."_s, frame));
    return;
  }
  if (!business) {
    layout->addWidget(new AppEmptyState({.icon = {u"storefront"_s, &kit::ColorScheme::primary, 32}, .title = u"No business profile"_s,
                                         .message = u"This account has not created a business profile."_s},
                                        frame));
    return;
  }
  const AdminBusinessProfile &b = *business;
  auto *top = new QHBoxLayout;
  auto *title = new QLabel(u"Business profile"_s, frame);
  title->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  top->addWidget(title, 1);
  // Statuses other than these three, a draft or an empty one among them, get amber.
  const QColor tone = b.status == u"verified"_s  ? admin_users::green
                      : b.status == u"in_review"_s ? admin_users::blue
                      : b.status == u"rejected"_s  ? kit::theme().colors.error
                                                   : admin_users::amber;
  auto *chip = new StatusChip(statusLabel(b.status), tone, frame);
  chip->setObjectName(u"businessStatus"_s);
  top->addWidget(chip);
  layout->addLayout(top);
  auto *name = new QLabel(b.businessName.isEmpty() ? u"Untitled business"_s : b.businessName, frame);
  name->setObjectName(u"businessName"_s);
  name->setStyleSheet(u"font-size:15px;font-weight:700;"_s);
  layout->addWidget(name);
  layout->addWidget(new admin_users::DetailGrid({{u"Category"_s, b.category},
                                                 {u"Phone"_s, b.phoneNumber},
                                                 {u"Email"_s, b.contactEmail},
                                                 {u"Website"_s, b.website},
                                                 {u"Address"_s, b.address},
                                                 {u"Updated"_s, b.updatedAt}},
                                                frame));
  if (!b.description.isEmpty()) {
    auto *description = new QLabel(b.description, frame);
    description->setObjectName(u"businessDescription"_s);
    description->setWordWrap(true);
    layout->addWidget(description);
  }
}

// ---- the card ----

AdminUserDetail::AdminUserDetail(AdminUserProfile profileIn, std::shared_ptr<AdminService> adminIn, QWidget *parent)
    : QWidget(parent), profile(std::move(profileIn)), admin(std::move(adminIn)) {
  setObjectName(u"AdminUserDetail"_s);
  // A plain QWidget subclass does not paint a border or background from its style sheet unless
  // this attribute is set.
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#AdminUserDetail{border:1px solid %1;border-radius:12px;}"_s.arg(t.colors.outlineVariant.name());
  });
  column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  // The order of these calls is the order of the sections on the card, whichever of them is filled
  // first.
  header = detailSlotIn(column, this, u"detailHeader"_s);
  activityBox = detailSlotIn(column, this, u"detailActivity"_s);
  businessBox = detailSlotIn(column, this, u"detailBusiness"_s);
  timelineBox = detailSlotIn(column, this, u"detailTimeline"_s);
  kesuBox = detailSlotIn(column, this, u"detailKesu"_s);
  chips = detailSlotIn(column, this, u"detailChips"_s);
  grid = detailSlotIn(column, this, u"detailGridSlot"_s);
  moderationSlot = detailSlotIn(column, this, u"detailModeration"_s);
  buttons = detailSlotIn(column, this, u"detailButtons"_s);
  // Comes last because build() fills the slots made above.
  build();
}

AdminUserDetail::~AdminUserDetail() = default;

// Another uid means a full rebuild. The same uid passes the new values to the existing moderation
// panel and redraws the fixed parts, leaving activity, timeline, business and Kesu sections as
// they are.
void AdminUserDetail::setProfile(const AdminUserProfile &p) {
  // Compared before the assignment below, which would otherwise make the two uids equal.
  const bool another = p.uid != profile.uid;
  profile = p;
  if (another) {
    build();
    return;
  }
  if (moderation) moderation->setProfile(profile);
  renderFixed();
}

void AdminUserDetail::build() {
  // Makes replies still on their way for the previous person out of date. A load started at
  // generation 1 finds 2 when it resumes and drops its result.
  ++generation;
  // Cleared before rendering, so the sections show loading instead of the previous person's
  // figures.
  summary.reset();
  summaryError = nullptr;
  events.reset();
  eventsError = nullptr;
  askedToBeVerified = false;
  renderActivity();
  renderTimeline();
  // The business and Kesu panels are bound to one person when constructed, so a change of person
  // needs new ones.
  fillSlot(businessBox, new AdminUserBusinessPanel(admin->watchBusinessProfile(profile.uid)));
  fillSlot(kesuBox, new AdminUserKesuPanel(profile.uid, admin));
  // The member already points to the new panel when fillSlot discards the old one, so setProfile()
  // does not reach a panel that is about to be deleted.
  moderation = new AdminUserModerationPanel(profile, admin);
  moderation->setObjectName(u"moderation-"_s + profile.uid);
  fillSlot(moderationSlot, moderation);
  verificationRequest = VerificationRequestService().watchRequestFor(profile.uid).listen(
      this, [this](const std::optional<VerificationRequest> &request) {
        // Only a pending request sets the chip. No request, or one with another status, clears it
        // again.
        askedToBeVerified = request && request->status == VerificationRequestStatus::pending;
        renderFixed();
      });
  // Drawn at once without the chip; the listener above redraws when it has an answer.
  renderFixed();
  // The two loads run side by side and fill separate sections, so a slow or failed one does not
  // hold up the other.
  kit::detach(loadActivity(), "AdminUserDetail._activityFuture");
  kit::detach(loadTimeline(), "AdminUserDetail._timelineFuture");
}

// Rebuilds header, chips, data grid and buttons from the profile, the verification request and the
// three busy flags. Because the buttons are recreated each time, a flag has to be set before the
// call for it to show.
void AdminUserDetail::renderFixed() {
  const kit::ThemeData &t = kit::theme();
  // Header.
  auto *top = new QWidget;
  auto *row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new admin_users::UserAvatar(profile, 34, top), 0, Qt::AlignTop);
  auto *names = new QVBoxLayout;
  auto *name = new QLabel(admin_users::displayName(profile), top);
  name->setObjectName(u"detailName"_s);
  name->setStyleSheet(u"font-size:20px;font-weight:700;"_s);
  names->addWidget(name);
  auto *email = new QLabel(profile.email.isEmpty() ? u"No email on record"_s : profile.email, top);
  email->setObjectName(u"detailEmail"_s);
  email->setTextInteractionFlags(Qt::TextSelectableByMouse);
  kit::setThemedColor(email, &kit::ColorScheme::onSurfaceVariant);
  names->addWidget(email);
  row->addLayout(names, 1);
  row->addWidget(new StatusChip(profile.isOnline ? u"Online"_s : u"Offline"_s,
                                profile.isOnline ? admin_users::green : t.colors.outline, top), 0, Qt::AlignTop);
  if (profile.userVerified) row->addWidget(new StatusChip(u"Verified user"_s, t.colors.primary, top), 0, Qt::AlignTop);
  fillSlot(header, top);

  // Standing and privacy chips.
  QList<QWidget *> marks;
  marks << new StatusChip(profile.isAdmin ? u"Admin"_s : u"Standard user"_s, profile.isAdmin ? t.colors.primary : t.colors.secondary);
  // isRestricted() decides whether there is a chip and isBanned() which one, so a restricted
  // account that is not banned reads "Suspended".
  if (profile.isRestricted()) marks << new StatusChip(profile.isBanned() ? u"Banned"_s : u"Suspended"_s, t.colors.error);
  marks << new StatusChip(profile.userVerified ? u"Check mark active"_s : u"Not verified"_s,
                          profile.userVerified ? t.colors.primary : t.colors.outline);
  if (askedToBeVerified) marks << new StatusChip(u"Asked to be verified"_s, admin_users::amber);
  marks << new StatusChip(profile.privacyShowPresence ? u"Presence visible"_s : u"Presence hidden"_s,
                          profile.privacyShowPresence ? admin_users::blue : admin_users::amber);
  // The row has no parent until fillSlot puts it in the slot.
  fillSlot(chips, detailChipRow(marks, nullptr));

  auto onOff = [](bool on) { return on ? u"Enabled"_s : u"Disabled"_s; };
  fillSlot(grid, new admin_users::DetailGrid({{u"UID"_s, profile.uid},
                                          {u"Phone"_s, profile.phoneNumber},
                                          {u"Created"_s, profile.createdAt},
                                          {u"Last seen"_s, profile.lastSeen},
                                          {u"User verified"_s, profile.userVerified ? u"Yes"_s : u"No"_s},
                                          {u"Verified at"_s, profile.userVerifiedAt},
                                          {u"Verified by"_s, profile.userVerifiedBy},
                                          {u"Support updated"_s, profile.supportUpdatedAt},
                                          {u"Support updated by"_s, profile.supportUpdatedBy},
                                          {u"Security reset"_s, profile.supportSecurityResetAt},
                                          {u"Security reset by"_s, profile.supportSecurityResetBy},
                                          {u"Blocked users"_s, QString::number(profile.blockedCount)},
                                          {u"Two-step sign-in"_s, onOff(profile.twoStepPinEnabled)},
                                          {u"App lock"_s, onOff(profile.appLockEnabled)},
                                          {u"Biometric app lock"_s, onOff(profile.appLockBiometricEnabled)}}));

  // The foot's three flows.
  auto *foot = new QWidget;
  auto *actions = new admin_groups::WrapLayout(foot, 12);
  actions->setAlignEnd(true);
  auto *verify = new BusyButton(profile.userVerified ? u"Remove check"_s : u"Verify user"_s, foot);
  verify->setObjectName(u"verifyUser"_s);
  kit::setButtonVariant(verify, kit::ButtonVariant::Outlined);
  // Replaces the usual label while a save is running; disabling the button below also prevents a
  // second request.
  if (updatingVerification) {
    verify->setLabel(u"Updating..."_s);
    verify->setBusy(true);
  }
  verify->setEnabled(!updatingVerification);
  // The wanted state is fixed when the button is drawn and captured by value, so a click asks for
  // just what the label offers.
  const bool makeVerified = !profile.userVerified;
  connect(verify, &QPushButton::clicked, this,
          [this, makeVerified] { kit::detach(setVerification(makeVerified), "AdminUserDetail._setUserVerification"); });
  actions->addWidget(verify);
  auto *reset = new BusyButton(resettingSecurity ? u"Resetting..."_s : u"Reset security recovery"_s, foot);
  reset->setObjectName(u"resetSecurity"_s);
  kit::setButtonVariant(reset, kit::ButtonVariant::Outlined);
  reset->setBusy(resettingSecurity);
  // Available only when two-step sign-in or App Lock is on, and not while a reset is running.
  reset->setEnabled(!resettingSecurity && (profile.twoStepPinEnabled || profile.appLockEnabled));
  connect(reset, &QPushButton::clicked, this, [this] { kit::detach(resetSecurity(), "AdminUserDetail._resetSecurityRecovery"); });
  actions->addWidget(reset);
  auto *fix = new BusyButton(savingCorrection ? u"Saving..."_s : u"Correct details"_s, foot);
  fix->setObjectName(u"correctDetails"_s);
  kit::setButtonVariant(fix, kit::ButtonVariant::Filled);
  fix->setBusy(savingCorrection);
  fix->setEnabled(!savingCorrection);
  connect(fix, &QPushButton::clicked, this, [this] { kit::detach(correct(), "AdminUserDetail._correctProfile"); });
  actions->addWidget(fix);
  fillSlot(buttons, foot);
}

// Loads the activity figures and stores either them or the error, then redraws that section. The
// retry action starts it again under the same generation.
kit::Task<void> AdminUserDetail::loadActivity() {
  kit::Alive alive(this);
  // Remembers which build of the card this load belongs to; see the test after the await.
  const int mine = generation;
  const std::shared_ptr<AdminService> service = admin;
  std::optional<AdminUserActivitySummary> got;
  std::exception_ptr error;
  try {
    auto loading = service->loadUserActivitySummary(profile.uid);
    got = co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  // Alive is tested first because generation is a member and can't be read once the card is gone.
  // A changed generation means the reply belongs to someone else.
  if (!alive || mine != generation) co_return;
  // Both are written together: a success leaves the error null and a failure leaves the summary
  // empty, so no older value lingers beside the new one.
  summary = got;
  summaryError = error;
  renderActivity();
}

// Same pattern as loadActivity(), with its own result and error, so that each section can fail and
// be retried alone.
kit::Task<void> AdminUserDetail::loadTimeline() {
  kit::Alive alive(this);
  const int mine = generation;
  const std::shared_ptr<AdminService> service = admin;
  std::optional<QList<AdminUserActivityEvent>> got;
  std::exception_ptr error;
  try {
    auto loading = service->loadUserActivityTimeline(profile.uid);
    got = co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive || mine != generation) co_return;
  events = got;
  eventsError = error;
  renderTimeline();
}

// Shows error, loading or tiles, in that order of testing; the summary is also empty after a
// failure, so the error has to come first.
void AdminUserDetail::renderActivity() {
  QFrame *frame = detailBox(u"activitySummary"_s, true, nullptr);
  auto *layout = static_cast<QVBoxLayout *>(frame->layout());
  layout->addWidget(admin_users::sectionTitle(u"Account activity"_s, u"Admin-visible support context for this user."_s, frame));
  if (summaryError) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load account activity"_s;
    options.onRetry = [this] {
      // Cleared before rendering so that the section goes to loading. This also replaces the error
      // box whose action is running, which fillSlot's deferred deletion allows for.
      summaryError = nullptr;
      renderActivity();
      kit::detach(loadActivity(), "AdminUserDetail._retryActivity");
    };
    layout->addWidget(AppErrorState::fromError(summaryError, options, frame));
  } else if (!summary) {
    layout->addWidget(new AppLoadingState(u"Loading activity..."_s, frame));
  } else {
    const kit::ThemeData &t = kit::theme();
    const AdminUserActivitySummary &s = *summary;
    // Tile order here is reading order in the grid. Reports received is the one whose colour
    // depends on its count: 0 is green, 1 or more is amber.
    const QList<std::tuple<QString, qint64, QColor>> tiles{
        {u"Chats joined"_s, s.chatsJoined, t.colors.primary},
        {u"Messages sent"_s, s.messagesSent, t.colors.secondary},
        {u"Reports submitted"_s, s.reportsSubmitted, admin_users::blue},
        {u"Reports received"_s, s.reportsReceived, s.reportsReceived <= 0 ? admin_users::green : admin_users::amber},
        {u"Calls started"_s, s.callsStarted, admin_users::green},
        {u"Calls received"_s, s.callsReceived, admin_users::green},
        {u"Notifications received"_s, s.notificationsReceived, admin_users::blue},
        {u"Notifications created"_s, s.notificationsCreated, admin_users::blue},
        {u"Support audit records"_s, s.auditRecords, admin_users::amber}};
    auto *wrap = new ActivityTileGrid(frame);
    for (const auto &[label, count, color] : tiles) wrap->add(userActivityTile(label, count, color, wrap));
    layout->addWidget(wrap);
  }
  fillSlot(activityBox, frame);
}

// Has one state more than the activity section: a timeline that loaded but holds no events gets
// its own message instead of an empty box.
void AdminUserDetail::renderTimeline() {
  QFrame *frame = detailBox(u"activityTimeline"_s, true, nullptr);
  auto *layout = static_cast<QVBoxLayout *>(frame->layout());
  layout->addWidget(admin_users::sectionTitle(
      u"Recent activity"_s, u"Reports, calls, notifications, and support actions tied to this account."_s, frame));
  if (eventsError) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load recent activity"_s;
    options.onRetry = [this] {
      eventsError = nullptr;
      renderTimeline();
      kit::detach(loadTimeline(), "AdminUserDetail._retryTimeline");
    };
    layout->addWidget(AppErrorState::fromError(eventsError, options, frame));
  } else if (!events) {
    layout->addWidget(new AppLoadingState(u"Loading timeline..."_s, frame));
  } else if (events->isEmpty()) {
    layout->addWidget(new AppEmptyState({.icon = {u"history"_s, &kit::ColorScheme::primary, 32}, .title = u"No recent activity"_s,
                                         .message = u"Support events for this account will appear here."_s},
                                        frame));
  } else {
    // Puts dividers between events only, so three events get two lines and none stands above the
    // first.
    bool first = true;
    for (const AdminUserActivityEvent &e : *events) {
      if (!first) {
        auto *line = new QFrame(frame);
        line->setObjectName(u"timelineDivider"_s);
        line->setFixedHeight(1);
        kit::setThemedBackground(line, &kit::ColorScheme::outlineVariant);
        layout->addWidget(line);
      }
      first = false;
      auto *tile = new QWidget(frame);
      tile->setObjectName(u"timelineTile"_s);
      auto *row = new QHBoxLayout(tile);
      row->setContentsMargins(0, 4, 0, 4);
      row->setSpacing(12);
      // Colour and icon are chosen by two separate chains over the same kinds, so a new kind has
      // to be added to both. An unknown kind still gets a row, with the secondary colour and the
      // timeline icon.
      const QColor tone = e.kind == u"report"_s         ? admin_users::amber
                          : e.kind == u"call"_s         ? admin_users::green
                          : e.kind == u"notification"_s ? admin_users::blue
                          : e.kind == u"audit"_s        ? kit::theme().colors.primary
                                                        : kit::theme().colors.secondary;
      const QString icon = e.kind == u"report"_s         ? u"flag"_s
                           : e.kind == u"call"_s         ? u"call"_s
                           : e.kind == u"notification"_s ? u"notifications"_s
                           : e.kind == u"audit"_s        ? u"manage_search"_s
                                                         : u"timeline"_s;
      row->addWidget(admin_users::iconBadge(icon, tone, 20, tile), 0, Qt::AlignTop);
      auto *texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto *title = new admin_users::ElidedLabel(e.title, 1, tile);
      title->setObjectName(u"timelineTitle"_s);
      texts->addWidget(title);
      // Blank parts are left out before joining, so an event without a detail shows its time on
      // the first line rather than below an empty one.
      QStringList second;
      if (!e.detail.trimmed().isEmpty()) second << e.detail;
      if (!e.createdAt.trimmed().isEmpty()) second << e.createdAt;
      auto *sub = new admin_users::ElidedLabel(second.join(u'\n'), 2, tile);
      sub->setObjectName(u"timelineDetail"_s);
      kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
      texts->addWidget(sub);
      row->addLayout(texts, 1);
      auto *id = new QLabel(e.id, tile);
      // Lets staff select and copy the event's id.
      id->setTextInteractionFlags(Qt::TextSelectableByMouse);
      kit::setThemedColor(id, &kit::ColorScheme::onSurfaceVariant, u"font-size:11px;"_s);
      row->addWidget(id, 0, Qt::AlignTop);
      layout->addWidget(tile);
    }
  }
  fillSlot(timelineBox, frame);
}

// Asks for a note, then saves the wanted state. The profile is not changed here: the card shows
// the new check mark once setProfile() brings it.
kit::Task<void> AdminUserDetail::setVerification(bool verified) {
  kit::Alive alive(this);
  auto asking = askAdminNote(this, verified ? u"Verify user"_s : u"Remove user verification"_s, {},
                        verified ? u"Record why this account qualifies for a verified check."_s
                                 : u"Record why the verified check is being removed."_s,
                        verified ? u"Verify"_s : u"Remove"_s);
  const std::optional<QString> note = co_await asking;
  // A cancelled dialog ends the flow before the busy flag is set, so nothing needs undoing.
  if (!alive || !note) co_return;
  updatingVerification = true;
  renderFixed();
  const std::shared_ptr<AdminService> service = admin;
  // The copy keeps the save on one person while it is under way, even if the card is given another
  // profile.
  const AdminUserProfile target = profile;
  std::exception_ptr error;
  try {
    auto saving = service->setUserVerification(target, *note, verified);
    co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  // Success or failure, the code below still runs, so the button does not stay busy after an
  // error.
  if (error) ErrorHandler::show(this, error, {.message = u"Could not update verification."_s});
  else ErrorHandler::success(this, verified ? u"User verified."_s : u"User verification removed."_s);
  updatingVerification = false;
  renderFixed();
}

// Follows the same steps as setVerification() with its own flag, so only the reset button shows as
// busy.
kit::Task<void> AdminUserDetail::resetSecurity() {
  kit::Alive alive(this);
  auto asking = askAdminNote(this, u"Reset security recovery"_s,
                        u"This disables two-step sign-in, App Lock, and biometric App Lock for the selected user."_s,
                        u"Record the verified recovery reason."_s, u"Reset"_s);
  const std::optional<QString> note = co_await asking;
  if (!alive || !note) co_return;
  resettingSecurity = true;
  renderFixed();
  const std::shared_ptr<AdminService> service = admin;
  const AdminUserProfile target = profile;
  std::exception_ptr error;
  try {
    auto saving = service->resetUserSecurityRecovery(target, *note);
    co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  // The specific error is held until the card is known to exist, because the message is shown on
  // this widget.
  if (error) ErrorHandler::show(this, error, {.message = u"Could not reset security."_s});
  else ErrorHandler::success(this, u"Security recovery reset saved."_s);
  resettingSecurity = false;
  renderFixed();
}

// Opens the correction dialog and turns its map into an AdminUserDetails for the service.
kit::Task<void> AdminUserDetail::correct() {
  kit::Alive alive(this);
  // Copied before the dialog opens, so what is typed for this person is saved under their uid even
  // if the card moves on meanwhile.
  const AdminUserProfile target = profile;
  auto showing = kit::showDialog(this, [target] { return new UserCorrectionDialog(target); });
  const kit::Value answer = co_await showing;
  // Only Save answers with a map; anything else is a cancel.
  if (!alive || !answer.isMap()) co_return;
  const kit::Map a = answer.toMap();
  AdminUserDetails details;
  details.displayName = a.value(u"displayName"_s).asString();
  // A blank email or username stays unset and is left out of the request, so neither can be
  // cleared from here. A blank phone number or about text is sent as it is.
  if (!a.value(u"email"_s).asString().isEmpty()) details.email = a.value(u"email"_s).asString();
  details.phoneNumber = a.value(u"phoneNumber"_s).asString();
  if (!a.value(u"username"_s).asString().isEmpty()) details.username = a.value(u"username"_s).asString();
  details.about = a.value(u"about"_s).asString();
  details.emailVerified = a.value(u"emailVerified"_s).toBool();
  details.phoneVerified = a.value(u"phoneVerified"_s).toBool();
  details.reason = a.value(u"reason"_s).asString();
  savingCorrection = true;
  renderFixed();
  const std::shared_ptr<AdminService> service = admin;
  std::exception_ptr error;
  QStringList changed;
  try {
    auto saving = service->updateUserDetails(target.uid, details);
    changed = co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  // On success the message follows the server's list: "email" and "about" give "Saved: email,
  // about.", and an empty list says that nothing needed changing.
  if (error) ErrorHandler::show(this, error, {.message = u"Could not save correction."_s});
  else ErrorHandler::success(this, changed.isEmpty() ? u"Nothing needed changing."_s : u"Saved: "_s + changed.join(u", "_s) + u'.');
  // Cleared before the redraw, because renderFixed() takes the button's label and enabled state
  // from this flag.
  savingCorrection = false;
  renderFixed();
}
