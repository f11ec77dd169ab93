#include "app/assistant/talvik_ai_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/assistant/ai_bubble.h"
#include "app/assistant/buy_tokens_sheet.h"
#include "app/assistant/kesu_avatar.h"
#include "app/assistant/kesu_composer.h"
#include "app/assistant/kesu_prompt_text.h"
#include "app/assistant/kesu_usage_bar.h"
#include "app/common/platform_url.h"
#include "app/common/text/text_field_controller.h"
#include "app/shell/navigation/destinations.h"
#include "app/theme/box_decoration.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace talvik_ai_screen_parts {

constexpr int contentWidth = 960;
// Bubbles built when a conversation opens; older ones are built as the list scrolls up to them.
constexpr int firstBatch = 40;
constexpr int earlierBatch = 20;

QColor faded(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

// Its child centred and at most 960 pixels wide.
QWidget *centred(QWidget *child) {
  auto *holder = new QWidget;
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  child->setMaximumWidth(contentWidth);
  row->addWidget(child, 100);
  row->addStretch(1);
  return holder;
}

class KesuAppBar : public QWidget {
 public:
  KesuAppBar() { setFixedHeight(104); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0xFF1B0033));
    g.setColorAt(1, QColor(0xFF0B0510));
    p.fillRect(rect(), g);
  }
};

class ChatColumn : public QWidget {
 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QColor floor = kit::theme().colors.surface;
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, faded(QColor(0xFFC084FC), 0.14));
    g.setColorAt(0.16, floor);
    g.setColorAt(1, floor);
    p.fillRect(rect(), floor);
    p.fillRect(rect(), g);
  }
};

QToolButton *barAction(const QString &icon, const QString &tooltip) {
  auto *b = new QToolButton;
  b->setIcon(kit::Icons::icon(icon, Qt::white, 22));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(40, 40);
  return b;
}

QPushButton *barPill(const QString &icon, const QString &label) {
  auto *b = new QPushButton(label);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 16));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton { color: white; background: rgba(255, 255, 255, 36); border: 1px solid rgba(255, 255, 255, 60);"
                   " border-radius: 15px; padding: 5px 14px; font-weight: 600; }"_s);
  return b;
}

// The greeting that stands in an empty conversation.
QWidget *greetingPanel() {
  auto *panel = new QWidget;
  panel->setObjectName(u"kesuWelcome"_s);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 32, 16, 16);
  column->setSpacing(12);
  column->addWidget(new KesuAvatar(64, true), 0, Qt::AlignHCenter);
  auto *text = new QLabel(kesu_prompt::greeting);
  text->setObjectName(u"kesuGreeting"_s);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter);
  text->setFont(kit::theme().text.bodyLarge.font(kit::theme().text.fontFamily));
  column->addWidget(text);
  return panel;
}

}  // namespace talvik_ai_screen_parts

namespace screen_parts = talvik_ai_screen_parts;

TalvikAiScreen::TalvikAiScreen(bool openTokenPurchase, QWidget *parent)
    : QWidget(parent),
      ScreenContextAware(this),
      openTokenPurchase(openTokenPurchase),
      keeper(std::make_unique<InMemoryKesuConversations>()),
      openMessages{AiMessage::welcome()},
      openId(newConversationId()),
      stillWorking(new kit::Timer(this)) {
  setObjectName(u"TalvikAiScreen"_s);
  connect(stillWorking, &kit::Timer::timeout, this, [this] {
    if (isSending) setThinking(u"Kesu is still working on this"_s);
  });
  buildLayout();
  refresh();
}

TalvikAiScreen::~TalvikAiScreen() { stillWorking->stop(); }

QString TalvikAiScreen::newConversationId() {
  // The clock counts milliseconds; a counter fills the microseconds so that two ids of one instant differ.
  static int within = 0;
  within = (within + 1) % 1000;
  return u"ai_"_s + QString::number(kit::Clock::nowMs() * 1000 + within);
}

