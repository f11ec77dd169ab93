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
#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/history/kesu_history_sidebar.h"
#include "app/assistant/history/kesu_prompt_draft.h"
#include "app/assistant/kesu_composer.h"
#include "app/assistant/kesu_lockup.h"
#include "app/assistant/kesu_welcome_panel.h"
#include "app/assistant/location/kesu_location.h"
#include "app/assistant/location/kesu_location_panel.h"
#include "app/assistant/voice/kesu_voice_prompt.h"
#include "app/business/planner/planner_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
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

}  // namespace talvik_ai_screen_parts

namespace screen_parts = talvik_ai_screen_parts;

TalvikAiScreen::TalvikAiScreen(bool openTokenPurchase, QWidget *parent)
    : QWidget(parent),
      ScreenContextAware(this),
      openTokenPurchase(openTokenPurchase),
      store(new KesuConversationStore(nullptr, this)),
      place(new KesuLocationContext(nullptr, this)),
      draft(new KesuPromptDraft(this)),
      voice(new KesuVoicePrompt(this)),
      stillWorking(new kit::Timer(this)) {
  setObjectName(u"TalvikAiScreen"_s);
  connect(stillWorking, &kit::Timer::timeout, this, [this] {
    if (isSending) setThinking(u"Kesu is still working on this"_s);
  });
  voice->setSender([this](QString transcript) -> kit::Task<void> {
    useSuggestion(transcript);
    auto sending = send();
    co_await sending;
  });
  buildLayout();
  connect(store, &KesuConversationStore::changed, this, [this] {
    syncMessages();
    if (sidebar) sidebar->setConversations(store->conversations(), store->conversationId());
    refresh();
  });
  connect(store, &KesuConversationStore::scrollToBottomRequested, this, [this] { scrollToBottom(); });
  connect(store, &KesuConversationStore::composerResetRequested, this, [this] {
    inputCard->prompt()->setText({});
    attached.clear();
    refresh();
  });
  // A detection that worked closes the panel: its answer is in the conversation.
  connect(place, &KesuLocationContext::detected, this, [this](const AiMessage &message) {
    showLocation = false;
    store->addMessage(message);
    refresh();
    scrollToBottom();
  });
  connect(voice, &KesuVoicePrompt::changed, this, [this] { refresh(); });
  connect(inputCard->prompt(), &app::TextFieldController::valueChanged, draft, &KesuPromptDraft::promptChanged);
  syncMessages();
  refresh();
}

TalvikAiScreen::~TalvikAiScreen() { stillWorking->stop(); }

const QList<AiMessage> &TalvikAiScreen::messages() const { return store->messages(); }
QString TalvikAiScreen::conversationId() const { return store->conversationId(); }
QWidget *TalvikAiScreen::locationPanel() const { return locationView; }

