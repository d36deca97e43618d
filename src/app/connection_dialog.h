// 接続先の設定: the [Network] roots and the certificate file, edited in the window, judged as a
// run judges them, tried against the services, and written back to db/zlv.ini.
#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <memory>

#include "app/connection_check.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Unizelvino {

class ConnectionDialog : public QDialog {
  Q_OBJECT

 public:
  // problem: why the dialog opened by itself (shown on top); empty when the user opened it.
  ConnectionDialog(std::filesystem::path programFolder, const QString& problem,
                   QWidget* parent = nullptr);
  // A check still running is cancelled and waited for: it tells this dialog of its answers.
  ~ConnectionDialog() override;

  // The fields in the order of their keys: PortalRoot, PostalLookupRoot, PostalSiteRoot, CaFile.
  static constexpr int kFields = 4;
  std::array<QLineEdit*, kFields> edits{};
  std::array<QLabel*, kFields> problems{};  // beside each field; empty when it is acceptable
  std::array<QLabel*, 3> answers{};  // the check's result for each root, under its field; the
                                     // library's own words, if any, as its tooltip
  QPushButton* btnCaFile = nullptr;
  QPushButton* btnCheck = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;

  // Starts one GET of each non-empty root's "/", at most RequestSeconds 10 each, off the
  // window's thread; the answers appear as they come, and checkFinished follows the last.
  void CheckConnections();
  bool Checking() const { return check_ != nullptr; }
  // Writes the four keys; false (and told beside the buttons) when the file refused it.
  bool Save();

  // Closing the dialog, however it closes, cancels a check still running.
  void done(int result) override;

 signals:
  void checkFinished();

 private slots:
  // The check's answers that came, shown; the end of the check once the last has come.
  void ShowCheckAnswers();

 private:
  void Validate();
  void ChooseCaFile();

  std::filesystem::path programFolder_;
  std::filesystem::path file_;
  QLabel* lblSaveProblem_ = nullptr;
  QLabel* banner_ = nullptr;                // the message the dialog opened with, while it stands
  std::array<QString, 3> asked_;            // each root's value as the check asked it; empty
                                            // when it was not asked or has changed since
  std::unique_ptr<ConnectionCheck> check_;  // none while no check runs
};

}  // namespace Unizelvino
