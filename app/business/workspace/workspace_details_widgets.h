#pragma once
// The small views of the business workspace that show and edit its details: the round logo, the logo
// row, the brand colour picker, the switch of personalised answers, the summary card, the verification
// tile, the intro panel and the team section.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/business_team_service.h"
#include "kit/stream.h"
#include "kit/value.h"

class AiService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VerificationBadgeFor;

namespace workspace {

// A filled circle with a storefront for a blank address or a picture that does not load; else the
// picture cut to the circle.
class BusinessLogo : public QWidget {
  Q_OBJECT
 public:
  BusinessLogo(const QString &url, int radius, QWidget *parent = nullptr);
  bool showsPicture() const { return !picture.isNull(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int radius;
  QImage picture;
};

class LogoPicker : public QWidget {
  Q_OBJECT
 public:
  LogoPicker(const QString &url, bool busy, std::function<void()> pick, std::function<void()> remove,
             QWidget *parent = nullptr);
  QPushButton *pickButton() const { return pickBtn; }
  QPushButton *removeButton() const { return removeBtn; }

 private:
  QPushButton *pickBtn;
  QPushButton *removeBtn = nullptr;
};

class BrandColorPicker : public QWidget {
  Q_OBJECT
 public:
  static const QStringList &swatches();
  BrandColorPicker(const QString &start, std::function<void(const QString &)> changed, QWidget *parent = nullptr);
  // The colour of "#0F7A46" or "0f7a46" (trimmed); none for anything else.
  static std::optional<QColor> parse(const QString &text);
  QLineEdit *hexField() const { return hexCtrl; }
  // The swatch with a ring, -1 for none.
  int ringedSwatch() const;
  void tapSwatch(int index);

 private:
  void refresh();
  QLineEdit *hexCtrl;
  QWidget *preview;
  QList<QPushButton *> swatchButtons;
  std::function<void(const QString &)> report;
};

class PersonalisationSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit PersonalisationSwitch(QWidget *parent = nullptr);
  QCheckBox *toggle() const { return box; }
  bool isKnown() const { return known; }
  bool isBusy() const { return busy; }

 private:
  kit::Task<void> load();
  kit::Task<void> set(bool on);
  QCheckBox *box;
  bool known = false;
  bool busy = false;
};

class BusinessSummary : public QWidget {
  Q_OBJECT
 public:
  BusinessSummary(const QString &name, const QString &industry, const QString &logoUrl, const QString &businessId,
                  std::function<void()> edit, QWidget *parent = nullptr);
  VerificationBadgeFor *badge() const { return levelBadge; }
  QString nameText() const;
  QPushButton *editButton() const { return editBtn; }

 protected:
  // The whole card, its title first, opens the details form, as the pencil does.
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  std::function<void()> onEdit;
  QLabel *nameLabel;
  VerificationBadgeFor *levelBadge;
  QPushButton *editBtn = nullptr;
};

class VerifyBusinessTile : public QWidget {
  Q_OBJECT
 public:
  VerifyBusinessTile(const QString &businessId, bool isOwner, std::function<void()> tap, QWidget *parent = nullptr);
  QString titleText() const;
  QString bodyText() const;
  bool reactsToTaps() const { return isOwner && arrived; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void showProfile(const kit::Map &profile);
  bool isOwner;
  bool arrived = false;
  std::function<void()> onTap;
  QLabel *title;
  QLabel *body;
  QLabel *chevron;
  QWidget *seal;
  kit::Subscription profile;
};

// "Manage team  ·  " and the team's summary, which opens the team screen.
class TeamSection : public QWidget {
  Q_OBJECT
 public:
  // The name is asked when the team opens: the details form above may have just been filled in.
  TeamSection(const QString &businessId, std::function<QString()> businessName, QWidget *parent = nullptr);
  static QString summaryOf(const QList<BusinessMember> &team);
  QPushButton *manageButton() const { return manage; }

 private:
  BusinessTeamService service;
  QPushButton *manage;
  kit::Subscription team;
};

QWidget *businessDetailsIntro(QWidget *parent);

}  // namespace workspace
