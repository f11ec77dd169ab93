#pragma once
// Where the owner sends the business for verification, inside the workspace's details, and where
// everybody with access sees where it stands. Its looks follow the live business profile, so a
// reviewer's decision shows at once; it never changes the verification itself.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/kyc_service.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class MultiLineField;
class QPushButton;
class QVBoxLayout;

class BusinessVerificationSection : public QWidget {
  Q_OBJECT
 public:
  struct DetailsFields {
    QLineEdit *businessName = nullptr;
    MultiLineField *address = nullptr;
    QLineEdit *phone = nullptr;
    QLineEdit *email = nullptr;
  };
  // `saveDetails` validates and saves the details form; true once they are saved.
  BusinessVerificationSection(QString businessId, bool isOwner, DetailsFields details, std::function<kit::Task<bool>()> saveDetails,
                              QWidget *parent = nullptr);

  bool isEditable() const;
  QString titleText() const;
  QString statusText() const;  // empty when verified
  QString explanation() const;
  QString problemText() const;
  const QStringList &documents() const { return shownDocuments; }
  QLineEdit *rcField() const { return rc; }
  QLineEdit *tinField() const { return tin; }
  QLineEdit *ninField() const { return nin; }
  QCheckBox *termsBox() const { return terms; }
  QPushButton *submitButton() const { return submit; }
  bool isSubmitting() const { return submitting; }
  bool isAdding() const { return adding; }

  // The actions, as the buttons run them.
  void addDocuments();
  void removeDocument(const QString &path);
  void send();

 private:
  void showProfile(const kit::Map &profile);
  void showPrivate(const kit::Map &details);
  void render();
  kit::Task<void> addSteps();
  kit::Task<void> removeSteps(QString path);
  kit::Task<void> sendSteps();

  BusinessKycService service;
  QString businessId;
  bool owner;
  DetailsFields details;
  std::function<kit::Task<bool>()> saveDetails;
  std::optional<kit::Map> profile;  // none before the first snapshot
  kit::Map hidden;                   // the profile's private part: registration number, documents, note
  bool bvnConfirmed = false;
  bool seeded = false;
  bool hiddenSeeded = false;
  bool adding = false;
  bool submitting = false;
  QStringList shownDocuments;
  QString problem;

  QWidget *body;
  QWidget *markHolder;
  QLabel *title;
  QLabel *status;
  QLabel *explain;
  QLabel *note;
  QWidget *form;
  QLineEdit *rc;
  QLineEdit *tin;
  QLineEdit *nin;
  QLabel *docsIcon;
  QLabel *docsTitle;
  QPushButton *addButton;
  QWidget *addSpinner;
  QVBoxLayout *docRows;
  QLabel *bvnIcon;
  QLabel *bvnTitle;
  QLabel *bvnSub;
  QPushButton *bvnConfirm;
  QWidget *termsBlock;
  QCheckBox *terms;
  QLabel *problemLabel;
  QPushButton *submit;
  kit::Subscription profileSub, privateSub, ownerSub, identitySub;
};
