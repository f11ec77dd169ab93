#include "app/admin/console/admin_money_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_money_section {

// "₦12,500.00": the section always shows both kobo digits.
QString naira(qint64 kobo) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QString sign = kobo < 0 ? u"-"_s : QString();
  const qint64 whole = std::llabs(kobo);
  return u"₦"_s + sign + us.toString(whole / 100) + u'.' + QString::number(whole % 100).rightJustified(2, u'0');
}

void tint(QFrame *frame, const QString &name, const QColor &colour) {
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setStyleSheet(u"#%1 { background: rgba(%2, %3, %4, 24); border: 1px solid rgba(%2, %3, %4, 60); border-radius: 14px; }"_s
                           .arg(name)
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue()));
}

// The theme's style sheet sets label fonts, so the size is set the same way.
QLabel *largeBold(QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setStyleSheet(u"font-size: 22px; font-weight: 700;"_s);
  return label;
}

}  // namespace admin_money_section

using namespace admin_money_section;

ProviderBalanceCard::ProviderBalanceCard(QString titleIn, QString liveCaptionIn, bool withUnsettledIn, QWidget *parent)
    : QFrame(parent), title(std::move(titleIn)), liveCaption(std::move(liveCaptionIn)), withUnsettled(withUnsettledIn) {
  setAccessibleName(title);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(new QLabel(title, this));
  amount = largeBold(this);
  lines->addWidget(amount);
  unsettled = new QLabel(this);
  kit::setThemedStyleSheet(unsettled, [](const kit::ThemeData &t) {
    return u"font-weight: 700; color: %1;"_s.arg(t.isDark() ? admin_console::amber.name() : u"#b45309"_s);
  });
  lines->addWidget(unsettled);
  caption = admin_console::mutedText(QString(), 9, this);
  caption->setWordWrap(true);
  lines->addWidget(caption);
  row->addLayout(lines, 1);
  // Nothing has arrived yet: every flag is false, so the card takes no space until the first value.
  setValue({});
}

void ProviderBalanceCard::setValue(const AdminProviderBalanceValue &v) {
  setVisible(v.configured);
  const QColor colour = v.available ? admin_console::green
                        : v.loading ? admin_console::themeColor("onSurfaceVariant")
                                    : admin_console::amber;
  tint(this, u"providerBalanceCard"_s, colour);
  badge->setStyleSheet(u"background: rgba(%1, %2, %3, 40); border-radius: 20px;"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()));
  kit::Icons::show(badge, u"account_balance"_s, colour, 22);
  amount->setText(v.available ? naira(v.balanceKobo.value_or(0)) : v.loading ? u"..."_s : u"Unavailable"_s);
  const qint64 extra = withUnsettled ? v.unsettledKobo() : 0;
  unsettled->setText(v.available && extra > 0 ? u"+ "_s + naira(extra) + u" not settled yet"_s : QString());
  unsettled->setVisible(v.available && extra > 0);
  if (v.available) caption->setText(v.asOf ? u"As of "_s + *v.asOf : liveCaption);
  else caption->setText(v.message.value_or(u"Could not load right now."_s));
}

QString ProviderBalanceCard::amountText() const { return amount->text(); }
QString ProviderBalanceCard::unsettledText() const { return unsettled->isVisibleTo(this) ? unsettled->text() : QString(); }
QString ProviderBalanceCard::captionText() const { return caption->text(); }

PoolBalanceCard::PoolBalanceCard(QString titleIn, QString accountIdIn, QString icon, AdminService *serviceIn, QWidget *parent)
    : QFrame(parent), title(std::move(titleIn)), accountId(std::move(accountIdIn)), service(serviceIn) {
  setAccessibleName(title);
  tint(this, u"poolBalanceCard"_s, admin_console::brandBlue);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto *badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background: rgba(0, 109, 156, 40); border-radius: 20px;"_s);
  kit::Icons::show(badge, icon, admin_console::brandBlue, 22);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto *lines = new QVBoxLayout;
  lines->addWidget(new QLabel(title, this));
  amount = largeBold(this);
  lines->addWidget(amount);
  lines->addWidget(admin_console::mutedText(u"Talvik platform revenue - withdrawable to a bank account"_s, 9, this));
  row->addLayout(lines, 1);
  withdraw = new QPushButton(u"Withdraw"_s, this);
  kit::setButtonVariant(withdraw, kit::ButtonVariant::Filled);
  connect(withdraw, &QPushButton::clicked, this, [this] {
    // The new balance shows at the next load of the figures; the dialog's answer changes nothing here.
    kit::detach([](QWidget *self, QString id, AdminService *s, qint64 kobo, QString label) -> kit::Task<void> {
      auto showing = PoolWithdrawDialog::show(self, id, s, kobo, label);
      co_await showing;
    }(this, accountId, service, balance, title), u"PoolBalanceCard.withdraw"_s);
  });
  row->addWidget(withdraw, 0, Qt::AlignVCenter);
  setBalance(0);
}

void PoolBalanceCard::setBalance(qint64 kobo) {
  balance = kobo;
  amount->setText(naira(kobo));
  withdraw->setEnabled(kobo >= 1);
}

QString PoolBalanceCard::amountText() const { return amount->text(); }

AdminMoneySection::AdminMoneySection(std::shared_ptr<AdminService> service, QWidget *parent)
    : QWidget(parent), admin(std::move(service)) {
  setObjectName(u"adminMoneySection"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  seerbit = new ProviderBalanceCard(u"SeerBit Pocket balance"_s, u"Live from SeerBit"_s, false, this);
  flutterwave = new ProviderBalanceCard(u"Flutterwave balance"_s, u"Live from Flutterwave"_s, true, this);
  column->addWidget(seerbit);
  column->addWidget(flutterwave);
  kesuPool = new PoolBalanceCard(u"Kesu Pool balance"_s, u"kesuPool"_s, u"savings"_s, admin.get(), this);
  feeRevenue = new PoolBalanceCard(u"Withdrawal fee revenue"_s, u"payoutFeeRevenue"_s, u"percent"_s, admin.get(), this);
  column->addWidget(kesuPool);
  column->addWidget(feeRevenue);
  // The pools as the ledger keeps them, live; a read that fails keeps the last balance shown.
  if (cloud::Firestore *db = AppCloud::firestore()) {
    const auto follow = [this, db](const QString &id, PoolBalanceCard *card) {
      return db->doc(u"platformAccounts/"_s + id).snapshots().listen(
          this, [card](const cloud::DocumentSnapshot &snap) {
            const kit::Value &kobo = snap.data().value(u"balanceKobo"_s);
            card->setBalance(kobo.isInt() ? kobo.toInt() : 0);
          },
          [](std::exception_ptr) {}, {});
    };
    kesuStream = follow(u"kesuPool"_s, kesuPool);
    feeStream = follow(u"payoutFeeRevenue"_s, feeRevenue);
  }
  // A stream error leaves the card on the latest value it had.
  seerbitStream = admin->watchSeerbitPocketBalance().listen(
      this, [this](const AdminProviderBalanceValue &v) { seerbit->setValue(v); }, [](std::exception_ptr) {}, {});
  flutterwaveStream = admin->watchFlutterwaveBalance().listen(
      this, [this](const AdminProviderBalanceValue &v) { flutterwave->setValue(v); }, [](std::exception_ptr) {}, {});
}
