#pragma once
// "Get verified": the two ways to the verified check mark (a BVN check confirmed on a NIBSS page, or a
// written request a person reviews) and where the user's written request stands. The BVN session lives
// only as long as the screen.

#include <QWidget>

#include <memory>
#include <optional>

#include "app/accounts/verification/verification_request.h"
#include "app/accounts/verification/bvn_verification_service.h"
#include "app/accounts/verification/verification_request_service.h"
#include "kit/stream.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class AppLoadingState;
namespace kit {
class ProgressRing;
class Timer;
}

class VerificationRequestScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int pollIntervalMs = 6000;
  static constexpr int pollLimit = 30;

  explicit VerificationRequestScreen(QWidget *parent = nullptr);
  ~VerificationRequestScreen() override;

  bool isPolling() const;
  bool isChecking() const { return checking; }  // a status check is on its way
  std::optional<BvnCheck> latestCheck() const { return lastCheck; }
  bool showsWrittenRequest() const { return writtenShown; }

 private:
  void build();
  void refresh();
  void onRequest(std::optional<VerificationRequest> request);
  void startBvn();
  void startPolling();
  void checkBvn();
  void submitWritten();
  void withdrawRequest();

  VerificationRequestService requests;
  BvnVerificationService bvn;
  kit::Subscription requestEvents;
  bool requestAnswered = false;
  std::optional<VerificationRequest> request;

  bool consent = false;
  bool starting = false;
  bool writtenShown = false;
  bool notAvailableNotice = false;
  bool sending = false;
  QString sessionId;
  std::optional<BvnCheck> lastCheck;
  bool checking = false;
  kit::Timer *pollTimer = nullptr;
  int pollsLeft = 0;

  AppLoadingState *loading = nullptr;
  QWidget *scroll = nullptr;
  QWidget *content = nullptr;
  QFrame *statusCard = nullptr;
  QLabel *statusChip = nullptr;
  QLabel *statusText = nullptr;
  QLabel *decisionNote = nullptr;
  QLabel *youWrote = nullptr;
  QPushButton *withdrawButton = nullptr;
  QFrame *progressCard = nullptr;
  QLabel *progressTitle = nullptr;
  QLabel *progressText = nullptr;
  QPushButton *checkNowButton = nullptr;
  QWidget *bvnForm = nullptr;
  QLineEdit *bvnField = nullptr;
  QLabel *bvnCounter = nullptr;
  QLineEdit *firstNameField = nullptr;
  QLineEdit *lastNameField = nullptr;
  QCheckBox *consentBox = nullptr;
  QPushButton *startButton = nullptr;
  kit::ProgressRing *startRing = nullptr;
  QPushButton *showWrittenButton = nullptr;
  QWidget *writtenForm = nullptr;
  QLabel *notAvailableLabel = nullptr;
  QPlainTextEdit *reasonField = nullptr;
  QLabel *reasonCounter = nullptr;
  QPlainTextEdit *linksField = nullptr;
  QLabel *linksCounter = nullptr;
  QPushButton *sendButton = nullptr;
};
