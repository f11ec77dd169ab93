/*
 * Shows what a business earned and spent over a rolling week or month, and offers that report as
 * speech, a PDF or a chat message. A ledger subscription feeds showEntries, which keeps the
 * figures and builds the lasting page on the first delivery; render then builds the report for the
 * chosen period and replaces the cards below. The actions start from `current`, the report last
 * rendered, while refreshActions turns the busy and speaking flags into button states. The alerts
 * card runs on a subscription of its own.
 */
#include "app/business/health/kesu_reports_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

#include "app/business/counter/shelf_report_card.h"
#include "app/business/health/business_report_client.h"
#include "app/business/health/health_painters.h"
#include "app/business/health/report_voice.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/app_loading_states.h"
#include "app/common/business_card.h"
#include "app/common/page_header.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor reportRed(0xFFDC2626), reportGreen(0xFF1F9D55), reportBrand(0xFF075E54);

void reportTint(QLabel *label, const QColor &colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// Hands back the card and, through column, the layout of the widget inside it. Callers take
// column->parentWidget() as the parent for what they add, so the layout must stay installed
// directly on that inner widget.
QWidget *reportCard(QWidget *parent, const QString &name, QVBoxLayout *&column) {
  auto *inner = new QWidget;
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto *card = new BusinessCard(inner, 20, false, parent);
  card->setObjectName(name);
  return card;
}

// The periods are rolling windows, not calendar ones: "this month" is the workspace's month to date.
QString reportHeading(ReportPeriod p) { return p == ReportPeriod::week ? u"Last 7 days"_s : u"Last 30 days"_s; }

QColor reportChipColor(const BusinessScore &s) { return healthGradeColor(s.grade()); }

// One spending row: label and amount over a thin bar filled to its share of the money out.
class ReportSpendBar : public QWidget {
 public:
  ReportSpendBar(const QString &label, qint64 kobo, double fraction, QColor colour, QWidget *parent)
      : QWidget(parent), share(std::clamp(fraction, 0.0, 1.0)), fill(colour) {
    setObjectName(u"reportSpend:"_s + label);
    auto *col = new QVBoxLayout(this);
    // The bottom margin of 10 keeps the texts clear of the bar, which paintEvent draws from 7 to 2
    // pixels above the lower edge.
    col->setContentsMargins(0, 0, 0, 10);
    auto *line = new QHBoxLayout;
    line->addWidget(businessText(label, 14, false, this), 1);
    line->addWidget(businessText(u"₦"_s + BusinessReportService::money(kobo), 14, true, this, u"reportSpendAmount"_s));
    col->addLayout(line);
  }
  double fraction() const { return share; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = kit::ThemeHost::instance()->theme().colors.outline;
    track.setAlphaF(0.4f);
    const QRectF bar(0, height() - 7, width(), 5);
    p.setBrush(track);
    p.drawRoundedRect(bar, 2.5, 2.5);
    if (share <= 0) return;
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(bar.x(), bar.y(), bar.width() * share, bar.height()), 2.5, 2.5);
  }

 private:
  double share;
  QColor fill;
};

