/*
 * Builds a page of tiles that tell the user which protections are working and which are still
 * planned. It all happens in the constructor: a header goes on top, and below it a scrolling
 * column takes one tile per protection. The status passed to a tile picks both the wording and the
 * colour of its chip. Texts and statuses are constants here and no setting is read, so a status
 * and its description must be changed together.
 */
#include "app/accounts/settings/data_protection_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/page_header.h"
#include "app/theme/color_mix.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

enum class ProtectionStatus { active, planned };

QString statusLabel(ProtectionStatus s) { return s == ProtectionStatus::active ? QStringLiteral("Active") : QStringLiteral("Planned"); }

// The colour is copied into the style function, which gets the theme as its argument, so the
// chip's look is worked out from the theme in use and not fixed when the chip is made.
class ProtectionStatusChip : public QLabel {
 public:
  ProtectionStatusChip(const QString &label, const QColor &colour) : QLabel(label) {
    setObjectName(QStringLiteral("statusChip"));
    // The status colour tints the chip; its text takes that colour as dark or as light as the tint on the
    // card needs to read it.
    kit::setThemedStyleSheet(this, [colour](const kit::ThemeData &t) {
      const QColor tint = colorWithAlpha(colour, 0.14);
      // The inner call fits the colour to the tint over the surface colour, and the outer call
      // fits that result to the tint over the background colour. The tint is see-through, so it is
      // blended with what lies under it before the text is matched to it.
      const QColor text = readableOn(readableOn(colour, alphaBlend(tint, t.colors.surface)), alphaBlend(tint, t.colors.background));
      // HexArgb keeps the alpha in the colour string; a plain name() would drop it and paint a
      // solid chip.
      return QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 8px; font-size: 12px;")
          .arg(text.name(), tint.name(QColor::HexArgb));
    });
  }
};

class ProtectionTile : public QFrame {
 public:
  ProtectionTile(const QString &icon, ProtectionStatus status, const QString &title, const QString &description) {
    setObjectName(QStringLiteral("protectionTile"));
    setFrameShape(QFrame::StyledPanel);
    const QString label = statusLabel(status);
    // Gives assistive tools the whole tile as one text, for example "Local app lock. Active. App
    // Lock can require...".
    setAccessibleName(title + QStringLiteral(". ") + label + QStringLiteral(". ") + description);
    auto *row = new QHBoxLayout(this);
    auto *badge = new QLabel;
    badge->setAccessibleName(QString());
    // The radius of 20 set below is half of this side, which turns the square into a circle, so
    // the two change together.
    badge->setFixedSize(40, 40);
    kit::setThemedStyleSheet(badge, [](const kit::ThemeData &t) {
      return QStringLiteral("background: %1; border-radius: 20px;").arg(t.colors.primaryContainer.name());
    });
    kit::Icons::showThemed(badge, icon, &kit::ColorScheme::primary, 22);
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    auto *head = new QHBoxLayout;
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    head->addWidget(titleLabel, 1);
    head->addWidget(new ProtectionStatusChip(label, status == ProtectionStatus::active ? QColor(0x2E7D32) : QColor(0xF59E0B)));
    column->addLayout(head);
    auto *text = new QLabel(description);
    text->setWordWrap(true);
    column->addWidget(text);
    row->addLayout(column, 1);
  }
};

}  // namespace

DataProtectionScreen::DataProtectionScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DataProtectionScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Data Protection")));
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  auto *centre = new QHBoxLayout(body);
  auto *column = new QWidget;
  column->setObjectName(QStringLiteral("column"));
  column->setMaximumWidth(maxColumnWidth);
  auto *tiles = new QVBoxLayout(column);
  tiles->setSpacing(12);
  tiles->addWidget(new ProtectionTile(QStringLiteral("shield"), ProtectionStatus::active, QStringLiteral("Protected storage"),
                                      QStringLiteral("Talvik restricts account, chat, report and call access to signed-in members, "
                                                     "and enforces it on the server rather than trusting the app.")));
  tiles->addWidget(new ProtectionTile(QStringLiteral("pin"), ProtectionStatus::active, QStringLiteral("Payment PIN hashing"),
                                      QStringLiteral("Payment PINs are salted and hashed before they are stored. The original PIN is not saved.")));
  tiles->addWidget(new ProtectionTile(QStringLiteral("smartphone"), ProtectionStatus::active, QStringLiteral("Local app lock"),
                                      QStringLiteral("App Lock can require the Payment PIN or supported device unlock before showing "
                                                     "chats after launch or resume.")));
  tiles->addWidget(new ProtectionTile(QStringLiteral("enhanced_encryption"), ProtectionStatus::planned,
                                      QStringLiteral("End-to-end encryption status"),
                                      QStringLiteral("Message-level end-to-end encryption is planned, but not enabled yet. Messages are "
                                                     "encrypted in transit and at rest, and Talvik decides who can read them.")));
  tiles->addStretch(1);
  // The side stretches have factor 0, so the column takes the width first, up to its maximum of
  // 760, and what is left over goes to the sides.
  centre->addStretch(0);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
}
