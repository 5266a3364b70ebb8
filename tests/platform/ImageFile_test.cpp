// The picture files: the BMP layout byte by byte, PNG files that an independent decoder
// (Qt's) reads back to the same pixels, the row filter choice, and refused pictures.

#include "platform/ImageFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "tests/support/TempDir.h"

namespace {

std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Every channel of every pixel different from its neighbours, so each filter has work.
TScreenImage Gradient(int width, int height) {
  TScreenImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto r = static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF);
      const auto g = static_cast<std::uint32_t>((x * x + 3 * y * y) & 0xFF);
      const auto b = static_cast<std::uint32_t>((x ^ (y * 7)) * 5 & 0xFF);
      image.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  }
  return image;
}

QImage Decode(const std::string& bytes, const char* format) {
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), format);
}

void ExpectSamePixels(const QImage& decoded, const TScreenImage& image) {
  ASSERT_EQ(decoded.width(), image.Width);
  ASSERT_EQ(decoded.height(), image.Height);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      ASSERT_EQ(decoded.pixel(x, y) & 0xFFFFFFu, image.Pixel(x, y) & 0xFFFFFFu) << x << "," << y;
    }
  }
}

TEST(BmpFile, TwentyFourBitBottomUpRowsPaddedToFourBytes) {
  TScreenImage image(13, 2, 0xFF000000u);
  image.SetPixel(0, 0, 0xFF112233u);   // top row
  image.SetPixel(12, 1, 0xFFAABBCCu);  // bottom row, last pixel
  const std::string b = EncodeBmp(image);
  constexpr std::size_t stride = 40;  // 13 * 3 = 39, padded
  ASSERT_EQ(b.size(), 54 + 2 * stride);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(Le32(b, 2), b.size());
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), 13u);
  EXPECT_EQ(static_cast<std::int32_t>(Le32(b, 22)), 2);  // positive height: bottom-up
  EXPECT_EQ(Le16(b, 26), 1);
  EXPECT_EQ(Le16(b, 28), 24);
  EXPECT_EQ(Le32(b, 30), 0u);
  EXPECT_EQ(Le32(b, 34), 2 * stride);
  // The bottom row first, blue-green-red, then a zero pad byte.
  EXPECT_EQ(b.substr(54 + 36, 4), std::string("\xCC\xBB\xAA\0", 4));
  EXPECT_EQ(b.substr(54 + stride, 3), "\x33\x22\x11");
  EXPECT_EQ(b[54 + 2 * stride - 1], '\0');
  ExpectSamePixels(Decode(b, "BMP"), image);
}

TEST(PngFile, DecodesToTheSamePixelsWithOneLevelNineStream) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{640, 33}}) {
    SCOPED_TRACE(w);
    const TScreenImage image = Gradient(w, h);
    std::vector<TPngFilter> filters;
    const std::string png = EncodePng(image, &filters);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: size, 8 bits, truecolour, deflate, adaptive filters, no interlace.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
    // Exactly one IDAT, holding a zlib stream that announces level 9.
    const std::size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    EXPECT_EQ(png.find("IDAT", idat + 1), std::string::npos);
    EXPECT_EQ(png.substr(idat + 4, 2), "\x78\xDA");
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    EXPECT_EQ(filters.size(), static_cast<std::size_t>(h));
    ExpectSamePixels(Decode(png, "PNG"), image);
  }
}

TEST(PngFile, EachRowTakesTheFilterWithTheLeastSignedSumTiesToTheLowerType) {
  struct Case {
    const char* What;
    TScreenImage Image;
    std::vector<TPngFilter> Expected;
  };
  // Flat grey: row 0 ties Sub with Paeth (Sub wins), later rows tie Up with Paeth (Up wins).
  TScreenImage flat(9, 3, 0xFF808080u);
  // A horizontal ramp repeated down the rows: every row equals the one above.
  TScreenImage stripes(6, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) stripes.SetPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 40) * 0x010101u);
  // Black: every filter gives zeros, so None.
  TScreenImage black(4, 2, 0xFF000000u);
  const Case cases[] = {
      {"flat", flat, {TPngFilter::Sub, TPngFilter::Up, TPngFilter::Up}},
      {"stripes", stripes, {TPngFilter::Sub, TPngFilter::Up, TPngFilter::Up}},
      {"black", black, {TPngFilter::None, TPngFilter::None}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TPngFilter> filters;
    const std::string png = EncodePng(c.Image, &filters);
    EXPECT_EQ(filters, c.Expected);
    ExpectSamePixels(Decode(png, "PNG"), c.Image);
  }
}

TEST(ImageFiles, AreWrittenWholeAndAnEmptyPngIsAFileErrorNamingThePath) {
  TTempDir dir;
  const TScreenImage image = Gradient(21, 5);
  SaveBmpFile(dir.Path("a.bmp"), image);
  SavePngFile(dir.Path("a.png"), image);
  EXPECT_EQ(ReadBytes(dir.Path("a.bmp")), EncodeBmp(image));
  EXPECT_EQ(ReadBytes(dir.Path("a.png")), EncodePng(image));

  WriteBytes(dir.Path("empty.png"), "old");
  try {
    SavePngFile(dir.Path("empty.png"), TScreenImage(0, 10));
    FAIL() << "an empty PNG was written";
  } catch (const EFileError& error) {
    EXPECT_EQ(error.Path, dir.Path("empty.png"));
    EXPECT_EQ(error.ErrorCode, EINVAL);
    EXPECT_NE(std::string(error.what()).find("empty.png"), std::string::npos);
  }
  EXPECT_EQ(ReadBytes(dir.Path("empty.png")), "old");
}

}  // namespace
