#pragma once
// The chat screen of the assistant Kesu: the open conversation, the composer with its attachments, the
// token allowance, the answers with their exports, and reading jobs followed until their answer lands in
// the conversation that asked.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/assistant/ai_message.h"
#include "app/assistant/ai_service.h"
#include "app/assistant/kesu_document.h"
#include "app/assistant/kesu_pending_job.h"
#include "app/common/files/document_picker.h"
#include "app/shell/screen_context_service.h"
#include "kit/task.h"

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class AiBubble;
class KesuConversationStore;
class KesuHistorySidebar;
class KesuLocationContext;
class KesuLocationPanel;  // a QWidget
class KesuPromptDraft;
class KesuVoicePrompt;
class QToolButton;
class KesuFilesService;
class KesuThinkingBubble;
class TalvikComposer;
namespace kit {
class Timer;
}

class TalvikAiScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  // `openTokenPurchase`: open the buy-tokens sheet once the allowance request has finished.
  explicit TalvikAiScreen(bool openTokenPurchase = false, QWidget *parent = nullptr);
  ~TalvikAiScreen() override;

  bool mustBuyTokens() const { return openTokenPurchase; }
  ScreenContext screenContext() const override { return ScreenContext::kesu(); }

  // ---- what the screen holds ----
  const QList<AiMessage> &messages() const;
  QString conversationId() const;
  KesuConversationStore &conversations() const { return *store; }
  KesuLocationContext &locationContext() const { return *place; }
  KesuVoicePrompt &voicePrompt() const { return *voice; }
  bool sending() const { return isSending; }
  std::optional<QString> thinkingStatus() const { return thinking; }
  const QList<PickedDocument> &attachments() const { return attached; }
  const std::optional<KesuUsage> &usage() const { return allowance; }
  bool researchMode() const { return research; }
  const ScreenContext &openedFrom() const { return cameFrom; }
  bool showQuickPrompts() const { return !quickPromptsDismissed && !cameFrom.suggestions.isEmpty(); }
  static constexpr int wideLayoutWidth = 880;

  // ---- its parts ----
  TalvikComposer *composer() const { return inputCard; }
  QList<AiBubble *> bubbles() const;
  // The newest answer that can be exported; none before Kesu has answered.
  AiBubble *lastAnswer() const;
  KesuThinkingBubble *thinkingBubble() const { return thinkingView; }
  QWidget *usageBar() const { return usageView; }
  QWidget *welcomePanel() const { return welcomeView; }
  QWidget *capabilityStrip() const { return capabilities; }
  QWidget *quickPromptBar() const { return quickPrompts; }
  KesuHistorySidebar *historySidebar() const { return sidebar; }
  QWidget *locationPanel() const;
  QToolButton *historyButton() const { return historyAction; }
  bool wideLayout() const { return wide; }
  QScrollArea *chatList() const { return scroller; }

  // ---- what its controls do ----
  kit::Task<void> send();
  kit::Task<void> pickAttachment();
  void removeAttachment(const PickedDocument &file);
  void clearAttachments();
  void toggleResearch();
  void toggleLocationPanel();
  // The quick prompt bar's chip: its suggestion is sent at once.
  kit::Task<void> quickSend(QString text);
  // Puts the text in the prompt field, the caret at its end; never sends.
  void useSuggestion(const QString &text);
  void startNewChat();
  kit::Task<void> loadUsage();
  kit::Task<void> showBuyTokensDialog();
  kit::Task<void> resumeReadingJob();
  kit::Task<void> openBusinessWorkspace();
  bool openingWorkspace = false;  // while its page is open from here

  // "ai_" and the time in microseconds.
  static QString newConversationId();

 signals:
  // The thinking bubble's line changed (the default line is empty).
  void thinkingChanged(const QString &line);

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void buildLayout();
  QWidget *buildAppBar();
  void startUp();
  // Stamps the message and adds it to the open conversation, then keeps the conversation.
  void addMessage(const AiMessage &message);
  // Adds the message to the conversation `id`: the open one when it is, else the kept one; a
  // conversation nobody knows any more gets it in the open one, so the answer is not lost.
  void deliver(const QString &id, const AiMessage &message);
  void setSending(bool on, std::optional<QString> status = std::nullopt);
  void setThinking(std::optional<QString> status);
  // The pieces that show by the state: welcome or not, the usage bar, the thinking bubble, the composer.
  void refresh();
  void rebuildMessages();
  void appendMessageViews();
  void buildEarlier();
  QWidget *viewFor(const AiMessage &message);
  void scrollToBottom();
  void syncMessages();
  void placeSidebar();
  void connectSidebar(KesuHistorySidebar *side);
  void showHistoryDrawer();
  void openPlanner();
  void openCashbook();
  void openLearning();

  kit::Task<void> sendThroughReadingJob(QString prompt, QList<PickedDocument> files, kit::List history, QString askingId);
  kit::Task<void> followReadingJob(std::shared_ptr<KesuFilesService> service, KesuPendingJob job);

  bool openTokenPurchase;
  bool started = false;
  AiService ai;
  KesuConversationStore *store = nullptr;
  KesuLocationContext *place = nullptr;
  KesuPromptDraft *draft = nullptr;
  KesuVoicePrompt *voice = nullptr;
  QString shownId;  // the conversation the message views show
  bool wide = false;
  bool showLocation = false;
  QList<PickedDocument> attached;
  std::optional<QString> thinking;
  bool isSending = false;
  bool research = false;
  bool quickPromptsDismissed = false;
  std::optional<KesuUsage> allowance;
  ScreenContext cameFrom = ScreenContext::unknown();
  kit::Timer *stillWorking = nullptr;

  QScrollArea *scroller = nullptr;
  QVBoxLayout *column = nullptr;
  QWidget *welcomeView = nullptr;
  QWidget *capabilities = nullptr;
  QWidget *quickPrompts = nullptr;
  QVBoxLayout *quickPromptSlot = nullptr;
  KesuHistorySidebar *sidebar = nullptr;
  QWidget *sidebarColumn = nullptr;
  QToolButton *historyAction = nullptr;
  QMenu *moreMenu = nullptr;
  KesuLocationPanel *locationView = nullptr;
  QVBoxLayout *usageSlot = nullptr;
  QPointer<QWidget> usageView;
  std::optional<KesuUsage> shownAllowance;
  QVBoxLayout *messageColumn = nullptr;
  QList<QWidget *> messageViews;  // one per message from firstBuilt on
  int firstBuilt = 0;
  bool pinnedToEnd = false;
  QWidget *earlierButton = nullptr;
  KesuThinkingBubble *thinkingView = nullptr;
  TalvikComposer *inputCard = nullptr;
};
