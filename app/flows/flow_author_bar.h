#pragma once
// The owner line over a Flow video or picture post: the owner's face and name (a person, or the verified
// business the video was posted as), who a repost is from, and a pill that follows the person or the
// business. Tapping the face or the name opens the profile, or the business's page.

#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/business_follow_service.h"
#include "app/business/payable_business.h"
#include "app/people/follow_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class VerifiedTick;
class FlowFace;
struct ExploreVideoRecord;

// Who a Flow item is by; empty texts where absent.
struct FlowAuthor {
  QString ownerId;
  QString ownerName;
  QString ownerPhotoUrl;
  QString businessId;
  QString businessName;
  QString repostOfOwnerName;
  QString repostOfOwnerId;

  static FlowAuthor of(const ExploreVideoRecord &record);
};

class FlowAuthorBar : public QWidget {
  Q_OBJECT
 public:
  explicit FlowAuthorBar(FlowAuthor author, QWidget *parent = nullptr);
  ~FlowAuthorBar() override;

  // Another owner or business binds the bar again; any other change only redraws it.
  void setAuthor(FlowAuthor author);
  const FlowAuthor &author() const { return shown; }

  // Posted as a business: both its id and its name are there.
  bool isBusinessPost() const;
  // The signed-in user's own personal item: no pill.
  bool isSelf() const;
  QString shownName() const;
  std::optional<PayableBusiness> loadedBusiness() const { return business; }
  bool isBusy() const { return busy; }
  bool following() const { return followingNow; }

  kit::Task<void> toggleFollow(bool currentlyFollowing);
  void openAuthor();

  FlowFace *avatar() const { return face; }
  QPushButton *nameButton() const { return name; }
  QLabel *shopMark() const { return shop; }
  VerifiedTick *ownerTick() const { return tick; }
  QWidget *repostLine() const { return repost; }
  QLabel *repostText() const { return repostLabel; }
  VerifiedTick *repostTick() const { return repostMark; }
  QPushButton *followPill() const { return pill; }

  // How many business look-ups the bars have started in this run (one per business).
  static int businessLoadsStarted();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void bindAuthor();
  void redraw();
  QString trimmedBusinessId() const { return shown.businessId.trimmed(); }

  FlowAuthor shown;
  FollowService people;
  BusinessFollowService businesses;
  bool busy = false;
  bool followingNow = false;
  std::optional<PayableBusiness> business;
  kit::Subscription followingStream;

  FlowFace *face = nullptr;
  QPushButton *name = nullptr;
  QLabel *shop = nullptr;
  VerifiedTick *tick = nullptr;
  QWidget *repost = nullptr;
  QLabel *repostLabel = nullptr;
  VerifiedTick *repostMark = nullptr;
  QPushButton *pill = nullptr;
};
