#include "app/admin/growth/admin_insights_blocks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/console/admin_console_views.h"
#include "app/common/app_loading_states.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace admin_insights {

namespace {

QString rgba(const QColor &c, double alpha) {
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

QString thousands(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

QLabel *smallText(const QString &text, QWidget *parent) { return admin_console::mutedText(text, 9, parent); }

QFrame *thinDivider(QWidget *parent) { return admin_console::divider(parent); }

InsightsPanel::InsightsPanel(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"insightsPanel"_s);
  setStyleSheet(u"QFrame#insightsPanel{border:1px solid %1;border-radius:14px;}"_s.arg(
      rgba(admin_console::themeColor("outline"), 0.35)));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 14, 16, 16);
  outer->setSpacing(12);
  auto *header = new QHBoxLayout;
  header->setSpacing(12);
  const QColor primary = admin_console::themeColor("primary");
  auto *badge = new QLabel(this);
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(u"background:%1;border-radius:20px;"_s.arg(rgba(primary, 0.14)));
  kit::Icons::show(badge, icon, primary, 22);
  header->addWidget(badge, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleLabel = new QLabel(title, this);
  QFont f = titleLabel->font();
  f.setPointSize(13);
  f.setBold(true);
  titleLabel->setFont(f);
  titleLabel->setWordWrap(true);
  texts->addWidget(titleLabel);
  subtitleLabel = smallText(subtitle, this);
  texts->addWidget(subtitleLabel);
  header->addLayout(texts, 1);
  trailingLabel = smallText({}, this);
  trailingLabel->setWordWrap(false);
  trailingLabel->hide();
  header->addWidget(trailingLabel, 0, Qt::AlignTop);
  outer->addLayout(header);
  bodyLayout = new QVBoxLayout;
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(8);
  outer->addLayout(bodyLayout);
}

void InsightsPanel::setTrailing(const QString &text) {
  trailingLabel->setText(text);
  trailingLabel->setVisible(!text.isEmpty());
}
QString InsightsPanel::title() const { return titleLabel->text(); }
QString InsightsPanel::subtitle() const { return subtitleLabel->text(); }
QString InsightsPanel::trailing() const { return trailingLabel->text(); }

StatCard::StatCard(const QString &label, qint64 value, const QString &icon, const QColor &accent,
                   const std::optional<QString> &valueText, QWidget *parent)
    : QFrame(parent), name(label) {
  setObjectName(u"statCard"_s);
  setStyleSheet(u"QFrame#statCard{background:%1;border:1px solid %2;border-radius:12px;}"_s.arg(rgba(accent, 0.08),
                                                                                               rgba(accent, 0.28)));
  setMinimumHeight(92);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(4);
  auto *mark = new QLabel(this);
  kit::Icons::show(mark, icon, accent, 18);
  mark->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(mark);
  valueLabel = new QLabel(valueText.value_or(thousands(value)), this);
  QFont f = valueLabel->font();
  f.setPointSize(20);
  f.setWeight(QFont::ExtraBold);
  valueLabel->setFont(f);
  column->addWidget(valueLabel);
  auto *caption = smallText(label, this);
  caption->setWordWrap(false);
  caption->setMinimumWidth(0);
  caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  caption->setText(label);
  column->addWidget(caption);
  setAccessibleName(label + u": "_s + valueLabel->text());
}

QString StatCard::valueText() const { return valueLabel->text(); }

StatRow::StatRow(QWidget *parent, int narrowColumns)
    : QWidget(parent), grid(new QGridLayout(this)), narrowColumns(std::max(1, narrowColumns)) {
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(12);
}

void StatRow::add(StatCard *card) {
  card->setParent(this);
  cards << card;
  place(width() >= 680);
}

void StatRow::setTileRatios(double wideTiles, double narrowTiles) {
  wideRatio = wideTiles;
  narrowRatio = narrowTiles;
  fitHeights(width());
}

int StatRow::columns() const { return wide ? int(cards.size()) : std::min(narrowColumns, int(cards.size())); }

void StatRow::place(bool oneRow) {
  wide = oneRow;
  for (StatCard *c : cards) grid->removeWidget(c);
  const int across = oneRow ? int(cards.size()) : narrowColumns;
  for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / across, i % across);
  for (int i = 0; i < cards.size(); ++i) grid->setColumnStretch(i, i < across ? 1 : 0);
  fitHeights(width());
}

void StatRow::fitHeights(int width) {
  const double ratio = wide ? wideRatio : narrowRatio;
  const int across = std::max(1, columns());
  for (StatCard *c : cards) {
    if (ratio <= 0) {
      c->setMinimumHeight(92);
      c->setMaximumHeight(QWIDGETSIZE_MAX);
      continue;
    }
    const int tile = (width - 12 * (across - 1)) / across;
    c->setFixedHeight(std::max(92, int(tile / ratio)));
  }
}

void StatRow::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const bool oneRow = event->size().width() >= 680;
  if (oneRow != wide) place(oneRow);
  else fitHeights(event->size().width());
}

