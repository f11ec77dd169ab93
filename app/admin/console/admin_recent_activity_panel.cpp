/*
 * Shows the latest audited staff actions as painted tiles, fed by a stream subscription. A stacked
 * widget switches between the loading, empty, error and tile pages. A list that arrives is cut to
 * five records and drawn at once with the names known so far; names not yet asked for are then
 * read in a detached task, which merges them into a cache and has the tiles rebuilt. Tiles are
 * deleted and recreated on each rebuild, so nothing may hold on to one.
 */
#include "app/admin/console/admin_recent_activity_panel.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_audit_vocabulary.h"
#include "app/admin/console/admin_record_card.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

// Paints its whole record with no child widgets, so the accessible name is where its text can be
// read back. Theme colours are looked up at each paint, so a repaint picks up a changed theme.
class RecentAuditTile : public QWidget {
 public:
  // The chip turns a target type such as "support_ticket" into "Support ticket"; a record without
  // one gets "Action".
  RecentAuditTile(const AdminAuditRecord &r, const QString &subtitle, QWidget *parent)
      : QWidget(parent), action(admin_audit::describeRecent(r.action)), subtitle(subtitle),
        chip(r.targetType.isEmpty() ? u"Action"_s : admin_look::titleCase(r.targetType)) {
    // tileTexts() finds the tiles by this name, since a class without Q_OBJECT cannot be searched
    // for by type.
    setObjectName(u"recentAuditTile"_s);
    // With no layout and no size hint of its own, the tile gets its height from this minimum.
    setMinimumHeight(64);
    setAccessibleName(action.label + u"\n"_s + subtitle);
  }
  QString text() const { return accessibleName(); }

 protected:
  void paintEvent(QPaintEvent *) override {
    const kit::ColorScheme &c = kit::theme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    QColor tint = action.color;
    tint.setAlphaF(0.14);
    const QRect disc(r.left(), r.center().y() - 18, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(disc);
    const QPixmap glyph = kit::Icons::pixmap(action.icon, action.color, 20, devicePixelRatioF());
    // QRect::center() rounds down: in a 36 px disc it lies at offset 17, so 17 - 9 = 8 leaves 8 px
    // on both sides of the 20 px glyph.
    if (!glyph.isNull()) p.drawPixmap(QRect(disc.center().x() - 9, disc.center().y() - 9, 20, 20), glyph);
    QFont chipFont = font();
    chipFont.setPixelSize(12);
    chipFont.setBold(true);
    const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chip) + 20;
    const QRect chipRect(r.right() - chipWidth, r.center().y() - 12, chipWidth, 24);
    QColor chipTint = c.primary;
    chipTint.setAlphaF(0.12);
    p.setBrush(chipTint);
    p.drawRoundedRect(chipRect, 12, 12);
    p.setFont(chipFont);
    p.setPen(c.primary);
    p.drawText(chipRect, Qt::AlignCenter, chip);
    // The text gets what the disc and the chip leave, less 12 px beside each. In a tile 400 wide
    // with a 60 px chip, the chip starts at 339 and the text at 47, which leaves 280.
    const int left = disc.right() + 12, width = chipRect.left() - 12 - left;
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(c.onSurface);
    const QFontMetrics tm(titleFont);
    p.drawText(QRect(left, r.top() + 8, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(action.label, Qt::ElideRight, width));
    QFont subFont = font();
    subFont.setPixelSize(13);
    p.setFont(subFont);
    p.setPen(c.onSurfaceVariant);
    const QFontMetrics sm(subFont);
    // At most two lines, the second cut with an ellipsis.
    const QRect subRect(left, r.top() + 10 + tm.height(), width, sm.height() * 2);
    QString shown = subtitle;
    // elidedText() works on a single line, so it is given the length of two lines, less four
    // average characters for the space that word wrap loses at the end of the first.
    if (sm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, subtitle).height() > sm.height() * 2)
      shown = sm.elidedText(subtitle, Qt::ElideRight, width * 2 - sm.averageCharWidth() * 4);
    p.drawText(subRect, Qt::TextWordWrap, shown);
  }

 private:
  AdminAuditAction action;
  QString subtitle;
  QString chip;
};

}  // namespace