QString TalvikAiScreen::newConversationId() { return KesuConversationStore::newConversationId(); }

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
  // The column's own gradient shows through the list.
  scroller->setStyleSheet(u"QScrollArea#kesuChatList, QWidget#kesuChatContent { background: transparent; }"_s);
  auto *content = new QWidget;
  content->setObjectName(u"kesuChatContent"_s);
  content->setAutoFillBackground(false);
  auto *contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(16, 12, 16, 12);
  auto *inner = new QWidget;
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  locationView = new KesuLocationPanel(place);
  locationView->hide();
  connect(locationView, &KesuLocationPanel::closeRequested, this, [this] { toggleLocationPanel(); });
  connect(locationView, &KesuLocationPanel::navigateRequested, this,
          [this](const QString &link) { KesuLocationPanel::openMap(this, link); });
  column->addWidget(locationView);
  KesuWelcomeActions welcome;
  welcome.openCashbook = [this] { openCashbook(); };
  welcome.openBusinessWorkspace = [this] { kit::detach(openBusinessWorkspace(), u"TalvikAiScreen.openBusinessWorkspace"_s); };
  welcome.openPlanner = [this] { openPlanner(); };
  welcome.suggestion = [this](const QString &text) { useSuggestion(text); };
  welcomeView = new KesuWelcomePanel(welcome, PlannerService().watchOpen());
  column->addWidget(welcomeView);
  capabilities = new CapabilityStrip([this](const QString &text) { useSuggestion(text); }, [this] { openPlanner(); });
  column->addWidget(capabilities);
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
  inputCard->voiceSlot()->addWidget(new KesuVoicePromptControl(voice));
  inputCard->voiceStatusSlot()->addWidget(new KesuVoicePromptStatus(voice));
  auto *foot = new QWidget;
  auto *footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(12, 0, 12, 10);
  auto *footInner = new QWidget;
  auto *footStack = new QVBoxLayout(footInner);
  footStack->setContentsMargins(0, 0, 0, 0);
  quickPromptSlot = new QVBoxLayout;
  footStack->addLayout(quickPromptSlot);
  footStack->addWidget(inputCard);
  footColumn->addWidget(screen_parts::centred(footInner));
  chatLayout->addWidget(foot);

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  sidebarColumn = new QWidget;
  sidebarColumn->setFixedWidth(300);
  auto *sideLayout = new QHBoxLayout(sidebarColumn);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->setSpacing(0);
  sidebar = new KesuHistorySidebar;
  connectSidebar(sidebar);
  sideLayout->addWidget(sidebar, 1);
  auto *divider = new QFrame;
  divider->setFixedWidth(1);
  divider->setStyleSheet(u"background: %1;"_s.arg(kit::theme().colors.outlineVariant.name()));
  sideLayout->addWidget(divider);
  sidebarColumn->hide();
  body->addWidget(sidebarColumn);
  body->addWidget(chat, 1);
  root->addLayout(body, 1);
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
  auto *lockup = new KesuLockup(22);
  QPalette onBar = lockup->palette();
  onBar.setColor(QPalette::WindowText, Qt::white);  // the bar is dark in both themes
  lockup->setPalette(onBar);
  top->addWidget(lockup, 0, Qt::AlignVCenter);
  top->addStretch(1);
  historyAction = screen_parts::barAction(u"forum"_s, u"Chat history"_s);
  connect(historyAction, &QToolButton::clicked, this, [this] { showHistoryDrawer(); });
  top->addWidget(historyAction);
  auto *planner = screen_parts::barAction(u"event_note"_s, u"Planner"_s);
  planner->setObjectName(u"kesuPlanner"_s);
  connect(planner, &QToolButton::clicked, this, [this] { openPlanner(); });
  top->addWidget(planner);
  auto *newChat = screen_parts::barAction(u"add_comment"_s, u"New chat"_s);
  newChat->setObjectName(u"kesuNewChat"_s);
  connect(newChat, &QToolButton::clicked, this, [this] { startNewChat(); });
  top->addWidget(newChat);
  auto *more = screen_parts::barAction(u"more_vert"_s, u"More Kesu tools"_s);
  more->setObjectName(u"kesuMoreTools"_s);
  moreMenu = new QMenu(more);
  QAction *location = moreMenu->addAction(QString());
  location->setData(u"location"_s);
  connect(location, &QAction::triggered, this, [this] { toggleLocationPanel(); });
  QAction *cashbook = moreMenu->addAction(kit::Icons::icon(u"menu_book"_s, kit::theme().colors.onSurface, 18), u"Simple cashbook"_s);
  cashbook->setData(u"cashbook"_s);
  connect(cashbook, &QAction::triggered, this, [this] { openCashbook(); });
  more->setPopupMode(QToolButton::InstantPopup);
  more->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
  more->setMenu(moreMenu);
  top->addWidget(more);
  column->addLayout(top, 56);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(8, 0, 0, 8);
  bottom->setSpacing(8);
  auto *workspace = screen_parts::barPill(u"work"_s, u"Business Workspace"_s);
  workspace->setObjectName(u"kesuBusinessWorkspace"_s);
  connect(workspace, &QPushButton::clicked, this, [this] { kit::detach(openBusinessWorkspace(), u"TalvikAiScreen.openBusinessWorkspace"_s); });
  bottom->addWidget(workspace);
  auto *learn = screen_parts::barPill(u"school"_s, u"Learn"_s);
  learn->setObjectName(u"kesuLearn"_s);
  connect(learn, &QPushButton::clicked, this, [this] { openLearning(); });
  bottom->addWidget(learn);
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
  kit::detach(place->loadSavedLocation(), u"TalvikAiScreen.loadSavedLocation"_s);
  // The conversations are in place before a pending reading job is followed again.
  kit::detach([](QPointer<TalvikAiScreen> self) -> kit::Task<void> {
    auto loading = self->store->loadChatHistory();
    co_await loading;
    if (!self) co_return;
    auto resuming = self->resumeReadingJob();
    co_await resuming;
  }(this), u"TalvikAiScreen.loadChatHistory"_s);
  kit::detach([](QPointer<TalvikAiScreen> self) -> kit::Task<void> {
    auto restoring = self->draft->restoreDraft();
    const std::optional<QString> text = co_await restoring;
    if (self && text && !text->isEmpty() && self->inputCard->prompt()->text().isEmpty()) self->useSuggestion(*text);
  }(this), u"TalvikAiScreen.restoreDraft"_s);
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
  static const QString routeName = u"KesuBusinessWorkspace"_s;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) nav = kit::Navigator::root();
  if (!nav || openingWorkspace) co_return;
  // A workspace already open under this chat is gone back to, never opened a second time on top.
  for (kit::Route *route : nav->routes())
    if (route->name() == routeName && route != nav->current()) {
      nav->popUntil([route](kit::Route *r) { return r == route; });
      co_return;
    }
  openingWorkspace = true;
  auto pushing = Destinations::push(this, u"TalvikAiScreen.openBusinessWorkspace"_s, destination::kesuBusiness,
                                    destination::KesuBusinessPage{}, routeName);
  const kit::Value result = co_await pushing;
  if (!alive) co_return;
  openingWorkspace = false;
  if (!result.isString()) co_return;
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
  if (store->messages().size() <= 1 && !isSending) return;
  store->startNewChat();
}

