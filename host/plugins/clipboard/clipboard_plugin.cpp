// The clipboard with text, images and files (files travel as a text/uri-list).
#include "host/plugins/plugins.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace host::plugins {
namespace {
class Clipboard : public kit::ClipboardFacility {
 public:
  QString text() const override { return board() ? board()->text() : QString(); }
  void setText(const QString &t) override { if (board()) board()->setText(t); }
  QImage image() const override { return board() ? board()->image() : QImage(); }
  void setImage(const QImage &i) override { if (board()) board()->setImage(i); }
  QStringList files() const override {
    QStringList paths;
    const QMimeData *data = board() ? board()->mimeData() : nullptr;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl &url : data->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
  }
  void setFiles(const QStringList &paths) override {
    if (!board()) return;
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const auto &p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    board()->setMimeData(data);
  }

 private:
  static QClipboard *board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }
};
}  // namespace

void RegisterClipboard(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().clipboard = std::make_shared<Clipboard>();
}

}  // namespace host::plugins
