/*
 * Builds the allowance display once from the values passed in; no code here listens for later
 * usage, so new numbers need new widgets. KesuUsageBar stacks a badge row, a meter row and a
 * purchase row, and makes two KesuUsageMeter children. Each meter asks token_purchase for its
 * share and warning, keeps both for its getters and draws its bar and colour from them. Control
 * leaves only through the buy callback.
 */
#include "app/assistant/kesu_usage_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/assistant/token_purchase.h"

using namespace Qt::StringLiterals;

namespace {
const QString amberColour = u"#B26A00"_s;
const QString paidColour = u"#1B7F3B"_s;
}  // namespace

KesuUsageMeter::KesuUsageMeter(const QString &label, qint64 remaining, qint64 total, QWidget *parent) : QWidget(parent) {
  const token_purchase::MeterShare share = token_purchase::meterShare(remaining, total);
  amber = share.warning;
  fraction = share.fraction;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(label, this));
  count = new QLabel(token_purchase::formatMeterCount(remaining) + u" / "_s + token_purchase::formatMeterCount(total) + u" left"_s, this);
  count->setObjectName(u"meterCount"_s);
  auto *bar = new QProgressBar(this);
  bar->setTextVisible(false);
  bar->setMaximumHeight(6);
  // QProgressBar takes whole numbers, so the bar counts in thousandths: a fraction of 0.25 becomes
  // 250, and one below 0.001 truncates to 0.
  bar->setRange(0, 1000);
  bar->setValue(int(fraction * 1000));
  // Count and chunk share one colour, so the warning shows in both.
  const QString colour = amber ? amberColour : palette().color(QPalette::Highlight).name();
  count->setStyleSheet(u"color: "_s + colour);
  bar->setStyleSheet(u"QProgressBar { border: none; border-radius: 3px; } QProgressBar::chunk { border-radius: 3px; background: "_s +
                     colour + u"; }"_s);
  column->addWidget(count);
  column->addWidget(bar);
}

QString KesuUsageMeter::countText() const { return count->text(); }

KesuUsageBar::KesuUsageBar(const KesuUsage &usage, std::function<void()> onBuy, QWidget *parent) : QFrame(parent) {
  setObjectName(u"kesuUsageBar"_s);
  setFrameShape(QFrame::StyledPanel);
  auto *column = new QVBoxLayout(this);
  auto *head = new QHBoxLayout;
  auto *badge = new QLabel(usage.hasPurchasedTokens ? u"PAID"_s : u"FREE"_s, this);
  badge->setObjectName(u"usageBadge"_s);
  if (usage.hasPurchasedTokens) badge->setStyleSheet(u"color: "_s + paidColour);
  head->addWidget(badge);
  auto *limit = new QLabel(u"Up to "_s + token_purchase::formatTokenCount(usage.maxReplyOutputTokens) + u" tokens per reply"_s, this);
  limit->setObjectName(u"replyLimit"_s);
  head->addWidget(limit, 1);
  column->addLayout(head);
  auto *meters = new QHBoxLayout;
  meters->addWidget(new KesuUsageMeter(u"Free input tokens"_s, usage.freeInputRemaining, usage.freeInputTotal, this));
  meters->addWidget(new KesuUsageMeter(u"Free output tokens"_s, usage.freeOutputRemaining, usage.freeOutputTotal, this));
  column->addLayout(meters);
  auto *foot = new QHBoxLayout;
  auto *purchased = new QLabel(this);
  purchased->setObjectName(u"purchasedLeft"_s);
  // With nothing purchased the label stays empty but keeps its stretch, which holds the button at
  // the right edge.
  if (usage.purchasedTokensRemaining > 0)
    purchased->setText(token_purchase::formatTokenCount(usage.purchasedTokensRemaining) + u" purchased tokens left"_s);
  foot->addWidget(purchased, 1);
  auto *buy = new QPushButton(u"Buy tokens"_s, this);
  buy->setObjectName(u"buyTokens"_s);
  connect(buy, &QPushButton::clicked, this, [onBuy] {
    // Calling an empty std::function throws, so a bar built without a callback gets a button that
    // does nothing.
    if (onBuy) onBuy();
  });
  foot->addWidget(buy);
  column->addLayout(foot);
}
