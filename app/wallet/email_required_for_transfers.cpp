/*
 * Shows an amber box asking for an e-mail address and hides it again as the user's document
 * changes. The constructor builds the box once, then starts a live document whose change signal
 * runs render, the one place that decides whether the box is seen. That decision is also kept in a
 * flag for callers, so reading it does not depend on the window being on screen. The button only
 * pushes another page and takes no result from it; the box moves on the next change of the
 * document.
 */
#include "app/wallet/email_required_for_transfers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/accounts/email_standing.h"
#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/accounts/live_user_document.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
const QColor noticeAmber(0xFFF59E0B);
}

EmailRequiredForTransfers::EmailRequiredForTransfers(QWidget *parent) : QWidget(parent) {
  setObjectName(u"EmailRequiredForTransfers"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box = new QWidget;
  box->setObjectName(u"emailNotice"_s);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(u"#emailNotice { background: rgba(245, 158, 11, 36); border: 1px solid rgba(245, 158, 11, 140);"
                     " border-radius: 14px; }"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto *titleRow = new QHBoxLayout;
  auto *icon = new QLabel;
  kit::Icons::show(icon, u"mark_email_unread"_s, noticeAmber, 20);
  titleRow->addWidget(icon, 0, Qt::AlignTop);
  auto *title = new QLabel(u"Add a verified email to receive bank transfers"_s);
  title->setObjectName(u"emailNoticeTitle"_s);
  title->setWordWrap(true);
  title->setStyleSheet(u"font-weight: bold;"_s);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  auto *text = new QLabel(
      u"Your Talvik account number is issued by our bank partner, and they need a real email address before they "
      "will create one. It takes a minute and you only do it once."_s);
  text->setWordWrap(true);
  column->addWidget(text);
  auto *add = new QPushButton(kit::Icons::icon(u"mail"_s, noticeAmber, 18), u"Add my email"_s);
  add->setObjectName(u"addEmailButton"_s);
  kit::setButtonVariant(add, kit::ButtonVariant::Outlined);
  connect(add, &QPushButton::clicked, this, [this] {
    const QString uid = user->uid();
    kit::Navigator *nav = kit::Navigator::of(this);
    // With no uid yet, or outside a navigator, a click does nothing; the lines below use both
    // without checking again.
    if (uid.isEmpty() || !nav) return;
    auto page = Destinations::routeOrRecord(u"EmailRequiredForTransfers"_s, destination::otpVerify,
                                            destination::OtpVerifyPage{uid, false});
    if (page) kit::detach(nav->push(std::move(page)), "EmailRequiredForTransfers.addEmail");
  });
  column->addWidget(add, 0, Qt::AlignLeft);
  outer->addWidget(box);

  user = new LiveUserDocument(this);
  connect(user, &LiveUserDocument::changed, this, &EmailRequiredForTransfers::render);
  user->watch(AppCloud::currentUid());
  // Run once by hand, since the change signal may not have come yet; until the document is ready
  // this keeps the box hidden.
  render();
}

bool EmailRequiredForTransfers::isUsable(const QString &email) {
  const QString trimmed = email.trimmed();
  // Trimming comes first, so a text of spaces counts as empty and a synthetic address is still
  // recognised with spaces around it.
  return !trimmed.isEmpty() && !isSyntheticPhoneEmail(trimmed);
}

void EmailRequiredForTransfers::render() {
  // Nothing until the document is known: a notice that flashes up and goes would only alarm.
  // An account number already issued receives transfers; otherwise an address is wanted, read as the
  // feed's card and the settings read it.
  const kit::Map data = user->data();
  const bool numbered = !data.value(u"flutterwavePsaAccount"_s).asMap().value(u"accountNumber"_s).asString().isEmpty();
  cloud::Auth *auth = AppCloud::auth();
  // Three conditions must hold together. A ready document with no account number and no address
  // shows the box; the same document with the number "0123456789" hides it, even though the
  // address is still empty.
  showing = user->state() == LiveUserDocument::State::ready && !numbered &&
            emailStandingOf(data, auth ? auth->currentUser() : std::nullopt).address.isEmpty();
  // Only the inner box is toggled; the widget and its document watch stay, so a later change can
  // bring the notice back.
  box->setVisible(showing);
}
