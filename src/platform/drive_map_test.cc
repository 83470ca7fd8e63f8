/*
 * Checks DriveMap in both directions, and the paths it must refuse with an error.
 */
#include "platform/drive_map.h"

#include <gtest/gtest.h>

namespace xfr::platform {
namespace {

TEST(DriveMap, TranslatesBothWays) {
  DriveMap map;
  // The lower-case letter and the trailing slash test the fixed form made by Set: "D:\" paths must
  // find this entry, and no double slash may appear in the results.
  map.Set('d', "/srv/data/");
  map.Set('C', "/opt/prog");
  struct Case {
    const char* windows;
    const char* host;
  } cases[] = {
      {"D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001", "/srv/data/STUDIO/2022/740-2022/ARCHIVI/001"},
      {"d:\\x", "/srv/data/x"},
      {"C:\\", "/opt/prog/"},
      {"C:", "/opt/prog"},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_TRUE(map.ToHost(c.windows, &host).ok()) << c.windows;
    EXPECT_EQ(host, c.host);
  }
  std::string windows;
  ASSERT_TRUE(map.ToWindows("/srv/data/STUDIO/x.txt", &windows).ok());
  EXPECT_EQ(windows, "D:\\STUDIO\\x.txt");
  ASSERT_TRUE(map.ToWindows("/opt/prog", &windows).ok());
  // The mapped folder itself leaves no rest, which is written as the drive's root and not as a
  // bare "C:".
  EXPECT_EQ(windows, "C:\\");
}

TEST(DriveMap, UnmappedDriveIsAnErrorNamingThePath) {
  DriveMap map;
  map.Set('D', "/srv/data");
  std::string host;
  Status st = map.ToHost("E:\\EXPORT\\740-ANA", &host);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("E:\\EXPORT\\740-ANA"), std::string::npos);
  // Refused for its form, before any drive is looked up: the second character is not a colon.
  EXPECT_FALSE(map.ToHost("\\STUDIO", &host).ok());
  std::string windows;
  EXPECT_FALSE(map.ToWindows("/srv/database", &windows).ok());  // a sibling sharing a prefix is not inside
}

}  // namespace
}  // namespace xfr::platform