void TalvikAiScreen::buildLayout() {
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(buildAppBar());

  auto *chat = new screen_parts::ChatColumn;
  auto *chatLayout = new QVBoxLayout(chat);
  chatLayout->setContentsMargins(0, 0, 0, 0);
  chatLayout->setSpacing(0);
  scroller = new QScrollArea;
  scroller->setObjectName(u"kesuChatList"_s);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->viewport()->setAutoFillBackground(false);
  auto *content = new QWidget;
  content->setAutoFillBackground(false);
  auto *contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(16, 12, 16, 12);
  auto *inner = new QWidget;
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  welcomeView = screen_parts::greetingPanel();
  column->addWidget(welcomeView);
  usageSlot = new QVBoxLayout;
  column->addLayout(usageSlot);
  messageColumn = new QVBoxLayout;
  messageColumn->setSpacing(0);
  column->addLayout(messageColumn);
  thinkingView = new KesuThinkingBubble(u"Kesu is thinking"_s);
  thinkingView->hide();
  column->addWidget(thinkingView, 0, Qt::AlignLeft);
  contentColumn->addWidget(screen_parts::centred(inner));
  contentColumn->addStretch(1);
  scroller->setWidget(content);
  connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value == 0 && firstBuilt > 0 && !pinnedToEnd) buildEarlier();
  });
  connect(scroller->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (pinnedToEnd) scroller->verticalScrollBar()->setValue(max);
  });
  connect(scroller->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { pinnedToEnd = false; });
  chatLayout->addWidget(scroller, 1);

  TalvikComposer::Actions actions;
  actions.attach = [this] { kit::detach(pickAttachment(), u"TalvikAiScreen.pickAttachment"_s); };
  actions.removeAttachment = [this](const PickedDocument &f) { removeAttachment(f); };
  actions.clearAttachments = [this] { clearAttachments(); };
  actions.send = [this] { kit::detach(send(), u"TalvikAiScreen.send"_s); };
  actions.toggleResearch = [this] { toggleResearch(); };
  inputCard = new TalvikComposer(actions);
  auto *foot = new QWidget;
  auto *footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(12, 0, 12, 10);
  footColumn->addWidget(screen_parts::centred(inputCard));
  chatLayout->addWidget(foot);
  root->addWidget(chat, 1);
}

QWidget *TalvikAiScreen::buildAppBar() {
  auto *bar = new screen_parts::KesuAppBar;
  bar->setObjectName(u"kesuAppBar"_s);
  auto *column = new QVBoxLayout(bar);
  column->setContentsMargins(4, 0, 8, 0);
  column->setSpacing(0);
  auto *top = new QHBoxLayout;
  top->setSpacing(6);
  auto *back = screen_parts::barAction(u"arrow_back"_s, u"Back"_s);
  connect(back, &QToolButton::clicked, this, [this] {
    if (kit::Navigator *nav = kit::Navigator::of(this); nav && nav->canPop()) kit::detach(nav->maybePop(), u"TalvikAiScreen.back"_s);
  });
  top->addWidget(back);
  top->addWidget(new KesuAvatar(36, true));
  auto *name = new QLabel(u"Kesu"_s);
  name->setObjectName(u"kesuLockupName"_s);
  QFont nameFont = kit::theme().text.titleLarge.font(kit::theme().text.fontFamily);
  nameFont.setPixelSize(22);
  name->setFont(nameFont);
  name->setStyleSheet(u"color: white;"_s);
  top->addWidget(name);
  top->addStretch(1);
  auto *newChat = screen_parts::barAction(u"add_comment"_s, u"New chat"_s);
  newChat->setObjectName(u"kesuNewChat"_s);
  connect(newChat, &QToolButton::clicked, this, [this] { startNewChat(); });
  top->addWidget(newChat);
  column->addLayout(top, 56);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 0, 0, 8);
  bottom->setSpacing(8);
  auto *workspace = screen_parts::barPill(u"work"_s, u"Business Workspace"_s);
  connect(workspace, &QPushButton::clicked, this, [this] { kit::detach(openBusinessWorkspace(), u"TalvikAiScreen.openBusinessWorkspace"_s); });
  bottom->addWidget(workspace);
  bottom->addStretch(1);
  column->addLayout(bottom, 48);
  return bar;
}

void TalvikAiScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!started) {
    started = true;
    startUp();
  }
}

void TalvikAiScreen::startUp() {
  // Where the user came from: the assistant's own context never counts.
  if (ScreenContextService *contexts = ScreenContextService::of(this)) {
    cameFrom = contexts->current().id == ScreenContext::kesu().id ? contexts->previous() : contexts->current();
    contexts->dismissNudge();
  }
  // The conversations are in place before a pending reading job is followed again.
  kit::detach(resumeReadingJob(), u"TalvikAiScreen.resumeReadingJob"_s);
  kit::detach([](QPointer<TalvikAiScreen> self) -> kit::Task<void> {
    auto loading = self->loadUsage();
    co_await loading;
    if (self && self->openTokenPurchase) {
      auto opening = self->showBuyTokensDialog();
      co_await opening;
    }
  }(this), u"TalvikAiScreen.loadUsage"_s);
}

kit::Task<void> TalvikAiScreen::loadUsage() {
  kit::Alive alive(this);
  auto fetching = ai.fetchUsage();
  const std::optional<KesuUsage> fetched = co_await fetching;
  if (!alive || !fetched) co_return;
  allowance = fetched;
  refresh();
}

kit::Task<void> TalvikAiScreen::showBuyTokensDialog() {
  // Opened for a purchase before any allowance came back, the sheet offers the usual bounds; the server
  // prices and bounds the purchase whatever the sheet shows.
  if (!allowance && !openTokenPurchase) co_return;
  kit::Alive alive(this);
  auto buying = showBuyTokensSheet(this, allowance.value_or(KesuUsage{}));
  const std::optional<qint64> bought = co_await buying;
  if (!alive || !bought) co_return;
  auto reloading = loadUsage();
  co_await reloading;
}

kit::Task<void> TalvikAiScreen::openBusinessWorkspace() {
  kit::Alive alive(this);
  auto pushing = Destinations::push(this, u"TalvikAiScreen.openBusinessWorkspace"_s, destination::kesuBusiness,
                                    destination::KesuBusinessPage{});
  const kit::Value result = co_await pushing;
  if (!alive || !result.isString()) co_return;
  useSuggestion(result.toString());
}

void TalvikAiScreen::useSuggestion(const QString &text) {
  inputCard->prompt()->setText(text);
  inputCard->promptField()->setFocus();
}

void TalvikAiScreen::toggleResearch() {
  research = !research;
  refresh();
}

void TalvikAiScreen::startNewChat() {
  if (openMessages.size() <= 1 && !isSending) return;
  openId = newConversationId();
  openMessages = {AiMessage::welcome()};
  inputCard->prompt()->setText({});
  attached.clear();
  rebuildMessages();
  refresh();
}

void TalvikAiScreen::addMessage(const AiMessage &message) {
  openMessages << message.withCreatedAt(kit::Clock::now());
  QList<AiMessage> saved;
  for (const AiMessage &m : openMessages)
    if (!m.isWelcome()) saved << m;
  keeper->keep(openId, saved);
  appendMessageViews();
}

void TalvikAiScreen::deliver(const QString &id, const AiMessage &message) {
  if (id == openId) {
    addMessage(message);
    return;
  }
  if (std::optional<QList<AiMessage>> kept = keeper->messagesOf(id)) {
    *kept << message.withCreatedAt(kit::Clock::now());
    keeper->keep(id, *kept);
    return;
  }
  addMessage(message);
}

QList<AiBubble *> TalvikAiScreen::bubbles() const {
  QList<AiBubble *> out;
  for (QWidget *w : messageViews)
    if (auto *b = w->findChild<AiBubble *>()) out << b;
  return out;
}

