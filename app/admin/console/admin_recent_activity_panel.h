#pragma once
// The dashboard's last panel: the five newest audited staff decisions, live, one line each, and a way
// to the audit log.

#include <QFrame>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

#include "app/admin/console/admin_monitor_records.h"
#include "kit/stream.h"

class AdminService;
class QStackedWidget;
class QVBoxLayout;

class AdminRecentActivityPanel : public QFrame {
  Q_OBJECT
 public:
  explicit AdminRecentActivityPanel(QWidget *parent = nullptr);
  ~AdminRecentActivityPanel() override;

  // The tiles' titles and subtitles as shown, for reading back.
  QStringList tileTexts() const;

  // The subtitle of a tile: the note, the target's short id and the time, joined with " - ".
  static QString subtitleOf(const AdminAuditRecord &record, const QString &adminName = {});

 private:
  void received(const QList<AdminAuditRecord> &list);
  void showTiles();
  void learnNames();

  QStackedWidget *body;
  QWidget *tilesPage;
  QVBoxLayout *tiles;
  QList<AdminAuditRecord> newest;
  QHash<QString, QString> names;
  QSet<QString> asked;
  kit::Subscription subscription;
};