// A tappable alert row: unread ones are bold with a dot and are marked read when tapped.
class ReportAlertRow : public QWidget {
 public:
  // Weight, dot and hand cursor are set once, for the state the alert has now, and do not change
  // later; showAlerts makes new rows when the alerts change.
  ReportAlertRow(const BusinessAlert &alert, QWidget *parent) : QWidget(parent), alert(alert) {
    setObjectName(u"reportAlert:"_s + alert.id);
    const QColor colour = alert.severity == AlertSeverity::critical ? QColor(0xFFDC2626)
                          : alert.severity == AlertSeverity::good   ? QColor(0xFF1F9D55)
                                                                    : QColor(0xFFF59E0B);
    const QString icon = alert.severity == AlertSeverity::critical ? u"error"_s
                         : alert.severity == AlertSeverity::good   ? u"emoji_events"_s
                                                                   : u"warning"_s;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto *mark = new QLabel(this);
    mark->setPixmap(kit::Icons::pixmap(icon, colour, 22));
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    QLabel *title = businessText(alert.title, 14, !alert.read, this, u"reportAlertTitle"_s);
    if (!alert.read) {
      QFont f = title->font();
      f.setWeight(QFont::Black);
      title->setFont(f);
    }
    texts->addWidget(title);
    QLabel *body = businessText(alert.body, 13, false, this, u"reportAlertBody"_s);
    body->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    if (!alert.read) {
      auto *dot = new QLabel(this);
      dot->setObjectName(u"reportAlertDot"_s);
      dot->setFixedSize(8, 8);
      dot->setStyleSheet(u"background:%1;border-radius:4px;"_s.arg(colour.name()));
      row->addWidget(dot, 0, Qt::AlignVCenter);
      setCursor(Qt::PointingHandCursor);
    }
  }

 protected:
  // Acts on release, and only if the pointer is still over the row, so a press can be taken back
  // by dragging away. Rows already read do nothing.
  void mouseReleaseEvent(QMouseEvent *event) override {
    QWidget::mouseReleaseEvent(event);
    if (alert.read || !rect().contains(event->position().toPoint())) return;
    const QString id = alert.id;
    // The id goes in as a parameter, not a capture: a coroutine keeps copies of its parameters,
    // but captures belong to the lambda object, which is gone once this statement ends, while the
    // marking may still be under way. The row may be replaced meanwhile and is not touched.
    kit::detach(
        [](QString alertId) -> kit::Task<void> {
          auto marking = BusinessAlertService().markRead(alertId);
          co_await marking;
        }(id),
        "KesuReportsScreen.markRead");
  }

 private:
  BusinessAlert alert;
};

}  // namespace

// ---- Alerts card ----

ReportAlertsCard::ReportAlertsCard(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"reportAlertsCard"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout *column = nullptr;
  QWidget *card = reportCard(this, u"reportAlertsBox"_s, column);
  column->addWidget(businessText(u"What Kesu noticed"_s, 16, true, column->parentWidget()));
  rows = new QVBoxLayout;
  column->addLayout(rows);
  outer->addWidget(card);
  // Stays hidden until showAlerts gets a list with something in it. Trouble with the subscription
  // is only logged: a later error clears the rows and hides the card, and one thrown here leaves
  // it hidden.
  hide();
  try {
    live = BusinessAlertService().watch(businessId).listen(
        this, [this](const QList<BusinessAlert> &alerts) { showAlerts(alerts); },
        [this](std::exception_ptr e) {
          qDebug().noquote() << u"Business alerts failed: "_s + ErrorHandler::errorText(e);
          showAlerts({});
        },
        {});
  } catch (...) {
    qDebug().noquote() << u"Business alerts failed: "_s + ErrorHandler::errorText(std::current_exception());
  }
}

void ReportAlertsCard::showAlerts(const QList<BusinessAlert> &alerts) {
  shown = alerts;
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // takeAt removes only the layout's item, so the widget would stay visible in its old place
      // until the event loop deletes it. deleteLater also keeps a row alive if its own mouse
      // handler is still running.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const BusinessAlert &a : alerts) rows->addWidget(new ReportAlertRow(a, rows->parentWidget()));
  setVisible(!alerts.isEmpty());
}

// ---- Screen ----