DetailRow::DetailRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  labelText = new QLabel(label, this);
  labelText->setWordWrap(true);
  valueText = new QLabel(value, this);
  QFont f = valueText->font();
  f.setBold(true);
  valueText->setFont(f);
  valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(labelText, 1);
  row->addWidget(valueText, 0);
}

QString DetailRow::label() const { return labelText->text(); }
QString DetailRow::value() const { return valueText->text(); }

ListSection::ListSection(const QString &title, const QList<std::pair<QString, QString>> &rows, bool open,
                         const QString &emptyText, QWidget *parent)
    : QWidget(parent), heading(title) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  toggle = new QToolButton(this);
  toggle->setText(title);
  toggle->setCheckable(true);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  QFont f = toggle->font();
  f.setBold(true);
  toggle->setFont(f);
  toggle->setAccessibleName(title);
  column->addWidget(toggle);
  contentArea = new QWidget(this);
  contentLayout = new QVBoxLayout(contentArea);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  if (rows.isEmpty()) contentLayout->addWidget(smallText(emptyText, contentArea));
  for (const auto &[label, value] : rows) contentLayout->addWidget(new DetailRow(label, value, contentArea));
  column->addWidget(contentArea);
  connect(toggle, &QToolButton::toggled, this, [this](bool on) {
    contentArea->setVisible(on);
    toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
  });
  toggle->setChecked(open);
  contentArea->setVisible(open);
  toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
}

bool ListSection::isOpen() const { return toggle->isChecked(); }
void ListSection::setOpen(bool open) { toggle->setChecked(open); }

PanelSlot::PanelSlot(QWidget *parent) : QWidget(parent), layout(new QVBoxLayout(this)) {
  layout->setContentsMargins(0, 0, 0, 0);
}

void PanelSlot::replace(QWidget *next, const QString &state) {
  if (now) {
    layout->removeWidget(now);
    now->hide();
    now->deleteLater();
  }
  now = next;
  shown = state;
  if (now) layout->addWidget(now);
  setVisible(now != nullptr);
}

void PanelSlot::showLoading(const QString &text) {
  auto *loading = new AppLoadingState(text, this);
  loading->setMinimumHeight(120);
  replace(loading, u"loading"_s);
}

void PanelSlot::showError(const std::exception_ptr &error, const QString &title, std::function<void()> retry) {
  AppErrorFromErrorOptions options;
  options.title = title;
  options.onRetry = std::move(retry);
  replace(AppErrorState::fromError(error, options, this), u"error"_s);
}

void PanelSlot::showPanel(QWidget *panel) {
  panel->setParent(this);
  replace(panel, u"panel"_s);
}

void PanelSlot::clear() { replace(nullptr, u"none"_s); }

}  // namespace admin_insights
