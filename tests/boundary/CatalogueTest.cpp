// The tag catalogue.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TolpTags.h"

namespace tolp {
namespace {

TEST(TagCatalogueTest, NamesAndValuesAreOneToOne) {
  std::set<std::string> names;
  std::set<uint32_t> values;
  for (const TagInfo& t : kTagCatalogue) {
    names.insert(t.name);
    values.insert(t.value);
    // Comparing addresses rather than contents shows that the lookup finds this very entry; of two
    // entries sharing a name, at least one would fail here.
    EXPECT_EQ(findTag(std::string_view(t.name)), &t);
    EXPECT_EQ(findTag(t.value), &t);
  }
  // A set drops repeats, so a shared name or value leaves it smaller than the catalogue.
  EXPECT_EQ(names.size(), kTagCount);
  EXPECT_EQ(values.size(), kTagCount);
  // A few values other components rely on.
  EXPECT_EQ(ANDROID_CONTROL_AE_REGIONS, 0x00010004u);
  EXPECT_EQ(TAG_ZOOM_DONE, 0x900D00E2u);
  EXPECT_EQ(TAG_WARP_RATIO, 0xF002000Au);
  EXPECT_EQ(findTag(std::string_view("TAG_HAL_CAPACITY"))->type, TagType::I64);
  EXPECT_EQ(findTag(std::string_view("MTK_3A_EXIF_METADATA"))->type, TagType::Meta);
  EXPECT_EQ(findTag(std::string_view("NO_SUCH_TAG")), nullptr);
}

}  // namespace
}  // namespace tolp