AdminRecentActivityPanel::AdminRecentActivityPanel(QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"AdminRecentActivityPanel"_s);
  setFrameShape(QFrame::StyledPanel);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);
  auto *title = new QLabel(u"Recent admin activity"_s, this);
  QFont tf = title->font();
  tf.setPixelSize(17);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  column->addWidget(title);
  auto *subtitle = new QLabel(u"Latest audited actions across moderation and support tools."_s, this);
  subtitle->setWordWrap(true);
  kit::setThemedColor(subtitle, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(subtitle);
  body = new QStackedWidget(this);
  column->addWidget(body);
  body->addWidget(new AppLoadingState(u"Loading admin activity..."_s, body));
  // received() selects this page by index 1, so it must stay the second one added. The loading
  // page, added first, is what the stack shows until something arrives.
  body->addWidget(new AppEmptyState({.icon = {u"manage_search"_s, &kit::ColorScheme::primary, 28},
                                     .title = u"No admin activity yet"_s,
                                     .message = u"Audited admin actions will appear here."_s},
                                    body));
  tilesPage = new QWidget(body);
  auto *pageColumn = new QVBoxLayout(tilesPage);
  pageColumn->setContentsMargins(0, 4, 0, 0);
  tiles = new QVBoxLayout;
  tiles->setSpacing(0);
  pageColumn->addLayout(tiles);
  auto *open = new QPushButton(kit::Icons::icon(u"manage_search"_s, kit::theme().colors.primary, 18), u"Open audit log"_s, tilesPage);
  open->setObjectName(u"openAuditLog"_s);
  open->setFlat(true);
  connect(open, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"AdminRecentActivityPanel._openAuditLog"_s, destination::adminAudit, destination::AdminFilterPage{u"all"_s});
  });
  pageColumn->addWidget(open, 0, Qt::AlignRight);
  body->addWidget(tilesPage);
  // Listening comes last because the callbacks use the pages built above. An exception thrown
  // while subscribing ends in the same error page as one the stream reports later.
  try {
    subscription = AdminService::watchAdminAudit().listen(
        this, [this](const QList<AdminAuditRecord> &list) { received(list); },
        [this](std::exception_ptr e) {
          QWidget *state = AppErrorState::fromError(e, {u"Could not load admin activity"_s, {}}, body);
          body->addWidget(state);
          body->setCurrentWidget(state);
        });
  } catch (...) {
    QWidget *state = AppErrorState::fromError(std::current_exception(), {u"Could not load admin activity"_s, {}}, body);
    body->addWidget(state);
    body->setCurrentWidget(state);
  }
}

AdminRecentActivityPanel::~AdminRecentActivityPanel() = default;

// Blank pieces are dropped along with their separator. A summary "Spam", target "abcdef123456",
// name "Ada" and time "10:00" give "Spam - Target abcdef12 - by Ada - 10:00"; without the name,
// "by" goes too.
QString AdminRecentActivityPanel::subtitleOf(const AdminAuditRecord &r, const QString &adminName) {
  QStringList pieces;
  for (const QString &piece : {r.summary, r.targetId.isEmpty() ? QString() : u"Target "_s + admin_look::shortId(r.targetId),
                               adminName.isEmpty() ? QString() : u"by "_s + adminName, r.createdAt})
    if (!piece.trimmed().isEmpty()) pieces << piece;
  return pieces.join(u" - "_s);
}

QStringList AdminRecentActivityPanel::tileTexts() const {
  QStringList out;
  for (auto *tile : tilesPage->findChildren<QWidget *>(u"recentAuditTile"_s)) out << tile->accessibleName();
  return out;
}

void AdminRecentActivityPanel::received(const QList<AdminAuditRecord> &list) {
  // The first five are taken without sorting, so the stream's order decides which records count as
  // newest. A shorter list is taken whole.
  newest = list.mid(0, 5);
  if (newest.isEmpty()) {
    body->setCurrentIndex(1);
    return;
  }
  showTiles();
  learnNames();
}

void AdminRecentActivityPanel::showTiles() {
  // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
  // widget, so both are deleted here, dividers included.
  while (QLayoutItem *item = tiles->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < newest.size(); ++i) {
    if (i > 0) {
      auto *divider = new QFrame(tilesPage);
      divider->setFrameShape(QFrame::HLine);
      divider->setObjectName(u"recentAuditDivider"_s);
      tiles->addWidget(divider);
    }
    // An id whose name is not known yet yields an empty string, which subtitleOf() leaves out.
    tiles->addWidget(new RecentAuditTile(newest[i], subtitleOf(newest[i], names.value(newest[i].adminId)), tilesPage));
  }
  body->setCurrentWidget(tilesPage);
}

void AdminRecentActivityPanel::learnNames() {
  QStringList missing;
  for (const AdminAuditRecord &r : newest)
    if (!r.adminId.isEmpty() && !asked.contains(r.adminId)) {
      // Marked before the read starts, so a list arriving meanwhile does not ask for the same id
      // again; it also keeps an id shared by several records from being listed twice.
      asked.insert(r.adminId);
      missing << r.adminId;
    }
  if (missing.isEmpty()) return;
  // The lambda captures nothing and takes parameters instead: those are copied into the
  // coroutine's frame, while captures would be gone with the lambda object once the coroutine
  // suspends.
  kit::detach(
      [](QPointer<AdminRecentActivityPanel> self, QStringList ids) -> kit::Task<void> {
        auto reading = AdminService::staffNames(ids);
        const QHash<QString, QString> found = co_await reading;
        // The panel may have been destroyed during the wait, so it is checked before its members
        // are touched.
        if (!self) co_return;
        self->names.insert(found);
        self->showTiles();
      }(QPointer<AdminRecentActivityPanel>(this), missing),
      "AdminRecentActivityPanel.names");
}
