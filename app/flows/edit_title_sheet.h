#pragma once
// The owner's editor of a Flow video's title and its colour, with a live preview of the chip drawn over
// the video. Its height on the video is set when the video is composed and is not changed here.

#include <QList>
#include <QString>
#include <QWidget>

#include "app/flows/explore_service.h"
#include "app/flows/explore_video_record.h"
#include "kit/task.h"

class BusyButton;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class FlowTitleChip;

class EditTitleSheet : public QWidget {
  Q_OBJECT
 public:
  EditTitleSheet(ExploreService service, ExploreVideoRecord record, QWidget *parent = nullptr);

  // Opens the sheet over the navigator of `context`; true once a title was saved.
  static kit::Task<bool> show(QWidget *context, ExploreService service, ExploreVideoRecord record);

  kit::Task<void> save();
  void chooseColor(const QString &color);

  QString chosenColor() const { return color; }
  bool isSaving() const { return saving; }
  QPlainTextEdit *field() const { return text; }
  QLabel *counter() const { return length; }
  FlowTitleChip *preview() const { return chip; }
  QLabel *noTitle() const { return empty; }
  QList<QAbstractButton *> colorButtons() const { return discs; }
  BusyButton *saveButton() const { return saveControl; }

 private:
  void refresh();

  ExploreService service;
  ExploreVideoRecord record;
  QString color;
  bool saving = false;

  QPlainTextEdit *text = nullptr;
  QLabel *length = nullptr;
  FlowTitleChip *chip = nullptr;
  QLabel *empty = nullptr;
  QList<QAbstractButton *> discs;
  BusyButton *saveControl = nullptr;
};