KesuReportsScreen::KesuReportsScreen(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"KesuReportsScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *header = new PageHeader(u"Kesu reports"_s, this);
  header->setObjectName(u"reportsTitle"_s);
  layout->addWidget(header);
  body = new QStackedWidget(this);
  layout->addWidget(body, 1);
  showState(new AppLoadingState(QString(), body));
  try {
    // The watch is given 32 days, two more than the longest period shown, "Last 30 days".
    ledger = BusinessLedgerService()
                 .watch(businessId, 5000, std::chrono::seconds(32 * 86400))
                 .listen(
                     this, [this](const QList<BusinessLedgerEntry> &entries) { showEntries(entries); },
                     [this](std::exception_ptr) {
                       // showState is about to drop the page, so the pointer is cleared and the
                       // next entries build a new one.
                       page = nullptr;
                       QLabel *l = businessText(u"Could not load your records. Check your connection and try again."_s, 14,
                                              false, body, u"reportsLoadError"_s);
                       l->setAlignment(Qt::AlignCenter);
                       showState(l);
                     },
                     {});
  } catch (...) {
    showState(businessText(u"Could not load your records. Check your connection and try again."_s, 14, false, body,
                         u"reportsLoadError"_s));
  }
}

KesuReportsScreen::~KesuReportsScreen() {
  // Leaving the screen ends a reading under way; voice is made only by speak(), so it may be null.
  if (voice) voice->stop();
}

// Keeps one widget in the stack at a time: the loading state, a message or the scrolling page.
// removeWidget does not delete, so each old widget is deleted here, once control is back in the
// event loop.
void KesuReportsScreen::showState(QWidget *state) {
  while (body->count() > 0) {
    QWidget *old = body->widget(0);
    body->removeWidget(old);
    old->deleteLater();
  }
  body->addWidget(state);
  body->setCurrentWidget(state);
}

// Runs for each delivery of the ledger. Once the page stands, new entries only replace the figures
// and render again, so the chosen period and the alerts stay as they are.
void KesuReportsScreen::showEntries(const QList<BusinessLedgerEntry> &entries) {
  figures = ledgerFigures(entries);
  if (!page) {
    // The parts that keep their own state (the switch, the alerts, the shelf card) are made once.
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);
    switcher = new kit::SegmentedButton({reportHeading(ReportPeriod::week), reportHeading(ReportPeriod::month)}, page);
    switcher->setObjectName(u"reportsPeriod"_s);
    switcher->setSelected(0);
    connect(switcher, &kit::SegmentedButton::selectionChanged, this, [this] {
      // Index 1 is the month and anything else the week, which must match the order of the two
      // labels above.
      shownPeriod = switcher->selected() == 1 ? ReportPeriod::month : ReportPeriod::week;
      render();
    });
    column->addWidget(switcher);
    column->addWidget(new ReportAlertsCard(businessId, page));
    column->addWidget(new ShelfReportCard(businessId, page));
    reportColumn = new QVBoxLayout;
    reportColumn->setSpacing(16);
    column->addLayout(reportColumn);
    column->addStretch();
    scroll->setWidget(page);
    showState(scroll);
  }
  render();
}

// Runs on new entries and on a change of period. The part is built again as a whole, so its cards
// must hold no state worth keeping; busy and speaking live in the screen for that reason.
void KesuReportsScreen::render() {
  if (!figures || !reportColumn) return;
  current = BusinessReportService::build(*figures, shownPeriod);
  if (reportPart) {
    // Hidden at once because deleteLater waits for the event loop, and until then the old and new
    // cards would both show.
    reportPart->hide();
    reportPart->deleteLater();
  }
  reportPart = new QWidget(page);
  auto *col = new QVBoxLayout(reportPart);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  col->addWidget(summaryCard(*current, reportPart));
  if (!current->byPurpose.isEmpty() || current->unclassifiedKobo > 0) col->addWidget(spendingCard(*current, reportPart));
  col->addWidget(actionsCard(*current, reportPart));
  reportColumn->addWidget(reportPart);
  // The read button has no text yet and the new buttons start enabled. This call also disables
  // them again if a PDF or a message is under way during the rebuild.
  refreshActions();
}

