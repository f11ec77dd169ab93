#pragma once
// The read-only card of a verified business, opened from a conversation with it: logo, name,
// category, description and contact details, and a private chat with the owner.

#include <QString>
#include <QWidget>

#include <optional>

#include "kit/task.h"
#include "kit/value.h"

class BusyButton;
class QPushButton;
class QStackedWidget;

class PublicBusinessProfileScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PublicBusinessProfileScreen(QString businessId, QWidget *parent = nullptr);
  ~PublicBusinessProfileScreen() override;

  // "loading", "missing" (missing, unreadable or not verified) or "shown".
  QString state() const { return shownState; }
  BusyButton *chatButton() const { return chat; }
  // The contact rows shown, in order, as their texts.
  QStringList contactTexts() const;
  // The address the website row opens: "https://" put before a text that does not start with "http".
  static QString websiteAddress(const QString &website);

  kit::Task<void> openChat();
  void openWebsite();

 private:
  void present(const std::optional<kit::Map> &profile);

  QString businessId;
  QString website;
  QString shownState = QStringLiteral("loading");
  QStackedWidget *body;
  BusyButton *chat = nullptr;
  QStringList contacts;
  bool opening = false;
};
