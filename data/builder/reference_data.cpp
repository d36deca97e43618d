#include "reference_data.h"

#include "store/reference_update.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace zlv::refdata {
namespace {

using nlohmann::json;

json ReadSection(const std::filesystem::path& masterDir, const std::string& name) {
  const auto file = masterDir / (name + ".json");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  try {
    return json::parse(in).at(name);
  } catch (const json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

bool AllDigits(const std::string& text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The package keeps each postal code's towns compactly: a value is one town name, or a list in
// which a number switches to another municipality and a string is a town of the current one.
// The five-digit entry is read first and supplies the municipality when the seven-digit entry
// starts with a town. Each municipality that ends up with a town is one row for the code.
class PostalDecoder {
 public:
  PostalDecoder(const std::set<int>& known, const std::string& digits)
      : known_(known), digits_(digits) {}

  void Read(const json& value) {
    if (value.is_array()) {
      for (const auto& item : value) ReadItem(item);
    } else if (!value.is_null()) {
      ReadItem(value);
    }
  }

  std::vector<int> Municipalities() const { return found_; }

 private:
  void ReadItem(const json& item) {
    if (item.is_number_integer()) {
      current_ = item.get<int>();
      if (!known_.contains(current_)) Fail("unknown municipality " + std::to_string(current_));
    } else if (item.is_string()) {
      if (current_ == 0) Fail("a town without a municipality");
      if (std::find(found_.begin(), found_.end(), current_) == found_.end()) {
        found_.push_back(current_);
      }
    } else {
      Fail("unexpected value " + item.dump());
    }
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("postal code " + digits_ + ": " + what);
  }

  const std::set<int>& known_;
  const std::string& digits_;
  int current_ = 0;
  std::vector<int> found_;
};

}  // namespace

int LoadDataVersion(const std::filesystem::path& masterDir) {
  const auto file = masterDir.parent_path() / "package.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string version;
  try {
    version = json::parse(in).at("version").get<std::string>();
  } catch (const json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  const auto dataVersion = DataVersionOf(version);
  if (!dataVersion) {
    throw std::runtime_error(file.string() + ": version " + version +
                             " is not three numbers 0-99 joined by dots");
  }
  return *dataVersion;
}

ReferenceData LoadReferenceData(const std::filesystem::path& masterDir) {
  ReferenceData data;
  // nlohmann's objects keep their keys sorted, so every list below comes out in code order.
  const json pref = ReadSection(masterDir, "pref");
  const json city = ReadSection(masterDir, "city");
  const json zip5 = ReadSection(masterDir, "zip5");
  const json zip7 = ReadSection(masterDir, "zip7");
  for (const auto& [key, value] : pref.items()) {
    if (!AllDigits(key, 2)) throw std::runtime_error("bad prefecture code " + key);
    data.prefectures.push_back({std::stoi(key), value.at(0).get<std::string>()});
  }
  std::set<int> known;
  for (const auto& [key, value] : city.items()) {
    if (!AllDigits(key, 5)) throw std::runtime_error("bad municipality code " + key);
    data.municipalities.push_back({std::stoi(key), value.at(0).get<std::string>()});
    known.insert(data.municipalities.back().code);
  }
  for (const auto& [digits, value] : zip7.items()) {
    if (!AllDigits(digits, 7)) throw std::runtime_error("bad postal code " + digits);
    PostalDecoder decoder(known, digits);
    if (auto head = zip5.find(digits.substr(0, 5)); head != zip5.end()) decoder.Read(*head);
    decoder.Read(value);
    for (int municipality : decoder.Municipalities()) {
      data.postalCodes.push_back({digits, municipality});
    }
  }
  return data;
}

}  // namespace zlv::refdata