QWidget *KesuReportsScreen::summaryCard(const BusinessReport &r, QWidget *parent) {
  QVBoxLayout *column = nullptr;
  QWidget *card = reportCard(parent, u"reportSummary"_s, column);
  QWidget *inner = column->parentWidget();
  auto *head = new QHBoxLayout;
  head->addWidget(businessText(reportHeading(r.period), 16, true, inner, u"reportHeading"_s), 1);
  // An empty period gets only the heading and one sentence: no chip, no result and no rows of
  // zeros.
  if (r.entryCount < 1) {
    column->addLayout(head);
    column->addWidget(businessText(u"Nothing recorded yet for this period. Every sale you record makes the next report worth "
                                 u"reading."_s,
                                 14, false, inner, u"reportEmpty"_s));
    return card;
  }
  const QString chipText = r.score.score ? businessGradeCode(r.score.grade()) + u" - "_s + r.score.band() : u"Not rated yet"_s;
  QLabel *chip = businessText(chipText, 12, true, inner, u"reportChip"_s);
  chip->setWordWrap(false);
  QColor back = reportChipColor(r.score);
  // The chip's background is the grade colour at 15 percent. HexArgb writes alpha first, as Qt
  // style sheets read it: #f5b301 becomes #26f5b301.
  back.setAlphaF(0.15f);
  chip->setStyleSheet(u"color:%1;background:%2;border-radius:10px;padding:3px 10px;"_s.arg(
      healthTextColor(reportChipColor(r.score)).name(), back.name(QColor::HexArgb)));
  head->addWidget(chip);
  column->addLayout(head);
  // Money in of 500000 kobo against 620000 out gives -120000, shown as the amount for 120000 in
  // red with "loss" beneath. Only the word and the colour carry the sign, and a difference of zero
  // counts as profit.
  const qint64 diff = r.moneyInKobo - r.moneyOutKobo;
  const bool loss = diff < 0;
  QLabel *result = businessText(u"₦"_s + BusinessReportService::money(loss ? -diff : diff), 28, true, inner, u"reportResult"_s);
  reportTint(result, loss ? reportRed : reportGreen);
  column->addWidget(result);
  QLabel *word = businessText(loss ? u"loss"_s : u"profit"_s, 13, false, inner, u"reportResultWord"_s);
  reportTint(word, healthTextColor(loss ? reportRed : reportGreen));
  column->addWidget(word);
  auto *line = new QFrame(inner);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  const auto addLine = [&](const QString &label, const QString &value, const QString &name) {
    auto *row = new QHBoxLayout;
    QLabel *l = businessText(label, 14, false, inner);
    l->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(l, 1);
    QLabel *v = businessText(value, 14, false, inner, name);
    v->setWordWrap(false);
    QFont f = v->font();
    v->setFont(f);
    row->addWidget(v);
    column->addLayout(row);
  };
  addLine(u"Money in"_s, u"₦"_s + BusinessReportService::money(r.moneyInKobo), u"reportMoneyIn"_s);
  addLine(u"Money out"_s, u"₦"_s + BusinessReportService::money(r.moneyOutKobo), u"reportMoneyOut"_s);
  if (const auto m = r.marginTenthPercent()) addLine(u"Profit margin"_s, BusinessReportService::margin(*m) + u'%', u"reportMargin"_s);
  if (r.bestDay)
    addLine(u"Best day"_s,
            QString::number(r.bestDay->day()) + u'/' + QString::number(r.bestDay->month()) + u" - ₦"_s +
                BusinessReportService::money(r.bestDayKobo),
            u"reportBestDay"_s);
  return card;
}

