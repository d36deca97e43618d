// The window's handlers run their bodies through Guarded: no exception ever leaves an event
// handler; a database error is reported in a message box and the window stays usable.
#pragma once

#include <QString>
#include <exception>

#include "app/frm_main.h"
#include "store/store.h"

namespace Unizelvino {

QString DatabaseErrorText(const char* detail);
QString UnexpectedErrorText(const char* detail);
inline const QString kDatabaseErrorTitle = QStringLiteral("データベースエラー");

template <class Body>
bool TFrmMain::Guarded(Body&& body) {
  try {
    body();
    return true;
  } catch (const zlv::StoreError& error) {
    ReportError(kDatabaseErrorTitle, DatabaseErrorText(error.what()));
  } catch (const std::exception& error) {
    ReportError(QStringLiteral("Error"), UnexpectedErrorText(error.what()));
  } catch (...) {
    ReportError(QStringLiteral("Error"), UnexpectedErrorText(""));
  }
  return false;
}

}  // namespace Unizelvino
