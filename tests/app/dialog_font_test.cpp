// Every dialog speaks in the window's font: the message boxes, the save dialog and the
// connection dialog as the real prompts open them, and the manual's window. They are windows
// of their own, which take no font from the main window.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "app/manual_window.h"
#include "app/qt_prompts.h"
#include "window_fixture.h"

namespace zlv::test {
namespace {

struct Face {
  QString family;
  int pixelSize;
  bool operator==(const Face&) const = default;
};

Face FaceOf(const QWidget* widget) {
  const QFontInfo shown(widget->font());
  return {shown.family(), shown.pixelSize()};
}

// The faces of the dialog the real prompts open, read while it is open, and of its labels
// (the text the user reads); then the dialog is closed.
template <class Show>
std::vector<Face> FacesOfOpenDialog(Show show) {
  std::vector<Face> faces;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    faces.push_back(FaceOf(dialog));
    for (const QLabel* label : dialog->findChildren<QLabel*>()) faces.push_back(FaceOf(label));
    dialog->reject();
  });
  show();
  return faces;
}

TEST_F(WindowTest, DialogsUseTheWindowsFont) {
  InstallDatabase();
  auto& w = Open();
  const Face windowFace = FaceOf(&w);
  Unizelvino::QtPrompts real;
  const struct {
    const char* name;
    std::function<void()> show;
  } dialogs[] = {
      {"notice",
       [&] { real.Information(&w, QStringLiteral("設定エラー"), QStringLiteral("本文")); }},
      {"question",
       [&] { real.Question(&w, QStringLiteral("確認"), QStringLiteral("本文"), false); }},
      {"save dialog",
       [&] {
         real.SaveFileName(&w, QStringLiteral("保存先"), {QStringLiteral("CSVファイル (*.csv)")}, 0,
                           QString(), QStringLiteral("a.csv"));
       }},
      {"connection dialog", [&] { real.EditConnection(&w, home.path(), QString()); }},
  };
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    const std::vector<Face> faces = FacesOfOpenDialog(dialog.show);
    ASSERT_FALSE(faces.empty());
    for (const Face& face : faces) {
      EXPECT_EQ(face, windowFace) << face.family.toStdString() << " " << face.pixelSize;
    }
  }

  w.btnHelp->click();
  auto* manual = w.findChild<Unizelvino::ManualWindow*>();
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(FaceOf(manual), windowFace);
}

}  // namespace
}  // namespace zlv::test
