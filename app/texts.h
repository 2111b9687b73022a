// The windows' texts through the run's catalogue (run/catalogue.h), as Qt strings.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

#include "run/catalogue.h"

// `czech` in the shown language.
inline QString Tq(std::string_view czech) {
  const std::string_view shown = Tr(czech);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// `czech` in the shown language with %1 to %9 replaced by `values`.
inline QString TqArgs(std::string_view czech, std::initializer_list<std::string_view> values) {
  return QString::fromStdString(TrArgs(czech, values));
}
