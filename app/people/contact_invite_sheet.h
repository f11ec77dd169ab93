#pragma once
// The sheet in which the user invites phone contacts: one at a time by SMS or WhatsApp, a selection in
// one SMS, or everyone by WhatsApp through the backend. `message` is the text every invite carries.

#include <QSet>
#include <QString>
#include <QWidget>

#include "app/people/contact_invite_service.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class ContactInviteSheet : public QWidget {
  Q_OBJECT
 public:
  explicit ContactInviteSheet(QString message, QWidget *parent = nullptr);

  // Shows the sheet over `context` and completes when it is closed.
  static kit::Task<void> show(QWidget *context, QString message);

 private:
  kit::Task<void> loadContacts();
  void filter(const QString &text);
  void toggleSelectionMode();
  void toggleSelected(const PhoneContactInvite &contact);
  kit::Task<void> sendSms(PhoneContactInvite contact);
  kit::Task<void> sendWhatsApp(PhoneContactInvite contact);
  kit::Task<void> sendBulkSms();
  kit::Task<void> confirmAndInviteAllByWhatsApp();
  void refresh();

  ContactInviteService service;
  QString message;
  QList<PhoneContactInvite> all, shown;
  bool loading = true;
  QString error;
  bool selecting = false;
  QSet<QString> selected;
  bool sendingSms = false, sendingWhatsApp = false;

  QLabel *title;
  QLabel *subtitle;
  QPushButton *selectButton;
  QLineEdit *search;
  QPushButton *inviteAll;
  QVBoxLayout *bodyLayout;
  QWidget *body = nullptr;
};