void TalvikAiScreen::toggleLocationPanel() {
  showLocation = !showLocation;
  refresh();
}

kit::Task<void> TalvikAiScreen::quickSend(QString text) {
  useSuggestion(text);
  auto sending = send();
  co_await sending;
}

void TalvikAiScreen::openPlanner() {
  Destinations::open(this, u"TalvikAiScreen.openPlanner"_s, destination::kesuPlanner);
}

void TalvikAiScreen::openCashbook() {
  Destinations::open(this, u"TalvikAiScreen.openCashbook"_s, destination::kesuCashbook, destination::KesuCashbookPage{});
}

void TalvikAiScreen::openLearning() {
  Destinations::open(this, u"TalvikAiScreen.openLearning"_s, destination::learnHome);
}

void TalvikAiScreen::addMessage(const AiMessage &message) { store->addMessage(message); }

void TalvikAiScreen::deliver(const QString &id, const AiMessage &message) {
  store->addMessageTo(id, message);
}

void TalvikAiScreen::syncMessages() {
  const QList<AiMessage> &shown = store->messages();
  const int built = firstBuilt + int(messageViews.size());
  // Another conversation, or the open one replaced by a cloud copy: built again from its end.
  bool same = shownId == store->conversationId() && built <= shown.size();
  for (int i = firstBuilt; same && i < built; ++i) {
    auto *bubble = messageViews[i - firstBuilt]->findChild<AiBubble *>();
    const AiMessage &m = shown[i];
    same = bubble ? (bubble->message().text == m.text && bubble->message().createdAtMillis == m.createdAtMillis) : m.isWelcome();
  }
  shownId = store->conversationId();
  if (!same) {
    rebuildMessages();
    return;
  }
  appendMessageViews();
}

void TalvikAiScreen::connectSidebar(KesuHistorySidebar *side) {
  connect(side, &KesuHistorySidebar::newChatRequested, this, [this] { startNewChat(); });
  connect(side, &KesuHistorySidebar::openRequested, this, [this](const AiConversation &c) { store->openConversation(c); });
  connect(side, &KesuHistorySidebar::deleteRequested, this,
          [this](const QString &id) { kit::detach(store->deleteConversation(id), u"TalvikAiScreen.deleteConversation"_s); });
  side->setConversations(store->conversations(), store->conversationId());
}

