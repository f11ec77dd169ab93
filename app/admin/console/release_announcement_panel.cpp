/*
 * Lets staff write an announcement, lists the saved ones and pushes one to devices. reload()
 * fetches the list and showList() draws it from state and listed, while saving and pushing both
 * end in another reload when they succeed. The busy flag admits one save or push at a time and
 * locks the form and the Push buttons meanwhile. Loads are numbered so that a late answer cannot
 * replace a newer one, and the coroutines check that the panel still exists after each wait.
 */
#include "app/admin/console/release_announcement_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor panelGreen(0xFF1F9D55);
const QColor panelBlue(0xFF006D9C);
const QColor showingGreen(0xFF1F9D55);

QLabel *panelSmall(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  label->setFont(f);
  return label;
}

QLabel *panelBold(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(u"font-weight: 700;"_s);
  return label;
}

// Failures are mentioned only from one upwards: 120 delivered and 3 failed gives "pushed to 120
// devices, 3 failed" after the audience label, and with none failed the text ends at "devices".
QString releaseSubtitle(const AdminRelease &r) {
  if (!r.pushed()) return r.audienceLabel() + u" · not pushed"_s;
  QString text = r.audienceLabel() + u" · pushed to "_s + QString::number(r.pushDelivered) + u" devices"_s;
  if (r.pushFailed >= 1) text += u", "_s + QString::number(r.pushFailed) + u" failed"_s;
  return text;
}

// The confirmation before a push: who it reaches, out of how many, and that it is final.
QWidget *pushQuestion(const AdminReleasePushResult &dry) {
  // The numbers come from the dry run: with 40 recipients of 100 considered, the dialog says 40
  // people will be notified, out of 100 accounts. The buttons close the route with a plain bool,
  // which push() checks for.
  auto *box = new QWidget;
  box->setObjectName(u"pushReleaseDialog"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(10);
  auto *heading = new QLabel(u"Send this notification?"_s);
  QFont h = heading->font();
  h.setPointSizeF(h.pointSizeF() * 1.25);
  h.setBold(true);
  heading->setFont(h);
  column->addWidget(heading);
  column->addWidget(panelBold(QString::number(dry.recipients) + u" people will get a push notification."_s));
  column->addWidget(panelSmall(u"Out of "_s + QString::number(dry.considered) +
                          u" accounts - the rest have notifications off or no registered device."_s));
  auto *final = panelBold(u"This cannot be undone."_s);
  kit::setThemedColor(final, &kit::ColorScheme::error, u" font-weight: 700;"_s);
  column->addWidget(final);
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *send = new QPushButton(u"Send"_s);
  kit::setButtonVariant(send, kit::ButtonVariant::Filled);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] {
    if (auto *route = kit::Route::of(box)) route->close(false);
  });
  QObject::connect(send, &QPushButton::clicked, box, [box] {
    if (auto *route = kit::Route::of(box)) route->close(true);
  });
  actions->addWidget(cancel);
  actions->addWidget(send);
  column->addLayout(actions);
  return box;
}

}  // namespace

// The positions must match the captions given to the segmented control: 0 is "Everyone" and "all",
// 1 is "No email yet" and "no_email". Reordering one list without the other would save the wrong
// audience.
const QStringList &ReleaseAnnouncementPanel::audienceValues() {
  static const QStringList values{u"all"_s, u"no_email"_s};
  return values;
}

ReleaseAnnouncementPanel::ReleaseAnnouncementPanel(AdminService &service, QWidget *parent)
    : QFrame(parent), service(service) {
  setObjectName(u"releaseAnnouncementPanel"_s);
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#releaseAnnouncementPanel { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
        t.colors.surface.name(), t.colors.outlineVariant.name());
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  column->addWidget(panelBold(u"Release announcement"_s));
  auto *explanation = panelSmall(
      u"Shows a card in the app, and can push it to everyone who allowed notifications. Send this once the version is "
      "actually live on the stores."_s);
  kit::setThemedColor(explanation, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(explanation);

  // Captures the local column by reference, so it may be used only within this constructor.
  auto field = [&](const QString &label, QWidget *input) {
    auto *caption = panelSmall(label);
    column->addWidget(caption);
    column->addWidget(input);
  };
  version = new QLineEdit;
  version->setObjectName(u"releaseVersion"_s);
  version->setPlaceholderText(u"1.6.0"_s);
  field(u"Version"_s, version);
  title = new QLineEdit;
  title->setObjectName(u"releaseTitle"_s);
  title->setPlaceholderText(u"Talvik just got better"_s);
  field(u"Title"_s, title);
  message = new QPlainTextEdit;
  message->setObjectName(u"releaseMessage"_s);
  message->setPlaceholderText(u"Faster chats, saved numbers for airtime and transfers, and a full transaction history."_s);
  // Caps the box at about three lines of text: with a line spacing of 17 pixels the limit is 3 *
  // 17 + 16 = 67. Longer messages scroll.
  message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3 + 16);
  field(u"Message"_s, message);

  audiences = new kit::SegmentedButton({u"Everyone"_s, u"No email yet"_s});
  audiences->setSelected(0);
  auto *controls = new QHBoxLayout;
  controls->addWidget(audiences);
  controls->addStretch(1);
  save = new QPushButton(u"Save and show card"_s);
  save->setObjectName(u"saveRelease"_s);
  save->setIcon(kit::Icons::icon(u"campaign"_s, Qt::white, 18));
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  connect(save, &QPushButton::clicked, this,
          [this] { kit::detach(saveAnnouncement(), u"ReleaseAnnouncementPanel._save"_s); });
  controls->addWidget(save);
  column->addLayout(controls);

  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  listBox = new QVBoxLayout;
  listBox->setSpacing(4);
  column->addLayout(listBox);

  // Comes last because reload() calls showList(), which needs listBox to be in place.
  kit::detach(reload(), u"ReleaseAnnouncementPanel._reload"_s);
}

