#pragma once
// Inviting people from the phone's address book: one contact by SMS or WhatsApp (the device's own apps
// send), several in one SMS, or all of them by WhatsApp through the backend. Every failure is a
// kit::UserError whose text is the sentence to show.

#include <QList>
#include <QString>

#include <memory>

#include "kit/task.h"

// One inviteable number of one contact.
struct PhoneContactInvite {
  QString name;             // the trimmed display name, or the number when there is none
  QString phone;            // as stored, trimmed
  QString normalizedPhone;  // the address book's normalised form, else `phone`; what sending uses
  QString key() const { return normalizedPhone + u'|' + name; }
};

struct BulkWhatsAppInviteResult {
  qint64 sent = 0;
  qint64 failed = 0;
  qint64 skipped = 0;  // already invited
};

// The phone's address book, where the platform has one.
class PhoneContacts {
 public:
  enum class Permission { granted, limited, refused };
  struct Number {
    QString number;
    QString normalized;
  };
  struct Entry {
    QString displayName;
    QList<Number> numbers;
  };
  virtual ~PhoneContacts() = default;
  virtual Permission requestPermission() = 0;
  virtual QList<Entry> all() = 0;
};

class ContactInviteService {
 public:
  // Without an address book (the desktop), loading contacts fails with the sentence that says where
  // contact invites work.
  explicit ContactInviteService(std::shared_ptr<PhoneContacts> contacts = {});

  kit::Task<QList<PhoneContactInvite>> loadPhoneContacts() const;
  kit::Task<void> inviteBySms(PhoneContactInvite contact, QString message) const;
  kit::Task<void> inviteByWhatsApp(PhoneContactInvite contact, QString message) const;
  kit::Task<void> inviteManyBySms(QList<PhoneContactInvite> contacts, QString message) const;
  kit::Task<BulkWhatsAppInviteResult> sendBulkWhatsAppInvites(QList<PhoneContactInvite> contacts) const;

  // "sms:" + the numbers joined with commas + "?body=" + the message encoded.
  static QString smsUri(const QStringList &numbers, const QString &message);
  // The click-to-chat address of WhatsApp, ending in a slash.
  static QString whatsAppBase();

  // Where the app finds the phone's address book; none on the desktop. For tests and phone builds.
  static void setPhoneContacts(std::shared_ptr<PhoneContacts> contacts);

 private:
  std::shared_ptr<PhoneContacts> book;
};