QWidget *TalvikAiScreen::viewFor(const AiMessage &message) {
  auto *row = new QWidget;
  auto *line = new QHBoxLayout(row);
  if (message.isWelcome()) {
    line->setContentsMargins(0, 0, 0, 0);
    row->setFixedHeight(0);
    return row;
  }
  std::function<void()> navigate;
  if (!message.mapUrl.isEmpty()) {
    const QString link = message.mapUrl;
    navigate = [link] { (void)openPlatformUrl(link); };
  }
  auto *bubble = new AiBubble(message, navigate);
  if (message.fromUser) {
    line->setContentsMargins(96, 0, 0, 16);
    line->addStretch(1);
    line->addWidget(bubble);
  } else {
    line->setContentsMargins(0, 0, 0, 24);
    line->addWidget(bubble, 1);
    line->addStretch(0);
  }
  return row;
}

void TalvikAiScreen::rebuildMessages() {
  for (QWidget *w : messageViews) delete w;
  messageViews.clear();
  firstBuilt = qMax(0, int(openMessages.size()) - screen_parts::firstBatch);
  for (int i = firstBuilt; i < openMessages.size(); ++i) {
    QWidget *v = viewFor(openMessages[i]);
    messageColumn->addWidget(v);
    messageViews << v;
  }
  scrollToBottom();
}

void TalvikAiScreen::appendMessageViews() {
  for (int i = firstBuilt + int(messageViews.size()); i < openMessages.size(); ++i) {
    QWidget *v = viewFor(openMessages[i]);
    messageColumn->addWidget(v);
    messageViews << v;
  }
}

void TalvikAiScreen::buildEarlier() {
  const int from = qMax(0, firstBuilt - screen_parts::earlierBatch);
  QScrollBar *bar = scroller->verticalScrollBar();
  const int before = bar->maximum();
  for (int i = firstBuilt - 1; i >= from; --i) {
    QWidget *v = viewFor(openMessages[i]);
    messageColumn->insertWidget(0, v);
    messageViews.prepend(v);
  }
  firstBuilt = from;
  // Keep the message the user was reading where it was.
  scroller->widget()->adjustSize();
  bar->setValue(bar->maximum() - before);
}

void TalvikAiScreen::scrollToBottom() {
  // The list grows once the new bubbles are laid out: the end is followed until the user scrolls.
  pinnedToEnd = true;
  QScrollBar *bar = scroller->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TalvikAiScreen::setThinking(std::optional<QString> status) {
  thinking = std::move(status);
  thinkingView->setLabel(thinking.value_or(u"Kesu is thinking"_s));
  emit thinkingChanged(thinking.value_or(QString()));
}

void TalvikAiScreen::setSending(bool on, std::optional<QString> status) {
  isSending = on;
  setThinking(std::move(status));
  refresh();
}

void TalvikAiScreen::refresh() {
  welcomeView->setVisible(openMessages.size() <= 1);
  if (allowance && (!usageView || shownAllowance != allowance)) {
    shownAllowance = allowance;
    delete usageView;
    usageView = new KesuUsageBar(*allowance, [this] { kit::detach(showBuyTokensDialog(), u"TalvikAiScreen.showBuyTokensDialog"_s); });
    usageSlot->addWidget(usageView);
  }
  thinkingView->setVisible(isSending);
  inputCard->show(isSending, attached, research);
}

void TalvikAiScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const kit::ColorScheme &colors = kit::theme().colors;
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, screen_parts::faded(QColor(0xFF7C3AED), colors.dark ? 0.11 : 0.06));
  g.setColorAt(0.42, colors.surface);
  g.setColorAt(1, colors.surface);
  p.fillRect(rect(), colors.surface);
  p.fillRect(rect(), g);
}

namespace {
[[maybe_unused]] const bool talvikAiScreenDestination = Destinations::add<destination::KesuPage>(
    destination::kesu, [](const destination::KesuPage &p) { return new TalvikAiScreen(p.mustBuyTokens); });
}  // namespace
