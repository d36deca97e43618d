// The reference database as the simulator sees it: prefectures, cities and postal code rows,
// read once at start-up (texts UTF-8).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlv::sim {

struct Area {
  int key = 0;
  std::string name;
};

struct City {
  int areaKey = 0;
  int cityKey = 0;
  std::string name;
  std::vector<std::size_t> rows;  // indexes into posts(), in ID order
};

struct PostRow {
  long long id = 0;
  int areaKey = 0;
  int cityKey = 0;
  std::string postNum;
  int addressCheck = 0;
  std::size_t city = 0;  // index into cities()
};

class ReferenceData {
 public:
  // Throws std::runtime_error when the file cannot be opened or lacks a table.
  static ReferenceData Load(const std::filesystem::path& dbFile);

  const std::vector<Area>& areas() const { return areas_; }
  const std::vector<City>& cities() const { return cities_; }   // by AreaKey, CityKey
  const std::vector<PostRow>& posts() const { return posts_; }  // by ID

  const Area* FindArea(int key) const;
  std::optional<std::size_t> FindCity(int areaKey, int cityKey) const;
  std::optional<std::size_t> FindCityByName(int areaKey, std::string_view name) const;
  // The city whose prefecture name followed by its own name is fullName.
  std::optional<std::size_t> FindCityByFullName(std::string_view fullName) const;
  // The first row (lowest ID) holding the postal code.
  std::optional<std::size_t> FirstRowOf(std::string_view postNum) const;
  std::string AreaName(int key) const;
  // City names in CP932, indexed like cities(), for the system's own text comparisons.
  const std::vector<std::string>& cityNamesCp932() const { return cityNamesCp932_; }

 private:
  std::vector<Area> areas_;
  std::vector<City> cities_;
  std::vector<PostRow> posts_;
  std::vector<std::string> cityNamesCp932_;
  std::map<std::pair<int, int>, std::size_t> cityIndex_;
  std::map<std::string, std::size_t, std::less<>> cityByFullName_;
  std::map<std::string, std::size_t, std::less<>> firstRow_;
};

}  // namespace zlv::sim
