#pragma once
// The four tabs of the brand kit screen and the pieces they share: the make button and the one render
// at a time with its result card, the design picker and the designs' small pictures.

#include <QColor>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/assistant/kesu_document.h"
#include "app/business/brandkit/brand_kit_service.h"
#include "kit/task.h"

class KesuDocumentCard;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;
namespace kit {
class Chip;
class ProgressRing;
}

// The brand colour of six hexadecimal digits (any "#"s removed); the default brand blue otherwise.
QColor brandKitColour(const QString &text);

// A tab that has the server make one document at a time and shows the last one made.
class BrandKitTab : public QWidget {
  Q_OBJECT
 public:
  explicit BrandKitTab(const BrandKitService *service, QWidget *parent = nullptr);
  bool isBusy() const { return busy; }
  std::optional<KesuDocument> lastDocument() const { return last; }
  KesuDocumentCard *resultCard() const { return card; }
  QPushButton *makeButton() const { return make; }

 protected:
  // The full-width make button with its label, which runs `action` when tapped.
  QPushButton *addMakeButton(QVBoxLayout *into, const QString &label, const QString &objectName, std::function<void()> action);
  // Where the result card goes.
  void addResultPlace(QVBoxLayout *into);
  // Runs the call unless one is already running; keeps its document or shows its error.
  kit::Task<void> produce(std::function<kit::Task<KesuDocument>()> call);
  void startProducing(std::function<kit::Task<KesuDocument>()> call);

  const BrandKitService *service;

 private:
  void showBusy();

  bool busy = false;
  std::optional<KesuDocument> last;
  QPushButton *make = nullptr;
  QString makeLabel;
  kit::ProgressRing *ring = nullptr;
  QVBoxLayout *resultPlace = nullptr;
  QPointer<KesuDocumentCard> card;
};

// The small picture of a design in the brand colour, as an A4 page.
class MiniLetterhead : public QWidget {
  Q_OBJECT
 public:
  MiniLetterhead(QString design, QColor colour, QWidget *parent = nullptr);
  void setColour(QColor colour);
  QString design() const { return key; }
  QColor colour() const { return brand; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width * 297 / 210; }
  QSize sizeHint() const override { return {105, 149}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString key;
  QColor brand;
};

// A row of one tile per design; a tap chooses it.
class DesignPicker : public QWidget {
  Q_OBJECT
 public:
  explicit DesignPicker(std::function<void(QString)> onChoose, QWidget *parent = nullptr);
  void show(const QString &chosen, const QString &saved, const QColor &colour);
  QWidget *tile(const QString &design) const;
  // The border the tile is drawn with now (animated over 220 ms to its goal).
  qreal borderOf(const QString &design) const;
  QString defaultMarkOf(const QString &design) const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Tile {
    QString key;
    QWidget *frame = nullptr;
    MiniLetterhead *picture = nullptr;
    QLabel *mark = nullptr;
    qreal border = 1.0;
    QVariantAnimation *animation = nullptr;
  };
  QList<Tile> tiles;
  QString chosenKey;
  std::function<void(QString)> choose;
};

class LetterheadTab : public BrandKitTab {
  Q_OBJECT
 public:
  explicit LetterheadTab(const BrandKitService *service, QWidget *parent = nullptr);
  void showProfile(const QString &savedDesign, bool defaultSaved, const QString &brandColourText);
  QString chosenDesign() const { return design; }
  QPushButton *defaultButton() const { return defaultBtn; }
  DesignPicker *picker() const { return designs; }

 private:
  void choose(const QString &key);
  void refresh();
  kit::Task<void> makeDefault();

  QString design;
  bool designTaken = false;
  QString saved = QStringLiteral("tide");
  bool defaultSaved = false;
  QString colourText;
  bool saving = false;
  DesignPicker *designs = nullptr;
  QPushButton *defaultBtn = nullptr;
};

struct LetterSigner {
  QWidget *row = nullptr;
  QLineEdit *name = nullptr;
  QLineEdit *title = nullptr;
  QPushButton *remove = nullptr;
};

class LetterTab : public BrandKitTab {
  Q_OBJECT
 public:
  explicit LetterTab(const BrandKitService *service, QWidget *parent = nullptr);
  // "brand", "upload" or "plain".
  QString paper() const { return paperKind; }
  std::optional<BrandKitFile> letterheadFile() const { return file; }
  int signerCount() const { return int(signers.size()); }

 private:
  void addSigner(const QString &name = {});
  void removeSigner(QWidget *row);
  void choosePaper(const QString &kind);
  void refresh();
  void pickLetterhead();
  void makeLetter();

  QLineEdit *fileName = nullptr;
  QPlainTextEdit *letter = nullptr;
  QLineEdit *reference = nullptr;
  QCheckBox *addDate = nullptr;
  kit::Chip *brandChip = nullptr;
  kit::Chip *uploadChip = nullptr;
  kit::Chip *plainChip = nullptr;
  QPushButton *chooseAgain = nullptr;
  QPushButton *add = nullptr;
  QVBoxLayout *signerRows = nullptr;
  QList<LetterSigner> signers;
  QString paperKind = QStringLiteral("brand");
  std::optional<BrandKitFile> file;
};

class CardTab : public BrandKitTab {
  Q_OBJECT
 public:
  explicit CardTab(const BrandKitService *service, QWidget *parent = nullptr);
  void setSavedDesign(const QString &design) { saved = design; }

 private:
  QString saved = QStringLiteral("tide");
  QLineEdit *name = nullptr;
  QLineEdit *title = nullptr;
  QLineEdit *phone = nullptr;
  QLineEdit *email = nullptr;
};

class IdCardTab : public BrandKitTab {
  Q_OBJECT
 public:
  explicit IdCardTab(const BrandKitService *service, QWidget *parent = nullptr);
  void setSavedDesign(const QString &design) { saved = design; }
  std::optional<BrandKitFile> photoFile() const { return photo; }
  // "MMM yyyy" of the day 365 days after `start`.
  static QString validUntilFrom(const QDate &start);

 private:
  void pickPhoto();
  void showPhoto();
  void makeCard();

  QString saved = QStringLiteral("tide");
  QPushButton *frame = nullptr;
  QLabel *photoHint = nullptr;
  QLineEdit *name = nullptr;
  QLineEdit *role = nullptr;
  QLineEdit *idNumber = nullptr;
  QLineEdit *validUntil = nullptr;
  std::optional<BrandKitFile> photo;
};
