/*
 * Loads the current user's partner summary and, if there is one, builds a card with figures,
 * progress bars, rules and the referral code. The constructor hides the widget and starts the
 * load; the answer is stored in shown, and present then fills the card and reveals it. The copy
 * and share actions read the same stored summary when they are clicked and do nothing without it.
 * For somebody who is not a partner the widget stays hidden and empty.
 */
#include "app/business/partner_profile_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor partnerGreen(0xFF1F9D55);

// The colour is written into the label's style sheet when it is made. A later setStyleSheet on the
// label replaces all of it, so callers that restyle must state the text colour again.
QLabel *partnerText(const QString &text, int px, int weight, const QColor &colour, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  label->setWordWrap(true);
  label->setStyleSheet(u"color: %1; background: transparent; border: none;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

// A bar of a given height filled to a share in one colour.
class PartnerBar : public QWidget {
 public:
  // value is a share from 0 to 1 and is not clamped here, so callers pass a ready fraction. The
  // "share" property makes it readable from outside the class.
  PartnerBar(double value, const QColor &colour, int height, QWidget *parent) : QWidget(parent), value(value), colour(colour) {
    setFixedHeight(height);
    setProperty("share", value);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor back = colour;
    // The unfilled track is the bar's own colour at 16% opacity, so it suits whatever lies behind
    // it.
    back.setAlphaF(0.16f);
    p.setBrush(back);
    // Half the height as radius gives fully rounded ends: 4 pixels for the 8-pixel bar.
    const qreal r = height() / 2.0;
    p.drawRoundedRect(rect(), r, r);
    // At zero only the track is drawn. Otherwise the fill is that share of the width: 0.25 of a
    // 200-pixel bar covers 50 pixels.
    if (value > 0) {
      p.setBrush(colour);
      p.drawRoundedRect(QRectF(0, 0, width() * value, height()), r, r);
    }
  }

 private:
  double value;
  QColor colour;
};

QWidget *partnerMetric(const QString &value, const QString &label, const QColor &valueColour, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *box = new QWidget(parent);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto *v = partnerText(value, 20, QFont::Bold, valueColour, box);
  v->setAlignment(Qt::AlignCenter);
  column->addWidget(v);
  auto *l = partnerText(label, 12, QFont::Normal, c.onSurfaceVariant, box);
  l->setAlignment(Qt::AlignCenter);
  column->addWidget(l);
  return box;
}

QWidget *partnerStep(int n, const QString &title, const QString &detail, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto *disc = partnerText(QString::number(n), 12, QFont::Bold, c.onPrimary, row);
  disc->setFixedSize(22, 22);
  disc->setAlignment(Qt::AlignCenter);
  // Replaces the sheet set by partnerText, hence the repeated text colour. A radius of 11 on the
  // fixed 22-pixel square makes a circle.
  disc->setStyleSheet(u"color: %1; background: %2; border-radius: 11px;"_s.arg(c.onPrimary.name(), c.primary.name()));
  layout->addWidget(disc, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(partnerText(title, 13, QFont::DemiBold, c.onSurface, row));
  texts->addWidget(partnerText(detail, 12, QFont::Normal, c.onSurfaceVariant, row));
  layout->addLayout(texts, 1);
  return row;
}

}  // namespace

PartnerProfileCard::PartnerProfileCard(QWidget *parent) : QFrame(parent) {
  setObjectName(u"partnerProfileCard"_s);
  // Hidden before the load starts, so no empty frame appears while waiting; an explicitly hidden
  // child also stays hidden when its parent is shown.
  hide();
  // The card may be destroyed during the load, so the task holds a QPointer and checks it after
  // the wait. If loadMine throws, the steps after the wait are skipped: the card stays hidden and
  // answered is not set.
  kit::detach([](QPointer<PartnerProfileCard> self) -> kit::Task<void> {
    auto loading = PartnerService::loadMine();
    std::optional<PartnerSummary> mine = co_await loading;
    if (!self) co_return;
    self->answered = true;
    self->shown = std::move(mine);
    if (self->shown)
      self->present();
    else
      self->hide();  // nobody but a partner sees anything here
  }(this), u"PartnerProfileCard.load"_s);
}

// Carries the code as well as the link, because somebody who signs up inside the app has to type
// the code.
QString PartnerProfileCard::invitation(const PartnerSummary &s) {
  return u"Join me on Talvik \u2014 chat, pay and connect.\n"_s + s.referralLink + u"\n\nSigning up in the app? Enter referral code "_s +
         s.referralCode + u"."_s;
}

// Meant to run once per card: it installs a layout on this widget, and Qt does not accept a second
// one while the first exists. To show new figures, the old layout and children would have to be
// removed first.
void PartnerProfileCard::present() {
  if (!shown) return;
  const PartnerSummary &s = *shown;
  const kit::ColorScheme &c = kit::theme().colors;
  // Selected by object name, since the labels inside are QFrames too and would otherwise get the
  // border and background as well.
  setStyleSheet(u"QFrame#partnerProfileCard { background: %1; border: 1px solid %2; border-radius: 18px; }"_s.arg(
      c.surface.name(), c.outlineVariant.name()));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto *top = new QHBoxLayout;
  auto *hand = new QLabel(this);
  kit::Icons::show(hand, u"handshake"_s, c.primary, 28);
  top->addWidget(hand, 0, Qt::AlignTop);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(partnerText(u"Talvik Partner"_s, 16, QFont::Bold, c.onSurface, this));
  titles->addWidget(partnerText(s.territory(), 13, QFont::Normal, c.onSurfaceVariant, this));
  top->addLayout(titles, 1);
  if (!s.isActive()) {
    // These two pairs are chosen by the theme's dark flag: light text on dark red in a dark theme,
    // dark text on pale red in a light one.
    const QColor onErrorContainer = c.dark ? QColor(0xFFFFDAD6) : QColor(0xFF410002);
    const QColor errorContainer = c.dark ? QColor(0xFF93000A) : QColor(0xFFFFDAD6);
    auto *chip = partnerText(u"Suspended"_s, 12, QFont::DemiBold, onErrorContainer, this);
    chip->setObjectName(u"partnerSuspended"_s);
    chip->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"_s.arg(onErrorContainer.name(),
                                                                                                     errorContainer.name()));
    // partnerText turns wrapping on; the chip must stay on one line to keep its pill shape.
    chip->setWordWrap(false);
    top->addWidget(chip, 0, Qt::AlignTop);
  }
  column->addLayout(top);
  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(u"color: %1;"_s.arg(c.outlineVariant.name()));
  column->addWidget(divider);

  auto *metrics = new QHBoxLayout;
  // Equal stretch factors give the three figures columns that share the width evenly, however long
  // the amounts are.
  metrics->addWidget(partnerMetric(QString::number(s.referredCount), u"Used your code"_s, c.onSurface, this), 1);
  metrics->addWidget(partnerMetric(QString::number(s.activationCount), u"Activated"_s, c.onSurface, this), 1);
  metrics->addWidget(partnerMetric(PartnerSummary::money(s.totalEarnedKobo), u"Earned"_s, partnerGreen, this), 1);
  column->addLayout(metrics);

  // Until somebody has used the code there is no share to show, so an encouragement takes the
  // place of the percentage and the first bar.
  if (s.referredCount < 1) {
    column->addWidget(partnerText(u"Nobody has used your code yet. Share it below to get started."_s, 13, QFont::Normal,
                                  c.onSurfaceVariant, this));
  } else {
    auto *line = new QHBoxLayout;
    line->addWidget(partnerText(u"%1 of %2 activated"_s.arg(s.activationCount).arg(s.referredCount), 13, QFont::DemiBold, c.onSurface, this), 1);
    // Rounded to the nearest whole percent, halves upwards: a progress of 0.375 is 37.5 and shows
    // as 38%.
    line->addWidget(partnerText(QString::number(std::lround(s.activationProgress() * 100)) + u"%"_s, 13, QFont::Bold, c.onSurface, this));
    column->addLayout(line);
    column->addWidget(new PartnerBar(s.activationProgress(), partnerGreen, 8, this));
    const qint64 pending = s.pendingCount();
    // Left out once everybody who used the code is activated: 5 of 5 gives no reminder, while 5
    // used and 4 activated does. The singular sentence is separate because its verb changes too.
    if (s.referredCount > s.activationCount)
      column->addWidget(partnerText(
          pending == 1 ? u"1 person has used your code but not finished both steps yet. A reminder is usually all it takes."_s
                       : u"%1 people have used your code but not finished both steps yet. A reminder is usually all it takes."_s.arg(pending),
          12, QFont::Normal, c.onSurfaceVariant, this));
  }
  // Below tier 2 the line counts activations against the unlock figure, such as "7 of 20 toward
  // Tier 2" for 7 activations and a threshold of 20. From tier 2 on the numbers are dropped, but
  // the bar below is still drawn.
  column->addWidget(partnerText(s.tier < 2 ? u"%1 of %2 toward Tier 2"_s.arg(s.activationCount).arg(s.tier2UnlockActivations)
                                           : u"Tier 2 unlocked"_s,
                                12, QFont::DemiBold, c.onSurface, this));
  column->addWidget(new PartnerBar(s.tierProgress(), c.primary, 6, this));

  auto *panel = new QFrame(this);
  panel->setObjectName(u"partnerWhatCounts"_s);
  panel->setStyleSheet(u"QFrame#partnerWhatCounts { background: %1; border-radius: 14px; }"_s.arg(c.surfaceVariant.name()));
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  panelColumn->setSpacing(10);
  panelColumn->addWidget(partnerText(u"What counts as an activation"_s, 14, QFont::Bold, c.onSurface, panel));
  // The bounty and both minimums in this panel come from the loaded summary, so the explanation
  // follows those figures instead of repeating fixed amounts. They are held in kobo and formatted
  // by PartnerSummary::money.
  panelColumn->addWidget(partnerText(u"Someone you brought must do BOTH of these. You then earn %1, once for that person."_s.arg(
                                         PartnerSummary::money(s.bountyKobo)),
                                     12, QFont::Normal, c.onSurface, panel));
  panelColumn->addWidget(partnerStep(1, u"Add at least %1"_s.arg(PartnerSummary::money(s.minFundingKobo)),
                                     u"From their bank or card. Money someone sends them inside Talvik does not count."_s, panel));
  panelColumn->addWidget(partnerStep(2, u"Then use at least %1"_s.arg(PartnerSummary::money(s.minSpendKobo)),
                                     u"A transfer, airtime, data, a bill, or a withdrawal. Anything on Talvik counts."_s, panel));
  auto *warn = new QHBoxLayout;
  auto *info = new QLabel(panel);
  kit::Icons::show(info, u"info"_s, c.error, 18);
  warn->addWidget(info, 0, Qt::AlignTop);
  warn->addWidget(partnerText(u"Your code must be entered BEFORE they add money. If they fund first, the code is refused and you earn "
                              u"nothing for them."_s,
                              12, QFont::Normal, c.error, panel),
                  1);
  panelColumn->addLayout(warn);
  column->addWidget(panel);

  auto *codeBox = new QHBoxLayout;
  auto *codeColumn = new QVBoxLayout;
  codeColumn->addWidget(partnerText(u"YOUR REFERRAL CODE"_s, 11, QFont::Bold, c.onSurfaceVariant, this));
  auto *code = partnerText(s.referralCode, 24, QFont::Bold, c.primary, this);
  code->setObjectName(u"partnerCode"_s);
  // Copies the label's font after partnerText has set size and weight; building a new QFont would
  // lose both.
  QFont spaced = code->font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  code->setFont(spaced);
  // Lets the code be marked and copied by hand, besides using the button.
  code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeColumn->addWidget(code);
  codeBox->addLayout(codeColumn, 1);
  auto *copy = new QPushButton(this);
  copy->setObjectName(u"partnerCopyCode"_s);
  copy->setToolTip(u"Copy code"_s);
  copy->setAccessibleName(u"Copy code"_s);
  copy->setIcon(kit::Icons::icon(u"content_copy"_s, c.primary));
  kit::setButtonVariant(copy, kit::ButtonVariant::Text);
  connect(copy, &QPushButton::clicked, this, &PartnerProfileCard::copyCode);
  codeBox->addWidget(copy);
  column->addLayout(codeBox);

  auto *buttons = new QHBoxLayout;
  auto *copyLinkButton = new QPushButton(u"Copy link"_s, this);
  copyLinkButton->setObjectName(u"partnerCopyLink"_s);
  copyLinkButton->setIcon(kit::Icons::icon(u"link"_s, c.primary));
  kit::setButtonVariant(copyLinkButton, kit::ButtonVariant::Outlined);
  connect(copyLinkButton, &QPushButton::clicked, this, &PartnerProfileCard::copyLink);
  auto *shareButton = new QPushButton(u"Share"_s, this);
  shareButton->setObjectName(u"partnerShare"_s);
  shareButton->setIcon(kit::Icons::icon(u"share"_s, c.primary));
  kit::setButtonVariant(shareButton, kit::ButtonVariant::Outlined);
  connect(shareButton, &QPushButton::clicked, this, &PartnerProfileCard::share);
  buttons->addWidget(copyLinkButton, 1);
  buttons->addWidget(shareButton, 1);
  column->addLayout(buttons);
  column->addWidget(partnerText(u"Share the code as well as the link \u2014 anyone signing up inside the Talvik app has to type it, because "
                                u"a link opens their browser instead."_s,
                                12, QFont::Normal, c.onSurfaceVariant, this));
  // Undoes the constructor's hide, and comes last so that the card appears complete.
  show();
}