QWidget *KesuReportsScreen::spendingCard(const BusinessReport &r, QWidget *parent) {
  QVBoxLayout *column = nullptr;
  QWidget *card = reportCard(parent, u"reportSpending"_s, column);
  QWidget *inner = column->parentWidget();
  column->addWidget(businessText(u"Where the money went"_s, 16, true, inner));
  // Bars are shares of all money out, not of the largest row, so a purpose with 30000 of 120000
  // kobo fills a quarter. Unclassified spending is measured against the same total, and a total of
  // zero gives 0 instead of a division by it.
  const auto share = [&](qint64 kobo) { return r.moneyOutKobo > 0 ? double(kobo) / double(r.moneyOutKobo) : 0.0; };
  for (const auto &[purpose, kobo] : r.byPurpose)
    column->addWidget(new ReportSpendBar(outflowPurposeLabel(purpose), kobo, share(kobo),
                                         purpose == OutflowPurpose::emergency ? reportRed : reportBrand, inner));
  if (r.unclassifiedKobo > 0) {
    column->addWidget(new ReportSpendBar(u"Not yet classified"_s, r.unclassifiedKobo, share(r.unclassifiedKobo),
                                         kit::ThemeHost::instance()->theme().colors.outline, inner));
    QLabel *note = businessText(u"Choosing what your spending was for makes your rating more accurate."_s, 12, false, inner,
                              u"reportUnclassifiedNote"_s);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);
  }
  return card;
}

// Makes new buttons on each render and stores them in the fields, so refreshActions reaches the
// ones on screen. The report passed in is not needed: the actions read `current` when they are
// pressed.
QWidget *KesuReportsScreen::actionsCard(const BusinessReport &, QWidget *parent) {
  QVBoxLayout *column = nullptr;
  QWidget *card = reportCard(parent, u"reportActions"_s, column);
  QWidget *inner = column->parentWidget();
  auto *head = new QHBoxLayout;
  head->addWidget(businessText(u"Share this report"_s, 16, true, inner), 1);
  auto *badge = new QLabel(inner);
  badge->setFixedSize(24, 24);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(kit::Icons::pixmap(u"auto_awesome"_s, Qt::white, 14));
  badge->setStyleSheet(u"background:#075E54;border-radius:12px;"_s);
  head->addWidget(badge);
  column->addLayout(head);
  readButton = new QPushButton(inner);
  readButton->setObjectName(u"reportRead"_s);
  kit::setButtonVariant(readButton, kit::ButtonVariant::Filled);
  connect(readButton, &QPushButton::clicked, this, [this] { speak(); });
  column->addWidget(readButton);
  auto *pair = new QHBoxLayout;
  pdfButton = new QPushButton(kit::Icons::icon(u"description"_s, reportBrand, 18), u"PDF"_s, inner);
  pdfButton->setObjectName(u"reportPdf"_s);
  connect(pdfButton, &QPushButton::clicked, this, [this] { kit::detach(exportPdf(), "KesuReportsScreen.exportPdf"); });
  sendButton = new QPushButton(kit::Icons::icon(u"send"_s, reportBrand, 18), u"Send to chat"_s, inner);
  sendButton->setObjectName(u"reportSend"_s);
  connect(sendButton, &QPushButton::clicked, this, [this] { kit::detach(sendToChat(), "KesuReportsScreen.sendToChat"); });
  pair->addWidget(pdfButton, 1);
  pair->addWidget(sendButton, 1);
  column->addLayout(pair);
  busyLine = new QProgressBar(inner);
  busyLine->setObjectName(u"reportBusy"_s);
  // Equal limits of 0 turn the bar into a busy indicator, as there is no progress to measure.
  busyLine->setRange(0, 0);
  busyLine->setTextVisible(false);
  busyLine->setFixedHeight(3);
  column->addWidget(busyLine);
  return card;
}

// Turns busy, speaking and `current` into what the buttons show, so it has to follow each change
// of them. A report without entries cannot be exported or sent, but reading it aloud stays
// available.
void KesuReportsScreen::refreshActions() {
  if (!readButton) return;
  const bool empty = !current || current->entryCount < 1;
  readButton->setText(speaking ? u"Stop"_s : u"Read it to me"_s);
  readButton->setIcon(kit::Icons::icon(speaking ? u"stop"_s : u"volume_up"_s, Qt::white, 18));
  readButton->setEnabled(!busy);
  pdfButton->setEnabled(!busy && !empty);
  sendButton->setEnabled(!busy && !empty);
  busyLine->setVisible(busy);
}

