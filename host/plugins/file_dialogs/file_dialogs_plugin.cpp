// Open and save dialogs.
#include "host/plugins/file_dialogs/file_dialogs_plugin.h"

#include "host/plugins/plugins.h"

#include <QFileDialog>
#include <QPointer>

namespace host::plugins {

// Extensions are expected without a dot, since "*." is put in front of each: png and jpg labelled
// Images become "Images (*.png *.jpg)". An empty filter list gives an empty string.
QString FileDialogFilter(const QList<kit::FileFilter> &filters) {
  QStringList parts;
  for (const auto &f : filters) {
    QStringList patterns;
    for (const auto &ext : f.extensions) patterns << QStringLiteral("*.") + ext;
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    parts << QStringLiteral("%1 (%2)").arg(f.label, patterns.join(QLatin1Char(' ')));
  }
  return parts.join(QStringLiteral(";;"));
}

namespace {

class FileDialogs : public kit::FileDialogFacility {
 public:
  explicit FileDialogs(QWidget *view) : view(view) {}
  QStringList openFiles(const kit::OpenFileOptions &o) override {
    const QString filter = FileDialogFilter(o.filters);
    if (o.multiple) return QFileDialog::getOpenFileNames(parent(), o.title, o.initialDirectory, filter);
    const QString one = QFileDialog::getOpenFileName(parent(), o.title, o.initialDirectory, filter);
    // Qt hands back an empty name when the user cancels. It becomes an empty list here, not a list
    // holding one empty path.
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
  std::optional<QString> saveFile(const kit::SaveFileOptions &o) override {
    QString start = o.initialDirectory;
    // Directory and name travel as one path: "/home/docs" and "a.txt" become "/home/docs/a.txt".
    // Without a directory the name stands alone.
    if (!o.suggestedName.isEmpty()) start = start.isEmpty() ? o.suggestedName : start + QLatin1Char('/') + o.suggestedName;
    const QString path = QFileDialog::getSaveFileName(parent(), o.title, start, FileDialogFilter(o.filters));
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

 private:
  // Turns null when the widget is destroyed, as this shared facility may outlive it; dialogs then
  // open without a parent.
  QPointer<QWidget> view;
  QWidget *parent() const { return view ? view->window() : nullptr; }
};

}  // namespace

void RegisterFileDialogs(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().fileDialogs = std::make_shared<FileDialogs>(registrar.view());
}

}  // namespace host::plugins
