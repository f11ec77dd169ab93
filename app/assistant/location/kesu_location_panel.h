#pragma once
// The location panel above the chat: "Use my location", the saved place as a chip (a press closes the
// panel), "Navigate" when the place has a map point, the status line, and the State, LGA and City
// fields (side by side from 640 pixels wide, stacked below).

#include <QWidget>

class KesuLocationContext;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class KesuLocationPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int sideBySideWidth = 640;

  explicit KesuLocationPanel(KesuLocationContext *context, QWidget *parent = nullptr);

  QLineEdit *stateField() const { return state; }
  QLineEdit *lgaField() const { return lga; }
  QLineEdit *cityField() const { return city; }
  QPushButton *detectButton() const { return detect; }
  QPushButton *placeChip() const { return place; }
  QPushButton *navigateChip() const { return navigate; }
  QLabel *statusLine() const { return status; }
  bool fieldsSideBySide() const;

  // Opens a map link in the browser; "Could not open the map." when it cannot. An empty link does nothing.
  static void openMap(QWidget *context, const QString &link);

 signals:
  void closeRequested();
  void navigateRequested(const QString &mapsUrl);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void refresh();
  void fillFields();
  void typed();

  KesuLocationContext *context;
  QPushButton *detect = nullptr;
  QPushButton *place = nullptr;
  QPushButton *navigate = nullptr;
  QLabel *status = nullptr;
  QLineEdit *state = nullptr;
  QLineEdit *lga = nullptr;
  QLineEdit *city = nullptr;
  QBoxLayout *fields = nullptr;
};