// Gathers the text of labels at any depth, including those in the panel. Labels that hold just an
// icon have no text and are skipped, and button captions are not included. Before the summary
// arrives there are no labels, so the list is empty.
QStringList PartnerProfileCard::texts() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

void PartnerProfileCard::copied(const QString &text, const QString &message) {
  if (kit::ClipboardFacility *clipboard = AppCloud::platform().clipboard.get()) clipboard->setText(text);
  // There may be no snack bar host for this widget, in which case no message is shown.
  if (kit::SnackBars *bars = kit::SnackBars::of(this)) bars->show(kit::SnackBarData{.text = message});
}

void PartnerProfileCard::copyCode() {
  if (shown) copied(shown->referralCode, u"Code copied"_s);
}

void PartnerProfileCard::copyLink() {
  if (shown) copied(shown->referralLink, u"Link copied"_s);
}

void PartnerProfileCard::share() {
  // Two quiet exits: no summary loaded yet, or a platform without a share facility.
  if (!shown) return;
  kit::ShareFacility *sheet = AppCloud::platform().share.get();
  if (!sheet) return;
  // share runs as a button's slot, and exceptions must not escape into Qt's event loop, so a
  // failure is caught here and shown to the user.
  try {
    kit::ShareRequest request;
    request.text = invitation(*shown);
    sheet->share(request);
  } catch (...) {
    ErrorHandler::show(this, std::current_exception());
  }
}
