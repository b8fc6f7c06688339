// EXIF and XMP as chromavue-sim reads and rewrites them, on whole and damaged blocks.
#include "sim/exif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string U16(int v, bool big) {
  return big ? std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}
             : std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(int v, bool big) {
  return big ? U16(0, big) + U16(v, big) : U16(v, big) + U16(0, big);
}

// IFD0 with the orientation and one more tag (ImageWidth, 7), no next IFD.
std::string Block(int orientation, bool big) {
  return std::string(big ? "MM" : "II") + U16(42, big) + U32(8, big) + U16(2, big) +
         U16(0x0100, big) + U16(3, big) + U32(1, big) + U16(7, big) + U16(0, big) +
         U16(0x0112, big) + U16(3, big) + U32(1, big) + U16(orientation, big) + U16(0, big) +
         U32(0, big);
}

int Orientation(const std::string& b) {
  return ExifOrientation(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

TEST(Exif, OrientationIsReadAndDamagedBlocksReadAsUpright) {
  const std::string good = Block(6, false);
  struct Case {
    std::string Block;
    int Expected;
  };
  const Case cases[] = {
      {good, 6},
      {Block(8, true), 8},
      {Block(9, false), 1},                                        // out of range
      {good.substr(0, 20), 1},                                     // cut inside IFD0
      {"XX" + good.substr(2), 1},                                  // no byte order
      {good.substr(0, 4) + U32(4000, false) + good.substr(8), 1},  // IFD0 beyond the end
      // More entries than bytes: those there are read, up to the end.
      {good.substr(0, 8) + U16(60000, false) + good.substr(10), 6},
      {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Expected, Orientation(c.Block)) << c.Block.size();
}

TEST(Exif, RewrittenBlocksKeepTheOtherTagsAndLoseTheOrientation) {
  for (const bool big : {false, true}) {
    const std::string in = Block(6, big);
    const std::vector<uint8_t> out =
        ExifWithoutOrientation(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    ASSERT_FALSE(out.empty());
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(1, Orientation(text));
    // IFD0 now holds ImageWidth alone.
    const size_t ifd = big ? static_cast<size_t>(static_cast<uint8_t>(text[7]))
                           : static_cast<size_t>(static_cast<uint8_t>(text[4]));
    ASSERT_LT(ifd + 14, text.size());
    EXPECT_EQ(U16(1, big), text.substr(ifd, 2));
    EXPECT_EQ(U16(0x0100, big), text.substr(ifd + 2, 2));
  }
  const std::string cut = Block(6, false).substr(0, 12);
  EXPECT_TRUE(
      ExifWithoutOrientation(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()).empty());
}

std::vector<uint8_t> Rewritten(const std::string& b) {
  return ExifWithoutOrientation(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// Little-endian: IFD0 (ImageWidth and the orientation) at 8, its next-IFD offset at 34, then
// IFD1 with the thumbnail's offset and length at 38, the thumbnail at 68.
std::string WithThumbnail(uint32_t next, uint32_t thumbAt, uint32_t thumbLength,
                          int ifd1Count = 2) {
  std::string b = Block(6, false).substr(0, 34) + U32(static_cast<int>(next), false);
  b += U16(ifd1Count, false) + U16(0x0201, false) + U16(4, false) + U32(1, false) +
       U32(static_cast<int>(thumbAt), false) + U16(0x0202, false) + U16(4, false) + U32(1, false) +
       U32(static_cast<int>(thumbLength), false) + U32(0, false);
  return b + std::string(8, '\xAB');  // the thumbnail
}

// IFD1 and its thumbnail are zeroed only where they lie after the header and outside IFD0;
// anywhere else the block is damaged. A next-IFD offset of 2 used to zero the header itself.
TEST(Exif, TheThumbnailGoesOnlyFromWhereItCanLie) {
  const std::string good = WithThumbnail(38, 68, 8);
  const std::vector<uint8_t> out = Rewritten(good);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(good.substr(0, 4), std::string(out.begin(), out.begin() + 4));  // header kept
  EXPECT_EQ(std::vector<uint8_t>(30, 0), std::vector<uint8_t>(out.begin() + 38, out.begin() + 68));
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(out.begin() + 68, out.begin() + 76));
  EXPECT_EQ(1, Orientation(std::string(out.begin(), out.end())));

  const std::string damaged[] = {
      WithThumbnail(2, 68, 8),                             // IFD1 in the header
      WithThumbnail(4, 68, 8),                             // IFD1 in the header, over IFD0's offset
      WithThumbnail(20, 68, 8),                            // IFD1 inside IFD0
      WithThumbnail(500, 68, 8),                           // IFD1 past the end
      WithThumbnail(38, 68, 8, 40),                        // IFD1's entries past the end
      WithThumbnail(38, 2, 8),                             // the thumbnail over the header
      WithThumbnail(38, 10, 8),                            // the thumbnail over IFD0
      WithThumbnail(38, 68, 80),                           // the thumbnail past the end
      good.substr(0, 4) + U32(2, false) + good.substr(8),  // IFD0 in the header
      good.substr(0, 4) + U32(0, false) + good.substr(8),  // IFD0 at the start
  };
  for (const std::string& b : damaged) {
    EXPECT_TRUE(Rewritten(b).empty()) << b.size() << " " << static_cast<int>(b[34]);
  }
}

TEST(Exif, XmpLosesItsOrientationOnly) {
  struct Case {
    std::string In, Out;
  };
  const Case cases[] = {
      {"<d a='1' tiff:Orientation=\"6\" b='2'/>", "<d a='1' b='2'/>"},
      {"<d><tiff:Orientation>3</tiff:Orientation><x/></d>", "<d><x/></d>"},
      {"<d tiff:Orientation='8'/><tiff:Orientation>8</tiff:Orientation>", "<d/>"},
      {"<d tiff:OrientationNote/>", "<d tiff:OrientationNote/>"},  // not the attribute
      {"<d tiff:Orientation=\"6", "<d tiff:Orientation=\"6"},      // unclosed: left alone
      {"no orientation", "no orientation"},
      // A longer name is passed over, not the end of the search.
      {"<d tiff:OrientationNote='x' tiff:Orientation='6'/>", "<d tiff:OrientationNote='x'/>"},
      {"<a tiff:Orientation='1'/><b tiff:Orientation='1'/><c tiff:Orientation='1'/>",
       "<a/><b/><c/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Out, XmpWithoutOrientation(c.In)) << c.In;
}

}  // namespace