ReleaseAnnouncementPanel::~ReleaseAnnouncementPanel() = default;

// The Push buttons are found by object name, since the rows are rebuilt with each list and no
// pointers to them are kept. Rows built later read busy themselves in showList().
void ReleaseAnnouncementPanel::setBusy(bool on) {
  busy = on;
  for (QWidget *w : std::initializer_list<QWidget *>{version, title, message, audiences, save}) w->setEnabled(!on);
  for (QPushButton *b : findChildren<QPushButton *>(u"pushRelease"_s)) b->setEnabled(!on);
}

// Empties the list and shows the ring before asking the service. A failure is turned into the
// error state here and does not reach the caller.
kit::Task<void> ReleaseAnnouncementPanel::reload() {
  kit::Alive alive(this);
  const int generation = ++loadGeneration;
  state = u"loading"_s;
  listed.clear();
  showList();
  try {
    auto loading = service.fetchReleases();
    QList<AdminRelease> releases = co_await loading;
    // alive comes first because loadGeneration belongs to the panel. With two loads running, the
    // older holds 1 against a counter of 2 and leaves without touching the list.
    if (!alive || generation != loadGeneration) co_return;
    listed = releases;
    state = listed.isEmpty() ? u"empty"_s : u"list"_s;
  } catch (...) {
    // The same test is needed on failure, or an outdated load that fails late would replace a good
    // newer list with the error text.
    if (!alive || generation != loadGeneration) co_return;
    state = u"error"_s;
  }
  showList();
}