kit::Task<void> KesuReportsScreen::exportPdf() {
  if (busy || !current) co_return;
  // Goes false when the screen is destroyed during the wait; after a co_await no member may be
  // touched without asking it first.
  kit::Alive alive(this);
  // Taken before the wait: a press on the switch meanwhile renders another report, while the
  // file's name must match the period asked for.
  const ReportPeriod asked = current->period;
  busy = true;
  refreshActions();
  try {
    auto fetching = BusinessReportClient().fetch(businessId, asked);
    const ServerReport built = co_await fetching;
    // Needs only locals, so the file is handed over even if the screen has closed meanwhile. Its
    // name is made from the period, not taken from the reply.
    shareGeneratedFileBytes(built.pdf, u"talvik-"_s + (asked == ReportPeriod::week ? u"weekly"_s : u"monthly"_s) +
                                           u"-report.pdf"_s);
  } catch (...) {
    if (alive) {
      ShowOptions options;
      options.message = u"Could not build the PDF. Please try again."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  if (alive) {
    busy = false;
    refreshActions();
  }
}

kit::Task<void> KesuReportsScreen::sendToChat() {
  if (busy || !current) co_return;
  kit::Alive alive(this);
  auto picking = ChatPickerSheet::pick(this, u"Send report to"_s);
  const std::optional<PickedChat> chat = co_await picking;
  // No chat means nothing was picked. `current` is looked at again because entries may have come
  // in while the sheet was open, and the latest report is the one sent. busy is not set yet, so
  // cancelling leaves the buttons as they were.
  if (!chat || !alive || !current) co_return;
  busy = true;
  refreshActions();
  try {
    auto sending = ChatService().sendMessage(chat->chatId, BusinessReportService::toSpeech(*current));
    co_await sending;
    if (alive) ErrorHandler::success(this, u"Report sent to "_s + chat->title);
  } catch (...) {
    if (alive) {
      ShowOptions options;
      options.message = u"Could not send the report to that chat."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  if (alive) {
    busy = false;
    refreshActions();
  }
}

// Works as a switch: a second press during a reading stops it. The text is fixed at the start, so
// a new render does not change what is being read.
void KesuReportsScreen::speak() {
  if (!current) return;
  if (speaking) {
    if (voice) voice->stop();
    speaking = false;
    refreshActions();
    return;
  }
  try {
    // Made on first use and kept; if making it throws, voice stays null and the next press tries
    // again.
    if (!voice) voice = new ReportVoice(this);
    QPointer<KesuReportsScreen> self(this);
    // Set before voice->speak(), because a finish callback that came at once would otherwise be
    // overwritten and leave the button on "Stop".
    speaking = true;
    refreshActions();
    voice->speak(BusinessReportService::toSpeech(*current), [self] {
      // The callback may come after the screen is gone; the QPointer is null then.
      if (!self) return;
      self->speaking = false;
      self->refreshActions();
    });
  } catch (...) {
    qDebug().noquote() << u"Voice summary unavailable: "_s + ErrorHandler::errorText(std::current_exception());
    // Takes back the flag set above, or the button would go on offering "Stop" with nothing being
    // read.
    speaking = false;
    refreshActions();
    ShowOptions options;
    options.message = u"Your device cannot read this out. You can still download or send the report."_s;
    ErrorHandler::show(this, std::current_exception(), options);
  }
}

namespace {
// Static initialization runs add, which receives the function that makes this screen for a
// business's page; the bool exists only to give that call a place to run.
[[maybe_unused]] const bool businessReportsDestination = Destinations::add<destination::BusinessBooksPage>(
    destination::businessReports, [](const destination::BusinessBooksPage &p) { return new KesuReportsScreen(p.businessId); });
}  // namespace
