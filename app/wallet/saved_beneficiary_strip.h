#pragma once
// The row of saved payees above a number field: a tap picks one, a long press (or a right click)
// hands it to the owner at once, which removes it. Shows nothing at all for an empty list.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/wallet/saved_beneficiary.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

class SavedBeneficiaryStrip : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void(const SavedBeneficiary &)>;

  SavedBeneficiaryStrip(Action onPick, Action onLongPress, QWidget *parent = nullptr);

  // `fieldText` is the owner's number field, trimmed: the chip whose value equals it shows selected.
  void setEntries(const QList<SavedBeneficiary> &entries, const QString &fieldText);
  void setFieldText(const QString &fieldText);
  const QList<SavedBeneficiary> &entries() const { return shown; }

 private:
  void rebuild();

  Action pick;
  Action longPress;
  QList<SavedBeneficiary> shown;
  QString selectedValue;
  QLabel *heading;
  QScrollArea *scroller;
  QWidget *row;
  QHBoxLayout *chips;
};
