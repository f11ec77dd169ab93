#pragma once
// Operational settings that are not money settings: app releases per platform, the ads sync, the
// assistant's monthly budget and the pinned follow suggestions. Each card reads and saves its own key
// on the server; a secret shows only that one is set. Build readiness is one tap away.

#include <QFrame>
#include <QHash>
#include <QList>
#include <QWidget>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"
#include "kit/value.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QGridLayout;
class QVBoxLayout;

class AdminSettingsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminSettingsScreen(QWidget *parent = nullptr);
  QPushButton *readinessButton() const { return readiness; }

 private:
  QPushButton *readiness;
};

// One card editing one configuration key.
class AdminConfigSection : public QFrame {
  Q_OBJECT
 public:
  enum class Kind { integer, number, money, text, url, secret };
  struct Field {
    QString path;
    QString label;
    Kind kind;
  };

  AdminConfigSection(QString key, QString title, QString description, QList<Field> fields, QWidget *parent = nullptr);

  // What a stored value shows as in a field of `kind` (money in whole units with a fractional part).
  static QString shownText(const kit::Value &stored, Kind kind);
  // What a typed text is sent as; nullopt when it is refused. An empty text is null.
  static std::optional<kit::Value> sentValue(const QString &typed, Kind kind);

  QLineEdit *fieldOf(const QString &path) const { return edits.value(path); }
  QPushButton *saveButton() const { return save; }
  QString errorText() const;
  QString lastChangedText() const;
  bool isLoading() const { return loading; }
  // The changed fields' paths and values as they would be sent, in field order; refused paths apart.
  kit::Map changes(QStringList *refused = nullptr) const;

  void reload();

 private:
  kit::Task<void> load();
  kit::Task<void> saveChanges();
  void refresh();

  AdminService service;
  QString key;
  QString title;
  QList<Field> fields;
  QHash<QString, QLineEdit *> edits;
  QProgressBar *progress;
  QWidget *fieldBox;
  QLabel *error;
  QPushButton *save;
  QLabel *lastChanged;
  kit::Map data;
  QStringList secretsSet;
  bool loading = true;
  bool saving = false;
};

// The pinned follow suggestions (key "discover"): user ids with the reason shown, in order.
class AdminPinnedSection : public QFrame {
  Q_OBJECT
 public:
  struct Entry {
    QString uid;
    QString reason;
    bool operator==(const Entry &) const = default;
  };
  static constexpr int maxEntries = 20;

  explicit AdminPinnedSection(QWidget *parent = nullptr);

  QList<Entry> entries() const { return edited; }
  QPushButton *addButton() const { return add; }
  QPushButton *saveButton() const { return save; }
  QString errorText() const;
  // The row editors, in order.
  QList<QLineEdit *> uidFields() const;
  QList<QLineEdit *> reasonFields() const;
  QList<QPushButton *> removeButtons() const;
  bool isLoading() const { return loading; }

 private:
  kit::Task<void> load();
  kit::Task<void> saveList();
  void rebuildRows();
  void refresh();

  AdminService service;
  QList<Entry> edited;
  QList<Entry> lastRead;
  QProgressBar *progress;
  QVBoxLayout *rows;
  QLabel *error;
  QPushButton *add;
  QPushButton *save;
  bool loading = true;
  bool saving = false;
};
