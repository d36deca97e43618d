#pragma once

#include <QString>

namespace zlv::test {

// Address of the private session bus the tests started; empty when they run without one.
inline QString& PrivateBusAddress() {
  static QString address;
  return address;
}

}  // namespace zlv::test
