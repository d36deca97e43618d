#include "run/run_estimate.h"

#include "run/run_config.h"

namespace zlv {
namespace {

// Listings a pair reads on average, after the listings already read are skipped: 1.47 to 1.48
// over the wards of 東京都 in the simulator, which follows the real postal data.
constexpr double kListingsPerPair = 1.5;

}  // namespace

long long EstimatedPauseSeconds(std::size_t targets, std::size_t genreEntries, int pauseScale) {
  const double addressMs = static_cast<double>(ScaledPauseMs(kAddressPauseMs, pauseScale));
  const double listingMs = static_cast<double>(ScaledPauseMs(kListingPauseMs, pauseScale));
  const double pairs = static_cast<double>(targets) * static_cast<double>(genreEntries);
  const double ms = static_cast<double>(targets) * addressMs + pairs * kListingsPerPair * listingMs;
  return static_cast<long long>(ms / 1000.0 + 0.5);
}

std::string PauseEstimateText(long long seconds) {
  const long long minutes = (seconds + 30) / 60;
  std::string text;
  if (minutes < 1) {
    text = "1 分未満";
  } else if (minutes < 60) {
    text = "約 " + std::to_string(minutes) + " 分";
  } else {
    text = "約 " + std::to_string(minutes / 60) + " 時間";
    if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " 分";
  }
  return text + "（待ち時間の目安）";
}

}  // namespace zlv
