#pragma once
// The business workspace: the home shell's business tab, or a page opened for one business. Two
// segments: Operations (the invitations, the switcher, the summary, the money or the staff card, the
// month's figures, the tools and what the assistant wrote) and Business details (the details and brand
// the assistant's documents carry, the verification section and the team).

#include <QWidget>

#include <optional>

#include "app/business/business_team_service.h"
#include "app/business/workspace/kesu_business_context_service.h"
#include "app/business/workspace/kesu_business_drawer_service.h"
#include "app/business/workspace/kesu_business_operations_service.h"
#include "app/common/text/multi_line_field.h"
#include "app/shell/screen_context_service.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class BusinessDocumentWriter;
class BusinessVerificationSection;
class PageHeader;
class QComboBox;
class QLabel;
class QLineEdit;
class BusyButton;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class VerificationBadgeFor;
namespace kit {
class ProgressRing;
class SegmentedButton;
}  // namespace kit
namespace workspace {
class BrandColorPicker;
class BusinessSummary;
}  // namespace workspace

class KesuBusinessContextScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  enum class Form { tab, page };
  explicit KesuBusinessContextScreen(std::optional<QString> businessId = std::nullopt, Form form = Form::page,
                                     bool openVerificationOnStart = false, QWidget *parent = nullptr);
  ~KesuBusinessContextScreen() override;

  const std::optional<QString> &businessId() const { return business; }
  Form form() const { return shownAs; }
  // The business shown: the given id, else the signed-in user's own.
  QString shownBusinessId() const;
  bool isOwner() const;
  // The owner or a manager; the owner alone until the role is known.
  bool canManage() const;
  std::optional<BusinessRole> role() const { return liveRole; }
  bool canWithdraw() const { return withdrawRight; }
  bool isLoading() const { return loading; }
  bool detailsComplete() const;

  int segment() const { return shownSegment; }
  void setSegment(int segment);
  bool segmentControlShown() const;
  QString title() const;

  VerificationBadgeFor *badge() const;
  BusinessVerificationSection *verification() const { return section; }
  QLineEdit *nameField() const { return lineField(0); }
  QLineEdit *industryField() const { return lineField(1); }
  MultiLineField *paymentField() const { return longField(2); }
  MultiLineField *descriptionField() const { return longField(3); }
  QLineEdit *phoneField() const { return lineField(4); }
  QLineEdit *emailField() const { return lineField(5); }
  MultiLineField *addressField() const { return longField(6); }
  QLineEdit *websiteField() const { return lineField(7); }
  QLineEdit *socialField() const { return lineField(8); }
  QComboBox *fontList() const { return fonts; }
  workspace::BrandColorPicker *colorPicker() const { return picker; }
  QString logoUrl() const { return logo; }
  std::optional<QByteArray> logoBytes() const { return logoPicture; }
  QString brandColorHex() const { return brandColor; }
  QString documentFont() const { return font; }
  bool isSaving() const { return saving; }
  bool isUploadingLogo() const { return uploadingLogo; }
  bool savedLineShown() const;
  QString accountNumber() const { return account; }
  QString bankName() const { return bank; }
  QString backupAccountNumber() const { return backupAccount; }
  QString backupBankName() const { return backupBank; }
  const KesuBusinessOperationsService &operations() const { return operationsService; }
  // The document panel of the Operations segment, kept across the segment's rebuilds.
  BusinessDocumentWriter *documentWriter() const { return writer; }

  // The app bar's actions (hidden ones included).
  QPushButton *walletAction() const { return walletBtn; }
  QPushButton *settingsAction() const { return settingsBtn; }
  QPushButton *chatAction() const { return chatBtn; }
  QPushButton *saveAction() const { return saveBtn; }
  // The details segment's own save button.
  BusyButton *saveDetailsButton() const { return saveDetailsBtn; }

  // Checks and saves the details; true once saved. Nothing happens on the Operations segment.
  kit::Task<bool> persistDetails();
  kit::Task<bool> saveDetails() { return persistDetails(); }
  // The file dialog's picture, uploaded and stored at once.
  kit::Task<void> pickLogo();
  void removeLogo();
  void openVerification();
  void openAddressInMap();
  void addMoneyToBusiness();

  ScreenContext screenContext() const override;
  static QString fontLabel(const QString &key);
  // The add-money dialog's amount in naira: trimmed, commas dropped; none when unreadable or under ₦1.
  static std::optional<double> addMoneyAmount(const QString &typed);

 private:
  void buildDetails(QWidget *holder, QVBoxLayout *column);
  void buildWriter();
  void renderOperations();
  void renderLogoRow();
  void renderColorPicker();
  void refreshChrome();
  void showBody();
  kit::Task<void> load();
  kit::Task<void> loadBusinessAccount();
  kit::Task<void> pickLogoSteps(PickedLogo file);
  kit::Task<void> addMoneySteps();
  KesuBusinessContext formContext() const;
  QString trimmedName() const;
  void openCounter();
  void openProducts();
  void openPosTerminal();
  void openIssueInvoice();
  void switchTo(const QString &businessId);

  std::optional<QString> business;
  Form shownAs;
  bool verificationOnStart;
  QString id;
  BusinessTeamService teamService;
  KesuBusinessContextService service;
  KesuBusinessOperationsService operationsService;
  KesuBusinessDrawerService drawerService;
  std::optional<BusinessRole> liveRole;
  bool withdrawRight = false;
  QString account, bank, backupAccount, backupBank;
  bool loading = true;
  bool saving = false;
  bool uploadingLogo = false;
  bool saved = false;
  int shownSegment = 0;
  QString logo;
  std::optional<QByteArray> logoPicture;
  QString brandColor;
  QString font;

  PageHeader *header = nullptr;
  QPushButton *walletBtn = nullptr;
  QPushButton *settingsBtn = nullptr;
  QPushButton *chatBtn = nullptr;
  QPushButton *saveBtn = nullptr;
  kit::ProgressRing *saveRing = nullptr;
  kit::SegmentedButton *segments = nullptr;
  QStackedWidget *body = nullptr;
  QScrollArea *operationsScroll = nullptr;
  QVBoxLayout *operationsColumn = nullptr;
  QWidget *operationsContent = nullptr;
  workspace::BusinessSummary *summary = nullptr;
  QScrollArea *detailsScroll = nullptr;
  // The details form's fields in its order: one-line fields, and MultiLineFields for the long texts.
  QList<QWidget *> fields;
  QLineEdit *lineField(int i) const;
  MultiLineField *longField(int i) const;
  QString fieldText(int i) const;
  QLabel *nameProblem = nullptr;
  QVBoxLayout *logoSlot = nullptr;
  QWidget *logoRow = nullptr;
  QVBoxLayout *colorSlot = nullptr;
  workspace::BrandColorPicker *picker = nullptr;
  QComboBox *fonts = nullptr;
  BusyButton *saveDetailsBtn = nullptr;
  QLabel *savedLine = nullptr;
  BusinessVerificationSection *section = nullptr;
  BusinessDocumentWriter *writer = nullptr;
  kit::Subscription roleSub;
  kit::Subscription withdrawSub;
};
