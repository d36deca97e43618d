// The real dialogs: topmost message boxes with Japanese button captions, the Qt save dialog,
// the bell, the taskbar attention flag and the desktop's file opener.
#pragma once

#include "app/user_prompts.h"

namespace Unizelvino {

class QtPrompts : public UserPrompts {
 public:
  void Information(QWidget* parent, const QString& title, const QString& text) override;
  void Plain(QWidget* parent, const QString& text) override;
  void Warning(QWidget* parent, const QString& title, const QString& text,
               const QString& details) override;
  bool Question(QWidget* parent, const QString& title, const QString& text,
                bool noIsDefault) override;
  int Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
             int defaultButton) override;
  SaveChoice SaveFileName(QWidget* parent, const QString& title, const QStringList& fileTypes,
                          int fileType, const QString& folder,
                          const QString& proposedName) override;
  bool OpenWithDefaultProgram(const QString& path) override;
  bool EditConnection(QWidget* parent, const std::filesystem::path& programFolder,
                      const QString& problem) override;
  void Beep() override;
  void Alert(QWidget* window) override;
};

}  // namespace Unizelvino