void TalvikAiScreen::placeSidebar() {
  const QWidget *top = window();
  wide = (top ? top->width() : width()) >= wideLayoutWidth;
  sidebarColumn->setVisible(wide);
  historyAction->setVisible(!wide);
}

void TalvikAiScreen::showHistoryDrawer() {
  // The narrow window's drawer: the same sidebar in a sheet, closed once a conversation is chosen.
  auto *side = new KesuHistorySidebar;
  connectSidebar(side);
  QPointer<KesuHistorySidebar> guard(side);
  const auto close = [guard] {
    if (guard)
      if (kit::Navigator *nav = kit::Navigator::of(guard)) kit::detach(nav->maybePop(), u"TalvikAiScreen.closeHistory"_s);
  };
  connect(side, &KesuHistorySidebar::openRequested, side, close);
  connect(side, &KesuHistorySidebar::newChatRequested, side, close);
  connect(store, &KesuConversationStore::changed, side, [this, guard] {
    if (guard) guard->setConversations(store->conversations(), store->conversationId());
  });
  kit::SheetOptions options;
  options.heightFraction = 0.85;
  kit::detach([](QPointer<TalvikAiScreen> self, QWidget *content, kit::SheetOptions o) -> kit::Task<void> {
    auto showing = kit::showSheet(self, content, o);
    co_await showing;
  }(this, side, options), u"TalvikAiScreen.showHistory"_s);
}

void TalvikAiScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeSidebar();
}

QList<AiBubble *> TalvikAiScreen::bubbles() const {
  QList<AiBubble *> out;
  for (QWidget *w : messageViews)
    if (auto *b = w->findChild<AiBubble *>()) out << b;
  return out;
}

AiBubble *TalvikAiScreen::lastAnswer() const {
  const QList<AiBubble *> all = bubbles();
  for (auto it = all.crbegin(); it != all.crend(); ++it)
    if ((*it)->exportButton()) return *it;
  return nullptr;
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
    navigate = [this, link] { KesuLocationPanel::openMap(this, link); };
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
  const QList<AiMessage> &shown = store->messages();
  firstBuilt = qMax(0, int(shown.size()) - screen_parts::firstBatch);
  for (int i = firstBuilt; i < shown.size(); ++i) {
    QWidget *v = viewFor(shown[i]);
    messageColumn->addWidget(v);
    messageViews << v;
  }
  // An empty conversation opens on the welcome panel's top; one with messages on its last.
  if (shown.size() > 1)
    scrollToBottom();
  else
    pinnedToEnd = false;
}

void TalvikAiScreen::appendMessageViews() {
  const QList<AiMessage> &shown = store->messages();
  for (int i = firstBuilt + int(messageViews.size()); i < shown.size(); ++i) {
    QWidget *v = viewFor(shown[i]);
    messageColumn->addWidget(v);
    messageViews << v;
  }
}

void TalvikAiScreen::buildEarlier() {
  const int from = qMax(0, firstBuilt - screen_parts::earlierBatch);
  QScrollBar *bar = scroller->verticalScrollBar();
  const int before = bar->maximum();
  for (int i = firstBuilt - 1; i >= from; --i) {
    QWidget *v = viewFor(store->messages()[i]);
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
  store->setSending(on);
  voice->setSending(on);
  setThinking(std::move(status));
  refresh();
}

void TalvikAiScreen::refresh() {
  const int count = int(store->messages().size());
  welcomeView->setVisible(count <= 1);
  capabilities->setVisible(count >= 2);
  locationView->setVisible(showLocation);
  if (QAction *location = moreMenu->actions().value(0)) {
    location->setText(showLocation ? u"Close location"_s : u"Location settings"_s);
    location->setIcon(kit::Icons::icon(showLocation ? u"close"_s : u"tune"_s, kit::theme().colors.onSurface, 18));
  }
  if (showQuickPrompts() && !quickPrompts) {
    quickPrompts = new QuickPromptBar(cameFrom, [this](const QString &text) { kit::detach(quickSend(text), u"TalvikAiScreen.quickSend"_s); });
    quickPromptSlot->addWidget(quickPrompts);
  } else if (!showQuickPrompts() && quickPrompts) {
    delete quickPrompts;
    quickPrompts = nullptr;
  }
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
