#pragma once
// The client of the server's brand kit: the saved letterhead design, and the letterheads, business
// cards, staff ID cards and letters the server draws from the business's details. The client sends
// only the user's choices and texts and gets back where the finished PDF is downloaded from.

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/assistant/kesu_document.h"
#include "kit/task.h"
#include "kit/value.h"

// A file picked on the device and sent inline with a request.
struct BrandKitFile {
  QByteArray bytes;
  QString name;
  QString mimeType;

  kit::Map toJson() const;
  // "application/pdf", "image/png" or "image/jpeg" by the name's ending (any case); empty for others.
  static QString mimeFor(const QString &fileName);
};

struct BrandKitSignatory {
  QString name;
  QString title;
};

// The three letterhead designs, in the order they are shown.
struct BrandKitDesign {
  QString key;
  QString name;
};
const QList<BrandKitDesign> &brandKitDesigns();
QString brandKitDesignName(const QString &key);

class BrandKitService {
 public:
  explicit BrandKitService(QString businessId = {}) : businessId(std::move(businessId)) {}

  kit::Task<kit::Map> setDefaultDesign(QString design) const;
  // `kind`: "letterhead", "business_card" or "id_card".
  kit::Task<KesuDocument> render(QString design, QString kind, kit::Map person = {}, std::optional<BrandKitFile> photo = std::nullopt) const;
  kit::Task<KesuDocument> composeLetter(QString title, QString markdown, QList<BrandKitSignatory> signatories,
                                        std::optional<BrandKitFile> letterhead, bool plain, QString date, QString reference) const;

  const QString &business() const { return businessId; }

 private:
  kit::Task<kit::Map> post(QString path, kit::Map body) const;
  QString businessId;
};