void ReleaseAnnouncementPanel::showList() {
  while (QLayoutItem *item = listBox->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // Once out of the layout, a widget would stay drawn at its old place until its queued
      // deletion, over the new contents. Hiding it removes it from view at once.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (state == "loading"_L1) {
    auto *ring = new kit::ProgressRing;
    listBox->addWidget(ring, 0, Qt::AlignHCenter);
    return;
  }
  if (state == "error"_L1) {
    auto *failed = new QLabel(u"Could not load announcements."_s);
    failed->setObjectName(u"releaseListError"_s);
    kit::setThemedColor(failed, &kit::ColorScheme::error);
    listBox->addWidget(failed);
    return;
  }
  if (state == "empty"_L1) {
    listBox->addWidget(panelSmall(u"No announcements yet."_s));
    return;
  }
  for (const AdminRelease &r : listed) {
    auto *row = new QWidget;
    row->setObjectName(u"releaseRow"_s);
    // Ties the row to its announcement; rowOf() finds rows by this property.
    row->setProperty("releaseId", r.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *name = new QLabel;
    name->setStyleSheet(u"font-weight: 700;"_s);
    // Titles wider than 360 pixels are cut with an ellipsis, and the tooltip keeps the full text.
    name->setText(name->fontMetrics().elidedText(r.title, Qt::ElideRight, 360));
    name->setToolTip(r.title);
    top->addWidget(name);
    if (r.active) {
      auto *chip = new QLabel(u"Showing"_s);
      chip->setObjectName(u"showingChip"_s);
      // The colour is split into its parts so that the background can carry its own alpha: #1f9d55
      // becomes rgba(31, 157, 85, 31), a faint tint behind text in the full colour.
      chip->setStyleSheet(u"color: %1; background: rgba(%2, %3, %4, 31); border-radius: 9px; padding: 1px 8px; "
                          "font-weight: 700;"_s.arg(showingGreen.name())
                              .arg(showingGreen.red())
                              .arg(showingGreen.green())
                              .arg(showingGreen.blue()));
      top->addWidget(chip);
    }
    top->addStretch(1);
    texts->addLayout(top);
    auto *sub = panelSmall(releaseSubtitle(r));
    sub->setObjectName(u"releaseSubtitle"_s);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    // A pushed announcement gets a check mark in place of the button, so the panel offers no
    // second push and pushButtonOf() returns null for it.
    if (r.pushed()) {
      auto *done = new QLabel;
      done->setObjectName(u"releasePushed"_s);
      kit::Icons::show(done, u"check_circle"_s, panelGreen, 22);
      line->addWidget(done);
    } else {
      auto *pushButton = new QPushButton(u"Push"_s);
      pushButton->setObjectName(u"pushRelease"_s);
      pushButton->setIcon(kit::Icons::icon(u"notifications_active"_s, panelBlue, 18));
      kit::setButtonVariant(pushButton, kit::ButtonVariant::Text);
      pushButton->setEnabled(!busy);
      // The id is copied because r refers into listed, which reload() clears while the button may
      // still exist.
      const QString id = r.id;
      connect(pushButton, &QPushButton::clicked, this,
              [this, id] { kit::detach(push(id), u"ReleaseAnnouncementPanel._push"_s); });
      line->addWidget(pushButton);
    }
    listBox->addWidget(row);
  }
}

// The rows now listed are the ones in the list's layout: a row on its way out has left it already, and a
// new one is in it before its queued show has run.
QWidget *ReleaseAnnouncementPanel::rowOf(const QString &releaseId) const {
  // The ring and the message labels have no releaseId, which reads as empty text, so they match no
  // id that has content.
  for (int i = 0; i < listBox->count(); ++i)
    if (QWidget *row = listBox->itemAt(i)->widget(); row && row->property("releaseId").toString() == releaseId) return row;
  return nullptr;
}

QPushButton *ReleaseAnnouncementPanel::pushButtonOf(const QString &releaseId) const {
  QWidget *row = rowOf(releaseId);
  return row ? row->findChild<QPushButton *>(u"pushRelease"_s) : nullptr;
}

// Gives empty text for an unknown id, and also while the list is loading or has failed, since no
// rows exist then.
QString ReleaseAnnouncementPanel::subtitleOf(const QString &releaseId) const {
  QWidget *row = rowOf(releaseId);
  auto *sub = row ? row->findChild<QLabel *>(u"releaseSubtitle"_s) : nullptr;
  return sub ? sub->text() : QString();
}

kit::Task<void> ReleaseAnnouncementPanel::saveAnnouncement() {
  if (busy) co_return;
  const QString v = version->text().trimmed();
  const QString t = title->text().trimmed();
  const QString m = message->toPlainText().trimmed();
  // Checked after trimming, so spaces alone count as missing. This comes before setBusy(true), so
  // returning early leaves the form usable.
  if (v.isEmpty() || t.isEmpty() || m.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"A version, a title and a message are all required."_s)));
    co_return;
  }
  kit::Alive alive(this);
  // A selection below zero, meaning none, is raised to 0, and an index past the end falls back to
  // "all". Selecting the second segment gives index 1 and so "no_email".
  const QString audience = audienceValues().value(std::max(0, audiences->selected()), u"all"_s);
  setBusy(true);
  try {
    // All four arguments are strings, so a wrong order would still compile: audience, body, title,
    // version.
    auto saving = service.saveRelease(audience, m, t, v);
    co_await saving;
    if (alive) {
      ErrorHandler::success(this, u"Card is now showing in the app"_s);
      // The fields are cleared on success only, so after a failure the text is still there to send
      // again.
      version->clear();
      title->clear();
      message->clear();
      kit::detach(reload(), u"ReleaseAnnouncementPanel._reload"_s);
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"ReleaseAnnouncementPanel._save"_s);
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  // Also releases rows that were built while the save was running. Rows built afterwards find busy
  // already false.
  if (alive) setBusy(false);
}

// Runs in two steps, a dry run that counts and then the real send, with the confirmation between
// them. busy stays set through all of it, including the open dialog, so no other save or push can
// start. The id is taken by value because the detached coroutine outlives the click that started
// it.
kit::Task<void> ReleaseAnnouncementPanel::push(QString id) {
  if (busy) co_return;
  kit::Alive alive(this);
  setBusy(true);
  try {
    auto counting = service.pushRelease(id, true);
    const AdminReleasePushResult dry = co_await counting;
    if (!alive) co_return;
    kit::DialogOptions options;
    options.name = u"pushRelease"_s;
    auto asking = kit::showDialog(this, [dry] { return pushQuestion(dry); }, options);
    const kit::Value answer = co_await asking;
    if (!alive) co_return;
    // Anything but a true bool means no, including a dialog closed without an answer. busy is
    // lifted here because this return skips the last line of the method.
    if (!(answer.isBool() && answer.toBool())) {
      setBusy(false);
      co_return;
    }
    auto sending = service.pushRelease(id, false);
    const AdminReleasePushResult sent = co_await sending;
    if (!alive) co_return;
    // For example, 118 delivered and 2 failed reads "Sent to 118 devices (2 failed)"; without
    // failures the bracket is left out.
    QString text = u"Sent to "_s + QString::number(sent.delivered) + u" devices"_s;
    if (sent.failed >= 1) text += u" ("_s + QString::number(sent.failed) + u" failed)"_s;
    ErrorHandler::success(this, text);
    // Fetches the list again so that the row shows the push state and counts the service now
    // holds.
    kit::detach(reload(), u"ReleaseAnnouncementPanel._reload"_s);
  } catch (...) {
    // Failures of the count and of the send both arrive here. The list is not reloaded, so the row
    // keeps its Push button, which the last line enables again.
    ErrorHandler::recordError(std::current_exception(), {}, u"ReleaseAnnouncementPanel._push"_s);
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  if (alive) setBusy(false);
}
